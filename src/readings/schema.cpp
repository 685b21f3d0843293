// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

#include "readings/csv.h"

namespace live {

namespace {

// The length is passed along because a string_view does not promise a closing zero byte.
QString Name(const ReadingFieldInfo& info) {
    return QString::fromLatin1(info.name.data(), static_cast<qsizetype>(info.name.size()));
}

// The fields that JSON gives as numbers when their text is one. The unit is left out, so a blank
// unit becomes an empty string there, while a blank rate becomes null.
bool IsValue(ReadingField field) {
    switch (field) {
        case ReadingField::Rate:
        case ReadingField::Analogue:
        case ReadingField::Minimum:
        case ReadingField::Maximum:
        case ReadingField::Total:
            return true;
        default:
            return false;
    }
}

const QString& TextOf(const ReadingRow& row, ReadingField field) {
    switch (field) {
        case ReadingField::Serial:
            return row.serial;
        case ReadingField::Name:
            return row.name;
        case ReadingField::Link:
            return row.link;
        case ReadingField::Rate:
            return row.rate;
        case ReadingField::Analogue:
            return row.analogue;
        case ReadingField::Unit:
            return row.unit;
        case ReadingField::Minimum:
            return row.minimum;
        case ReadingField::Maximum:
            return row.maximum;
        case ReadingField::Total:
            return row.total;
        case ReadingField::Time:
        case ReadingField::Seq:
            break;
    }
    // The function returns a reference, so the empty text must outlive the call. Time and Seq end
    // here because they are not held as text; callers format those two themselves.
    static const QString none;
    return none;
}

QJsonValue JsonValue(const ReadingRow& row, ReadingField field) {
    switch (field) {
        case ReadingField::Time:
            return row.time.isValid() ? QJsonValue(UtcText(row.time)) : QJsonValue();
        case ReadingField::Seq:
            // Numbers start at 1, so 0 stands for a reading without one and becomes null.
            return row.seq > 0 ? QJsonValue(static_cast<double>(row.seq)) : QJsonValue();
        default:
            break;
    }
    const QString text = TextOf(row, field).trimmed();
    if (text.isEmpty() && IsValue(field)) {
        return QJsonValue();
    }
    if (IsValue(field)) {
        bool number = false;
        const double value = text.toDouble(&number);
        if (number && std::isfinite(value)) {
            return value;
        }
    }
    return text;
}

// A scalar as JSON text: through a one-element array, so that strings are escaped as the JSON
// writer escapes them.
QByteArray JsonText(const QJsonValue& value) {
    // A QJsonDocument takes only an array or an object at the top, hence the array: ["V"] loses
    // its first and last byte and leaves "V" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

QStringList ReadingFieldNames() {
    QStringList names;
    for (const ReadingFieldInfo& info : kReadingFields) {
        names << Name(info);
    }
    return names;
}

QString UsbLink(const QString& portName) {
    return QStringLiteral("USB ") + portName;
}

QString WifiLink(const QString& address) {
    return address.isEmpty() ? QStringLiteral("Wi-Fi") : QStringLiteral("Wi-Fi ") + address;
}

// Each field adds exactly one text, an empty one where there is no value, so a row keeps as many
// columns as the header, which walks the same table.
QStringList ReadingTexts(const ReadingRow& row) {
    QStringList texts;
    for (const ReadingFieldInfo& info : kReadingFields) {
        switch (info.field) {
            case ReadingField::Time:
                texts << (row.time.isValid() ? UtcText(row.time) : QString());
                break;
            case ReadingField::Seq:
                texts << (row.seq > 0 ? QString::number(row.seq) : QString());
                break;
            case ReadingField::Serial:
            case ReadingField::Name:
            case ReadingField::Link:
                texts << Inert(TextOf(row, info.field));
                break;
            default:
                texts << TextOf(row, info.field).trimmed();
                break;
        }
    }
    return texts;
}

QByteArray ReadingCsvHeader() {
    return CsvLine(ReadingFieldNames());
}

QByteArray ReadingCsvLine(const ReadingRow& row) {
    return CsvLine(ReadingTexts(row));
}

// The object is put together by hand because QJsonObject sorts its keys, and the fields must keep
// the order of kReadingFields.
QByteArray ReadingJson(const ReadingRow& row) {
    QByteArray json = "{";
    for (const ReadingFieldInfo& info : kReadingFields) {
        // A size of 1 is the opening brace alone: no comma before the first field.
        if (json.size() > 1) {
            json += ',';
        }
        json += JsonText(Name(info)) + ':' + JsonText(JsonValue(row, info.field));
    }
    return json + '}';
}

}  // namespace live
