// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one form of a reading, for every output that carries readings: the window's recording,
// quorvelctl read --csv and --json, and the service's MQTT readings. Each gives these fields
// with these names, in this order; a CSV output has them as its header, a JSON output as the
// keys of one object per reading. A CSV output ends its lines with CRLF (RFC 4180), so that a
// spreadsheet and a CSV parser read it alike; JSON is one object per line (LF).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace live {

enum class ReadingField {
    Time,
    Serial,
    Name,
    Link,
    Rate,
    Analogue,
    Unit,
    Minimum,
    Maximum,
    Total,
    Seq,
};

struct ReadingFieldInfo {
    ReadingField field;
    std::string_view name;
    std::string_view unit;  // of the value; empty for a text
};

// The instrument scales its rate itself: pulses per second times its Rate Scaling factor, plus
// its Offset. With the factors as delivered (1 and 0) it is pulses per second; the minimum and
// maximum are rates too.
inline constexpr std::string_view kRateUnit = "1/s";

inline constexpr std::array<ReadingFieldInfo, 11> kReadingFields = {{
    {ReadingField::Time, "time", "UTC"},  // ISO 8601 with milliseconds
    {ReadingField::Serial, "serial", ""},
    {ReadingField::Name, "name", ""},
    {ReadingField::Link, "link", ""},  // "USB COM5", "Wi-Fi 192.168.1.20"
    {ReadingField::Rate, "rate", kRateUnit},
    {ReadingField::Analogue, "analogue", "V or mA"},  // as the unit field says
    {ReadingField::Unit, "unit", ""},                 // the analogue output's: "V" or "mA"
    {ReadingField::Minimum, "minimum", kRateUnit},
    {ReadingField::Maximum, "maximum", kRateUnit},
    {ReadingField::Total, "total", "pulses"},  // times the Total Scaling factor
    {ReadingField::Seq, "seq", ""},  // the reading's number from 1; a gap is a lost reading
}};

QStringList ReadingFieldNames();

// One reading as every output carries it. An empty value is one the instrument did not send.
struct ReadingRow {
    QDateTime time;
    QString serial;
    QString name;
    QString link;
    QString rate;
    QString analogue;
    QString unit;
    QString minimum;
    QString maximum;
    QString total;
    std::uint64_t seq = 0;
};

// "USB COM5" and "Wi-Fi 192.168.1.20": how an instrument is reached.
QString UsbLink(const QString& portName);
QString WifiLink(const QString& address);

// The values of a row in the field order, as CSV fields take them: times in UTC, texts from
// outside made inert for a spreadsheet.
QStringList ReadingTexts(const ReadingRow& row);
// The header and a row of a CSV output (CRLF line ends).
QByteArray ReadingCsvHeader();
QByteArray ReadingCsvLine(const ReadingRow& row);
// One JSON object with the fields in order, without a line end: a value that is a number is
// one, any other text a string, a value not sent null.
QByteArray ReadingJson(const ReadingRow& row);

}  // namespace live
