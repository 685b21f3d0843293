// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of a recording: RFC 4180 quoting, times, and texts a spreadsheet would run.
#include <gtest/gtest.h>

#include <QDateTime>

#include "readings/csv.h"

namespace {

using live::CsvField;
using live::Inert;

// Checks how a recording's rows are put together, from single fields up to whole lines. Tables of
// inputs cover quoting, the apostrophe put before formulas, and the splitting of reading texts.
// Fixed times and a made-up instrument then show complete poll and event rows against the header.
// The tests share no state and need no order.
TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    // A comma, a quote, a line feed or a carriage return forces quotes, and inner quotes are
    // doubled. A semicolon does not, since the separator is a comma.
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"12.34", "12.34"},
        {"", ""},
        {"Pump 3, north", "\"Pump 3, north\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"semi;colon", "semi;colon"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(QString::fromUtf8(c.text)), QByteArray(c.field)) << c.text;
    }
    EXPECT_EQ(CsvField(QStringLiteral("Müller")), QByteArray("M\xc3\xbcller"));
}

TEST(Csv, LinesEndWithCrLfAndKeepEmptyFields) {
    // The empty middle field still gets its comma; dropping it would shift later values into the
    // wrong columns.
    EXPECT_EQ(live::CsvLine({QStringLiteral("a"), {}, QStringLiteral("b,c")}),
              QByteArray("a,,\"b,c\"\r\n"));
}

TEST(Csv, TimesAreUtcWithMilliseconds) {
    // The time carries an offset of 3600 seconds, so its own clock reads 09:00 while the text must
    // say 08:00 UTC.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(live::UtcText(t), QStringLiteral("2027-01-15T08:00:00.123Z"));
    EXPECT_EQ(live::UtcText(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
              QStringLiteral("1970-01-01T00:00:00.000Z"));
}

TEST(Csv, TextsThatASpreadsheetWouldRunGetAnApostrophe) {
    for (const char* formula : {"=1+1", "+41", "-2", "@SUM(A1)", "\tx"}) {
        EXPECT_EQ(Inert(QString::fromLatin1(formula)), u'\'' + QString::fromLatin1(formula));
    }
    // Only the first character counts: the equals sign in 1=1 and the hyphen in KV-10231 come
    // later and change nothing.
    for (const char* plain : {"KV-10231", "", "1=1", "SN1001"}) {
        EXPECT_EQ(Inert(QString::fromLatin1(plain)), QString::fromLatin1(plain));
    }
}

TEST(Csv, PollAndEventRowsFillTheirOwnColumns) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // The name starts like a formula so that the rows below show the apostrophe being added by the
    // line functions themselves.
    const live::Instrument in{QStringLiteral("SN1"), QStringLiteral("=cmd"),
                              QStringLiteral("USB COM5")};
    EXPECT_EQ(live::HeaderLine(),
              QByteArray("time,serial,name,link,rate,analogue,unit,minimum,maximum,total,seq,"
                         "event,item,old_value,new_value\r\n"));
    // Rows have 15 columns. A poll fills the first twelve, up to the word poll, and leaves item,
    // old_value and new_value empty.
    EXPECT_EQ(live::PollLine(t, in,
                             {QStringLiteral("1.5"), QStringLiteral("2.0"), QStringLiteral("V"),
                              QStringLiteral("0.1"), QStringLiteral("9.9"), QStringLiteral("77")},
                             12),
              QByteArray("1970-01-01T00:00:00.000Z,SN1,'=cmd,USB COM5,1.5,2.0,V,0.1,9.9,77,12,"
                         "poll,,,\r\n"));
    // The eight commas after the link leave seven empty columns, rate to seq, so that factor lands
    // under event.
    EXPECT_EQ(live::EventLine(t, in,
                              {live::EventKind::Factor, QStringLiteral("High Alarm"),
                               QStringLiteral("80"), QStringLiteral("90")}),
              QByteArray("1970-01-01T00:00:00.000Z,SN1,'=cmd,USB COM5,,,,,,,,factor,High "
                         "Alarm,80,90\r\n"));
}

TEST(Csv, ReadingsLoseTheirSpacesAndTheUnitGoesToItsColumn) {
    // The unit is what follows the number: "  4.20 V" gives 4.20 and V, while 3.3 alone leaves the
    // unit empty.
    const struct {
        const char* analogue;
        const char* value;
        const char* unit;
    } cases[] = {{"  4.20 V", "4.20", "V"}, {"12.5 mA", "12.5", "mA"}, {"3.3", "3.3", ""}};
    for (const auto& c : cases) {
        const live::Reading r = live::ReadingFromTexts(" 1.0 ", c.analogue, "0", "2", " 7");
        EXPECT_EQ(r.analogue, QLatin1StringView(c.value)) << c.analogue;
        EXPECT_EQ(r.unit, QLatin1StringView(c.unit)) << c.analogue;
        EXPECT_EQ(r.rate, QStringLiteral("1.0"));
        EXPECT_EQ(r.total, QStringLiteral("7"));
    }
}

}  // namespace
