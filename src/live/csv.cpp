// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/csv.h"

namespace live {

namespace {

// The three columns that name the instrument, shared by poll and event lines so both keep them in
// the same place.
QStringList InstrumentFields(const Instrument& instrument) {
    return {Inert(instrument.serial), Inert(instrument.name), Inert(instrument.link)};
}

}  // namespace

// Quotes a field only when it holds a comma, a quote or a line break: a"b becomes "a""b".
// Searching the UTF-8 bytes is enough, as no byte of a multi-byte character equals one of these
// signs.
QByteArray CsvField(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        return utf8;
    }
    // Doubled before the outer quotes are added, or those would be doubled too.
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

// A spreadsheet may run text with such a first character as a formula; the apostrophe keeps it
// text. "=1+2" becomes "'=1+2", while "1+2" is left alone.
QString Inert(const QString& text) {
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front())) {
        return u'\'' + text;
    }
    return text;
}

// Fourteen columns; PollLine and EventLine must fill the same number in the same order.
QByteArray HeaderLine() {
    return CsvLine({QStringLiteral("Time (UTC)"), QStringLiteral("Event"),
                    QStringLiteral("Serial number"), QStringLiteral("Name"), QStringLiteral("Link"),
                    QStringLiteral("Rate"), QStringLiteral("Analogue"), QStringLiteral("Unit"),
                    QStringLiteral("Minimum"), QStringLiteral("Maximum"), QStringLiteral("Total"),
                    QStringLiteral("Item"), QStringLiteral("Old value"),
                    QStringLiteral("New value")});
}

// The readings do not pass through Inert, which would turn -1.5 into '-1.5. The last three columns
// belong to events and stay empty.
QByteArray PollLine(const QDateTime& time, const Instrument& instrument, const Reading& reading) {
    return CsvLine(QStringList{UtcText(time), QStringLiteral("poll")} +
                   InstrumentFields(instrument) +
                   QStringList{reading.rate,
                               reading.analogue,
                               reading.unit,
                               reading.minimum,
                               reading.maximum,
                               reading.total,
                               {},
                               {},
                               {}});
}

QByteArray EventLine(const QDateTime& time, const Instrument& instrument, const Event& event) {
    // Six empty fields stand for the columns from rate to total, so the item lands in column
    // twelve.
    return CsvLine(QStringList{UtcText(time), EventWord(event.kind)} +
                   InstrumentFields(instrument) +
                   QStringList{{}, {}, {}, {}, {}, {}, event.item, event.oldValue, event.newValue});
}

}  // namespace live
