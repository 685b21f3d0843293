// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/csv.h"

#include "readings/schema.h"

namespace live {

// The order here must match the four values that PollLine and EventLine append, or the cells land
// under the wrong headings.
QStringList EventFieldNames() {
    return {QStringLiteral("event"), QStringLiteral("item"), QStringLiteral("old_value"),
            QStringLiteral("new_value")};
}

QByteArray CsvField(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        return utf8;
    }
    // Quotes are doubled before the outer pair is added, which must stay single: a"b becomes
    // "a""b".
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QByteArray CsvLine(const QStringList& fields) {
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

QString UtcText(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString Inert(const QString& text) {
    // Looks at the first character only, so a negative number is marked as well: -1.5 becomes
    // '-1.5.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) {
        return u'\'' + text;
    }
    return text;
}

QByteArray HeaderLine() {
    return CsvLine(ReadingFieldNames() + EventFieldNames());
}

QByteArray PollLine(const QDateTime& time, const Instrument& instrument, const Reading& reading,
                    std::uint64_t seq) {
    // Filled by position, so the values must follow the member order of ReadingRow. Most are
    // texts, and two swapped ones would still compile.
    const ReadingRow row{time,
                         instrument.serial,
                         instrument.name,
                         instrument.link,
                         reading.rate,
                         reading.analogue,
                         reading.unit,
                         reading.minimum,
                         reading.maximum,
                         reading.total,
                         seq};
    // The three empty fields keep a poll row as wide as the header.
    return CsvLine(ReadingTexts(row) + QStringList{QStringLiteral("poll"), {}, {}, {}});
}

QByteArray EventLine(const QDateTime& time, const Instrument& instrument, const Event& event) {
    // Members not set below keep their defaults, which ReadingTexts turns into the row's remaining
    // cells.
    ReadingRow row;
    row.time = time;
    row.serial = instrument.serial;
    row.name = instrument.name;
    row.link = instrument.link;
    return CsvLine(ReadingTexts(row) +
                   QStringList{EventWord(event.kind), event.item, event.oldValue, event.newValue});
}

}  // namespace live
