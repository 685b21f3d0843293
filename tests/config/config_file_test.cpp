// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration file: what it looks like, that it reads back the same, and that a file with
// anything wrong is refused with a message that names what is wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <string>

#include "config/config_file.h"
#include "config/configuration.h"

namespace {

using config::Configuration;

// Made anew at each call, so a test may change its copy. kSampleText is this configuration as a
// file; the two have to be changed together.
Configuration Sample() {
    Configuration c;
    // The name is held in single bytes, \xe9 for é. The file holds the same letter in UTF-8, where
    // it takes two bytes, and escapes the quotes.
    c.instrument = {"KV-10231", "Pump \"house\" \xe9"};
    c.time = QDateTime(QDate(2025, 6, 1), QTime(9, 30, 0), QTimeZone::utc());
    c.utility = QStringLiteral("Quorvel 1.2.0");
    c.mode = cmd::ModeSetting{5, 1, 40};
    // By query index: Rate Scaling, Offset, Low Alarm, High Alarm, Reference, Fullscale, Total
    // Scaling, Division Factor, Max. Period, D.P. Position.
    const char* values[] = {"1.5", "0", "10", "90", "0", "100", "1e+06", "0.25", "5", "2"};
    // The array must hold kFactorCount entries, or the loop reads past its end. Its order is not
    // the file's: D.P. Position, "2", is last here and second there.
    for (int i = 0; i < cmd::kFactorCount; ++i) {
        c.factors[static_cast<std::size_t>(i)] = values[i];
    }
    return c;
}

// The whole file, byte for byte: keys in this order on every save, indented, one factor a line.
constexpr const char* kSampleText = R"({
    "format": "quorvel-configuration",
    "version": 1,
    "instrument": {
        "serial": "KV-10231",
        "name": "Pump \"house\" é"
    },
    "saved": "2025-06-01T09:30:00Z",
    "utility": "Quorvel 1.2.0",
    "mode": {
        "output": 5,
        "input": 1,
        "sensitivity": 40
    },
    "factors": {
        "rateScaling": {"text": "1.5", "number": 1.5},
        "dpPosition": {"text": "2", "number": 2},
        "offset": {"text": "0", "number": 0},
        "lowAlarm": {"text": "10", "number": 10},
        "highAlarm": {"text": "90", "number": 90},
        "reference": {"text": "0", "number": 0},
        "fullscale": {"text": "100", "number": 100},
        "totalScaling": {"text": "1e+06", "number": 1e+06},
        "divisionFactor": {"text": "0.25", "number": 0.25},
        "maxPeriod": {"text": "5", "number": 5}
    }
}
)";

TEST(ConfigurationFile, IsWrittenInAFixedReadableOrder) {
    // Compared as a whole, so a change in key order, indentation or the way a number is written
    // fails here.
    EXPECT_EQ(config::ToFileText(Sample()).toStdString(), kSampleText);
    // A time in another zone is written in UTC.
    Configuration c = Sample();
    // 11:30 in a zone two hours ahead (2 * 3600 seconds) is 09:30 UTC, the sample's time.
    c.time = QDateTime(QDate(2025, 6, 1), QTime(11, 30, 0), QTimeZone(2 * 3600));
    EXPECT_EQ(config::ToFileText(c), config::ToFileText(Sample()));
}

TEST(ConfigurationFile, ReadsBackWhatWasWritten) {
    const config::FileResult r = config::FromFileText(config::ToFileText(Sample()));
    ASSERT_TRUE(r.configuration) << r.error.toStdString();
    const Configuration& c = *r.configuration;
    EXPECT_EQ(c.instrument, Sample().instrument);
    EXPECT_EQ(c.time, Sample().time);
    EXPECT_EQ(c.utility, Sample().utility);
    ASSERT_TRUE(c.mode);
    EXPECT_EQ(c.mode->outputOption, 5);
    EXPECT_EQ(c.mode->inputOption, 1);
    EXPECT_EQ(c.mode->sensitivity, 40);
    // Factors are compared as texts, so "1e+06" must not come back as "1000000".
    EXPECT_EQ(c.factors, Sample().factors);
    // And the same bytes again.
    EXPECT_EQ(config::ToFileText(c).toStdString(), kSampleText);

    // Nor is a byte-order mark that an editor put in front a fault.
    EXPECT_TRUE(config::FromFileText(QByteArray("\xef\xbb\xbf") + kSampleText).configuration);

    // Key order does not matter to the reader, nor does a time with its zone offset.
    QJsonObject o = QJsonDocument::fromJson(kSampleText).object();
    // QJsonObject sorts its keys, so toJson below puts "factors" before "format". The time, 11:30
    // at +02:00, is again 09:30 UTC.
    o["saved"] = QStringLiteral("2025-06-01T11:30:00+02:00");
    const config::FileResult sorted = config::FromFileText(QJsonDocument(o).toJson());
    ASSERT_TRUE(sorted.configuration) << sorted.error.toStdString();
    EXPECT_EQ(sorted.configuration->time, Sample().time);
    EXPECT_EQ(sorted.configuration->factors, Sample().factors);
}

TEST(ConfigurationFile, IsWrittenWholeAndPrivately) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pump.json"));
    QString error;
    ASSERT_TRUE(config::WriteConfigurationFile(path, Sample(), &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), kSampleText);
    // stat names both a struct and a function, hence the struct keyword here and the plain call
    // below.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Hidden files are listed too, since a temporary file may have a name with a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";

    // A configuration with a value that was not read is not saved.
    Configuration partial = Sample();
    // One missing factor is enough for the write to return false.
    partial.Factor(cmd::Factor::HighAlarm).reset();
    EXPECT_FALSE(config::WriteConfigurationFile(path, partial, &error));
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readAll().toStdString(), kSampleText) << "the file stays as it was";
}

// A file damaged in one place is refused, and the message names the place.
TEST(ConfigurationFile, ADamagedOrUnknownFileIsRefusedWithWhatIsWrong) {
    using Edit = std::function<void(QJsonObject&)>;
    // The first member labels the case in a failure, the edit makes its one change, and the
    // message is looked for anywhere in the error.
    struct Case {
        const char* what;
        Edit edit;
        const char* message;  // a part of the message
    };
    // The returned lambda is called after this one has ended, so it keeps copies of the key and
    // the value.
    const auto set = [](const char* key, QJsonValue v) {
        return [key, v](QJsonObject& o) { o[key] = v; };
    };
    const auto remove = [](const char* key) { return [key](QJsonObject& o) { o.remove(key); }; };
    // toObject() returns a copy, so the edited inner object has to be stored back or the change
    // would be lost.
    const auto in = [](const char* outer, Edit edit) {
        return [outer, edit](QJsonObject& o) {
            QJsonObject inner = o[outer].toObject();
            edit(inner);
            o[outer] = inner;
        };
    };
    // Goes down two levels: with "offset" and an edit that sets "text" to "abc",
    // factors.offset.text changes while its number stays 0.
    const auto factor = [&](const char* key, Edit edit) { return in("factors", in(key, edit)); };
    // Range cases sit just outside the limit: output 6 for 0 to 5, input -1 for 0 to 2,
    // sensitivity 64 for 0 to 63, a serial of 65 characters for 64. A key set to null counts as
    // present with the wrong type, not as missing. A faulty text such as "abc" no longer matches
    // its number either, but the message has to name the fault in the text.
    const Case cases[] = {
        {"no format", remove("format"), "not a Quorvel configuration"},
        {"another format", set("format", "quorvel-history-entry"), "not a Quorvel configuration"},
        {"no version", remove("version"), "\"version\" is missing or not a whole number"},
        {"version as text", set("version", "1"), "\"version\" is missing or not a whole number"},
        {"version 1.5", set("version", 1.5), "\"version\" is missing or not a whole number"},
        {"version 2", set("version", 2), "format version 2; this utility reads version 1 only"},
        {"version 0", set("version", 0), "format version 0"},
        {"no instrument", remove("instrument"), "\"instrument\" is missing"},
        {"instrument as text", set("instrument", "KV-1"), "\"instrument\" must be an object"},
        {"no serial", in("instrument", remove("serial")), "\"instrument.serial\" is missing"},
        {"empty serial", in("instrument", set("serial", "")), "\"instrument.serial\" is empty"},
        {"serial as number", in("instrument", set("serial", 10231)),
         "\"instrument.serial\" must be text"},
        {"long serial", in("instrument", set("serial", QString(65, QLatin1Char('K')))),
         "\"instrument.serial\" is longer than 64"},
        {"no name", in("instrument", remove("name")), "\"instrument.name\" is missing"},
        {"control character in name", in("instrument", set("name", "Pump\x07")),
         "\"instrument.name\" holds a character"},
        {"name beyond single bytes", in("instrument", set("name", QString::fromUtf8("Pump €"))),
         "\"instrument.name\" holds a character"},
        {"no time", remove("saved"), "\"saved\" is missing"},
        {"time as words", set("saved", "yesterday"), "\"saved\" must be a time"},
        {"time without zone", set("saved", "2025-06-01T09:30:00"), "\"saved\" must be a time"},
        {"no utility", remove("utility"), "\"utility\" is missing"},
        {"no mode", remove("mode"), "\"mode\" is missing"},
        {"mode null", set("mode", QJsonValue::Null), "\"mode\" must be an object"},
        {"output 6", in("mode", set("output", 6)),
         "\"mode.output\" must be a whole number from 0 to 5"},
        {"output as text", in("mode", set("output", "5")),
         "\"mode.output\" must be a whole number"},
        {"input -1", in("mode", set("input", -1)),
         "\"mode.input\" must be a whole number from 0 to 2"},
        {"no sensitivity", in("mode", remove("sensitivity")), "\"mode.sensitivity\" is missing"},
        {"sensitivity 64", in("mode", set("sensitivity", 64)), "from 0 to 63"},
        {"sensitivity 40.5", in("mode", set("sensitivity", 40.5)),
         "\"mode.sensitivity\" must be a whole"},
        {"no factors", remove("factors"), "\"factors\" is missing"},
        {"no offset", in("factors", remove("offset")), "\"factors.offset\" is missing"},
        {"offset null", in("factors", set("offset", QJsonValue::Null)),
         "\"factors.offset\" must be an object"},
        {"no text", factor("maxPeriod", remove("text")), "\"factors.maxPeriod.text\" is missing"},
        {"text as number", factor("offset", set("text", 0)),
         "\"factors.offset.text\" must be text"},
        {"empty text", factor("offset", set("text", "")), "\"factors.offset.text\" is empty"},
        {"text no number", factor("offset", set("text", "abc")),
         "\"factors.offset.text\" must be a number written as text"},
        {"text with a tail", factor("offset", set("text", "1.5x")), "must be a number written"},
        {"text with blanks", factor("offset", set("text", " 1.5")), "must be a number written"},
        {"text hexadecimal", factor("offset", set("text", "0x10")), "must be a number written"},
        {"text beyond single precision", factor("offset", set("text", "1e39")),
         "\"factors.offset.text\" is beyond"},
        {"no number", factor("rateScaling", remove("number")),
         "\"factors.rateScaling.number\" is missing"},
        {"number as text", factor("rateScaling", set("number", "1.5")),
         "\"factors.rateScaling.number\" must be a number"},
        {"number and text disagree", factor("rateScaling", set("number", 2)),
         "\"factors.rateScaling.number\" is 2, but \"factors.rateScaling.text\" reads as 1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsed anew for each case, so the edits do not add up.
        QJsonObject o = QJsonDocument::fromJson(kSampleText).object();
        // An empty object would be refused as well, but for the wrong reason.
        ASSERT_FALSE(o.isEmpty());
        c.edit(o);
        // toJson gives well-formed JSON, so a refusal comes from the contents and not from the
        // syntax.
        const config::FileResult r = config::FromFileText(QJsonDocument(o).toJson());
        EXPECT_FALSE(r.configuration);
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.message))) << r.error.toStdString();
    }
}

TEST(ConfigurationFile, TextThatIsNoConfigurationIsRefused) {
    struct Case {
        QByteArray text;
        const char* message;
    };
    // The third text is the sample cut off after 300 bytes, before its closing brace. An array
    // parses and is refused for its contents, while a bare string is reported as not JSON.
    const Case cases[] = {
        {"", "not JSON"},
        {"{\"format\": \"quorvel-configuration\",", "not JSON"},
        {QByteArray(kSampleText).left(300), "not JSON"},
        {"[1, 2]", "does not hold a configuration"},
        {"\"quorvel-configuration\"", "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const config::FileResult r = config::FromFileText(c.text);
        EXPECT_FALSE(r.configuration);
        EXPECT_TRUE(r.error.contains(QLatin1StringView(c.message))) << r.error.toStdString();
    }

    QTemporaryDir dir;
    const config::FileResult missing =
        config::ReadConfigurationFile(dir.filePath(QStringLiteral("none.json")));
    EXPECT_FALSE(missing.configuration);
    EXPECT_TRUE(missing.error.contains(QLatin1StringView("cannot be read")));
    QFile big(dir.filePath(QStringLiteral("big.json")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit. Blanks alone are no JSON either, so the expected message shows that
    // the size is judged before the contents.
    big.write(QByteArray(config::kMaxFileBytes + 1, ' '));
    // Closing writes out what is still buffered, so the file has its full size when it is read.
    big.close();
    const config::FileResult tooBig = config::ReadConfigurationFile(big.fileName());
    EXPECT_FALSE(tooBig.configuration);
    EXPECT_TRUE(tooBig.error.contains(QLatin1StringView("too large")));
}

// What "the same value" means when a file meets an instrument, and what a load would write.
// Items 1 and 2: the file rules, as the window's Save, Load and Compare and quorvelctl's
// backup, compare and restore use them. Nothing read blocks; nothing but a regular file (or,
// chosen in a file dialog, a link to one, which stays a link) is replaced.
TEST(ConfigurationFile, OnlyARegularFileIsReadOrReplaced) {
    QTemporaryDir dir;
    const auto path = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };
    // The POSIX calls take the path as bytes in the file system's encoding. The temporary array
    // lives to the end of the statement, long enough for constData().
    const auto native = [&](const char* name) { return QFile::encodeName(path(name)); };
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so a reader that
    // did so would hang the test.
    ASSERT_EQ(mkfifo(native("fifo.json").constData(), 0600), 0);
    ASSERT_EQ(symlink(native("fifo.json").constData(), native("fifo-link.json").constData()), 0);
    QString error;
    ASSERT_TRUE(config::WriteConfigurationFile(path("saved.json"), Sample(), &error));
    ASSERT_EQ(symlink(native("saved.json").constData(), native("link.json").constData()), 0);
    // A link is judged by what it leads to: link.json is read, and fifo-link.json is refused like
    // the FIFO itself.
    const struct {
        const char* name;
        bool read;
    } reads[] = {{"saved.json", true},
                 {"link.json", true},
                 {"fifo.json", false},
                 {"fifo-link.json", false},
                 {"none.json", false}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        const config::FileResult r = config::ReadConfigurationFile(path(c.name));
        EXPECT_EQ(r.configuration.has_value(), c.read) << r.error.toStdString();
        // QFile::exists follows links, so fifo-link.json is checked here too. The missing file is
        // left out because its error is a different one.
        if (!c.read && QFile::exists(path(c.name))) {
            EXPECT_TRUE(r.error.contains(QLatin1String("not a regular file but a FIFO")))
                << r.error.toStdString();
        }
    }
    // The same link is first refused, then followed. Following does not excuse the target: a link
    // to a FIFO is still refused. The last row names the temporary directory itself.
    const struct {
        const char* name;
        quorvel::Links links;
        bool written;
        const char* says;
    } writes[] = {
        {"link.json", quorvel::Links::kRefuse, false, "symbolic link"},
        {"link.json", quorvel::Links::kFollow, true, ""},
        {"fifo.json", quorvel::Links::kFollow, false, "FIFO"},
        {"fifo-link.json", quorvel::Links::kFollow, false, "FIFO"},
        {".", quorvel::Links::kRefuse, false, "directory"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.name);
        // Otherwise text left by the row before could satisfy the check.
        error.clear();
        EXPECT_EQ(config::WriteConfigurationFile(path(c.name), Sample(), &error, c.links),
                  c.written)
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // isSymLink looks at the link and not at its target, so this shows that the successful write
    // went through link.json and did not put a regular file in its place.
    EXPECT_TRUE(QFileInfo(path("link.json")).isSymLink()) << "a link is never replaced";
    EXPECT_TRUE(QFileInfo(path("fifo-link.json")).isSymLink());
    struct stat st {};
    // lstat does not follow links, so this is the type of the entry itself: the refused writes
    // left it a FIFO.
    ASSERT_EQ(lstat(native("fifo.json").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(config::ReadConfigurationFile(path("link.json")).configuration);
}

// Item 4: the file's rule for a factor is the Factors page's and quorvelctl's.
TEST(ConfigurationFile, AFactorBeyondSinglePrecisionIsRefused) {
    // The largest single-precision value is about 3.4e38, so 3.5e38 is just beyond it. A double
    // holds all three texts, so parsing them as double would not be enough to refuse them.
    for (const char* text : {"1e39", "-1e39", "3.5e38"}) {
        SCOPED_TRACE(text);
        QByteArray file = config::ToFileText(Sample());
        // Works on the bytes, so the text goes in exactly as given. If the offset line were
        // written in another form, nothing would be replaced and the refusal expected below would
        // not come.
        file.replace("\"offset\": {\"text\": \"0\", \"number\": 0}",
                     QByteArray("\"offset\": {\"text\": \"") + text + "\", \"number\": 0}");
        const config::FileResult r = config::FromFileText(file);
        EXPECT_FALSE(r.configuration);
        EXPECT_TRUE(r.error.contains(QLatin1String("beyond what the instrument can hold")))
            << r.error.toStdString();
    }
}

TEST(ConfigurationCompare, MarksExactlyTheValuesThatDiffer) {
    Configuration instrument = Sample();
    Configuration file = Sample();
    file.Factor(cmd::Factor::Offset) = "0.00";  // the same value, other text
    file.Factor(cmd::Factor::HighAlarm) = "95";
    file.Factor(cmd::Factor::DivisionFactor) = "0.7";  // written as 0.5
    file.mode->sensitivity = 32;
    // The instrument's side is changed as well, so that it already holds what a write of 20 would
    // give.
    instrument.Factor(cmd::Factor::MaxPeriod) = "16.5";
    file.Factor(cmd::Factor::MaxPeriod) = "20";  // written as 16.5: the instrument holds that

    std::vector<std::string> differ;
    std::vector<std::string> limited;
    // The two flags are independent. Division Factor has both: 0.7 would be written as 0.5, and
    // the instrument holds 0.25. Max. Period is limited without differing. Offset has neither, as
    // "0" and "0.00" are the same number.
    for (const config::Difference& d : config::Compare(instrument, file)) {
        if (d.differs) {
            differ.push_back(config::Key(d.item));
        }
        if (d.limited) {
            limited.push_back(config::Key(d.item));
        }
    }
    EXPECT_EQ(differ, (std::vector<std::string>{"highAlarm", "divisionFactor", "sensitivity"}));
    EXPECT_EQ(limited, (std::vector<std::string>{"divisionFactor", "maxPeriod"}));

    // The differences say which items to write, and the file gives their values.
    const config::WritePlan plan = config::Plan(config::Compare(instrument, file), file);
    EXPECT_EQ(plan.factors[static_cast<std::size_t>(cmd::Factor::HighAlarm)], "95");
    // The plan keeps the file's own text; 0.7 has not been turned into 0.5 at this step.
    EXPECT_EQ(plan.factors[static_cast<std::size_t>(cmd::Factor::DivisionFactor)], "0.7");
    // An entry without text stands for a factor that is not written.
    EXPECT_FALSE(plan.factors[static_cast<std::size_t>(cmd::Factor::Offset)]);
    ASSERT_TRUE(plan.mode);
    EXPECT_EQ(plan.mode->sensitivity, 32);
    EXPECT_EQ(plan.mode->outputOption, 5) << "a mode write carries all three parts";

    // Unknown wanted values are left alone; unknown instrument values would be written.
    Configuration snapshot = Sample();
    snapshot.mode.reset();
    snapshot.Factor(cmd::Factor::Offset).reset();
    Configuration unread = Sample();
    unread.Factor(cmd::Factor::Fullscale).reset();
    differ.clear();
    // Offset and the mode have no wanted value, so they do not count. Fullscale is wanted as 100
    // with nothing known to compare it to, so it does.
    for (const config::Difference& d : config::Compare(unread, snapshot)) {
        if (d.differs) {
            differ.push_back(config::Key(d.item));
        }
    }
    EXPECT_EQ(differ, std::vector<std::string>{"fullscale"});
    // With equal sides the plan holds neither a factor nor a mode.
    EXPECT_TRUE(config::Plan(config::Compare(Sample(), Sample()), Sample()).Empty());
}

}  // namespace
