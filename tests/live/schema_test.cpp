// SPDX-License-Identifier: GPL-3.0-or-later
// The one form of a reading: its fields in order, and how CSV and JSON carry each value.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "csv_reader.h"
#include "readings/schema.h"

namespace {

live::ReadingRow Row() {
    return {QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC),
            QStringLiteral("KV-10231"),
            QStringLiteral("Pump, \"north\""),
            live::UsbLink(QStringLiteral("COM5")),
            QStringLiteral(" 12.5"),
            QStringLiteral("4.20"),
            QStringLiteral("mA"),
            QStringLiteral("-1.5"),
            QStringLiteral("20"),
            QStringLiteral("345"),
            7};
}

TEST(ReadingSchema, TheFieldsAndTheirOrderAreTheOnesTheReadmeShows) {
    EXPECT_EQ(live::ReadingFieldNames().join(u','),
              QStringLiteral("time,serial,name,link,rate,analogue,unit,minimum,maximum,total,seq"));
    EXPECT_EQ(live::ReadingCsvHeader(),
              QByteArray("time,serial,name,link,rate,analogue,unit,minimum,maximum,total,seq\r\n"));
    // The rate and its extremes say their unit; the analogue value has its own field for it.
    for (const live::ReadingFieldInfo& f : live::kReadingFields) {
        const bool rate = f.field == live::ReadingField::Rate ||
                          f.field == live::ReadingField::Minimum ||
                          f.field == live::ReadingField::Maximum;
        EXPECT_EQ(f.unit == live::kRateUnit, rate) << f.name;
    }
}

TEST(ReadingSchema, CsvAndJsonCarryTheSameRowInTheSameOrder) {
    const live::ReadingRow row = Row();
    const QByteArray csv = live::ReadingCsvLine(row);
    EXPECT_TRUE(csv.endsWith("\r\n"));
    std::vector<QStringList> rows;
    ASSERT_TRUE(test_support::ParseCsv(live::ReadingCsvHeader() + csv, &rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (QStringList{"2027-01-15T08:00:00.123Z", "KV-10231", "Pump, \"north\"",
                                    "USB COM5", "12.5", "4.20", "mA", "-1.5", "20", "345", "7"}));

    const QByteArray json = live::ReadingJson(row);
    EXPECT_EQ(json,
              QByteArray("{\"time\":\"2027-01-15T08:00:00.123Z\",\"serial\":\"KV-10231\","
                         "\"name\":\"Pump, \\\"north\\\"\",\"link\":\"USB COM5\",\"rate\":12.5,"
                         "\"analogue\":4.2,\"unit\":\"mA\",\"minimum\":-1.5,\"maximum\":20,"
                         "\"total\":345,\"seq\":7}"));
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(o.size(), live::ReadingFieldNames().size());
}

// A value the instrument did not send is empty in CSV and null in JSON; one that is no number
// stays text; a serial number stays text even when it is all digits.
TEST(ReadingSchema, EachValueKeepsItsKind) {
    const struct {
        const char* what;
        live::ReadingRow row;
        const char* json;
        const char* csv;
    } cases[] = {
        {"nothing sent",
         {{},
          QStringLiteral("1001"),
          QStringLiteral("1001"),
          QStringLiteral("Wi-Fi"),
          {},
          {},
          {},
          {},
          {},
          {},
          0},
         "{\"time\":null,\"serial\":\"1001\",\"name\":\"1001\",\"link\":\"Wi-Fi\",\"rate\":null,"
         "\"analogue\":null,\"unit\":\"\",\"minimum\":null,\"maximum\":null,\"total\":null,"
         "\"seq\":null}",
         ",1001,1001,Wi-Fi,,,,,,,\r\n"},
        {"texts of the instrument",
         {{},
          QStringLiteral("=SN"),
          QStringLiteral("@x"),
          QStringLiteral("Wi-Fi 10.0.0.9"),
          QStringLiteral("----"),
          QStringLiteral("nan"),
          QStringLiteral("V"),
          QStringLiteral("OVER"),
          QStringLiteral("1e3"),
          QStringLiteral("inf"),
          1},
         "{\"time\":null,\"serial\":\"=SN\",\"name\":\"@x\",\"link\":\"Wi-Fi 10.0.0.9\","
         "\"rate\":\"----\",\"analogue\":\"nan\",\"unit\":\"V\",\"minimum\":\"OVER\","
         "\"maximum\":1000,\"total\":\"inf\",\"seq\":1}",
         // Outside texts that a spreadsheet would run get their apostrophe in CSV only.
         ",'=SN,'@x,Wi-Fi 10.0.0.9,----,nan,V,OVER,1e3,inf,1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(live::ReadingJson(c.row), QByteArray(c.json));
        EXPECT_EQ(live::ReadingCsvLine(c.row), QByteArray(c.csv));
    }
    EXPECT_EQ(live::WifiLink(QStringLiteral("192.168.1.20")), QStringLiteral("Wi-Fi 192.168.1.20"));
}

}  // namespace
