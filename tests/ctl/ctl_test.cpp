// SPDX-License-Identifier: GPL-3.0-or-later
// quorvelctl against kestiv-sim's USB instrument: what it prints, what it sends, how it ends.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ctl_support.h"
#include "scratch_dir.h"
#include "sim_client.h"

namespace {

using ctltest::Ctl;
using ctltest::Result;
using ctltest::Sequence;

constexpr const char* kPort = "COM5";
constexpr const char* kSerial = "KV-10231";

class CtlTest : public ::testing::Test {
protected:
    CtlTest() : sim({"--usb", std::string(kPort) + ":" + kSerial}) {}

    Result Run(const QStringList& args, const QByteArray& input = {},
               const QString& language = QStringLiteral("en")) {
        return Ctl(args, work.path().string(), sim.PortDir(), input, language);
    }
    std::string File(const char* name) const { return work / name; }
    QString Path(const char* name) const { return QString::fromStdString(work / name); }
    // What the instrument received, once the sign-off that ends a run has arrived as well.
    std::string Received() {
        sim.WaitContains(kPort, "\x26\r", 5000);
        return sim.Received(kPort);
    }

    kestiv_sim::SimProcess sim;
    test_support::ScratchDir work{"ctl"};
};

std::string Hex(std::string_view bytes) {
    return kestiv_sim::Hex(bytes);
}

// Every exit status, each reached by the case that should reach it.
TEST_F(CtlTest, ExitStatuses) {
    work.Write("damaged.json", "{\"format\": \"quorvel-configuration\", \"version\": 1");
    const std::string mode = sim.State(kPort)["mode"];
    struct Case {
        const char* what;
        std::vector<std::string> simSetup;
        QStringList args;
        int status;
        const char* says;  // in the messages
    };
    const std::vector<Case> cases = {
        {"done", {}, {"get", kPort, "mode"}, 0, ""},
        {"no command", {}, {"bogus"}, 1, "no command bogus"},
        {"no instrument given", {}, {"read"}, 1, "usage: quorvelctl read"},
        {"unknown option", {}, {"read", kPort, "--bogus"}, 1, "unknown option --bogus"},
        {"count and follow", {}, {"read", kPort, "--count", "2", "--follow"}, 1, "exclude"},
        {"a factor that is no number",
         {},
         {"set", kPort, "factor", "offset", "abc"},
         1,
         "\"abc\" is not a number"},
        {"no such factor", {}, {"set", kPort, "factor", "speed", "1"}, 1, "no factor speed"},
        {"password on the command line",
         {},
         {"provision", kPort, "--ssid", "Plant", "--security", "wpa", "--password", "secret",
          "--port", "50111", "--lan"},
         1,
         "never taken from the command line"},
        {"port that cannot pair",
         {},
         {"provision", kPort, "--ssid", "Plant", "--security", "none", "--port", "65535", "--lan"},
         1,
         "65534"},
        {"no such instrument", {}, {"get", "KV-99999", "mode"}, 2, "No instrument KV-99999"},
        {"silent instrument",
         {"fault COM5 silence on"},
         {"get", kPort, "mode"},
         3,
         "did not answer"},
        {"reset refused", {"fault COM5 noack on"}, {"reset", kPort}, 3, "did not accept the reset"},
        {"mode refused",
         {"fault COM5 refuse 0b"},
         {"set", kPort, "mode", "4", "1", "20"},
         3,
         "did not accept the mode"},
        {"backup into a missing folder",
         {},
         {"backup", kPort, Path("missing/x.json")},
         4,
         "not saved"},
        {"damaged file",
         {},
         {"restore", kPort, Path("damaged.json"), "--yes"},
         4,
         "cannot be loaded"},
        {"password file missing",
         {},
         {"provision", kPort, "--ssid", "Plant", "--security", "wpa", "--password-file",
          Path("none.pw"), "--port", "50111", "--lan"},
         4,
         "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.Ok("fault COM5 clear");
        for (const std::string& line : c.simSetup) {
            sim.Ok(line);
        }
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
    }
    // Nothing was written by a refused or broken case.
    sim.Ok("fault COM5 clear");
    EXPECT_EQ(sim.State(kPort)["mode"], mode);
}

// A damaged WifiSettings.txt leaves quorvelctl no link: it names the file, ends with the file
// status and sends the instrument nothing.
TEST_F(CtlTest, ADamagedWifiSettingsFileIsNamedAndNothingIsSent) {
    work.Write("WifiSettings.txt", "1\r\n");
    sim.ClearReceived(kPort);
    const Result r = Run({"get", kPort, "mode"});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("WifiSettings.txt"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(Hex(sim.Received(kPort)), "");
}

// Eight polls as eight CSV rows of the instrument's values, in the readings' one form with
// CRLF line ends; the polls on the wire are the Readings page's: each frame acknowledged, after
// the mode query the page makes first.
TEST_F(CtlTest, ReadCountCsvGivesTheSimulatorsValues) {
    sim.Ok("frames COM5 10:12.5 11:3.20 12:1.5 13:20.0 17:345");
    sim.ClearReceived(kPort);
    const Result r = Run({"read", kPort, "--count", "8", "--csv", "--interval", "50"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1String("\r\n")), 9) << r.out.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 9) << "no bare LF";
    const QStringList lines = r.out.split(QLatin1String("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << r.out.toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("time,serial,name,link,rate,analogue,unit,minimum,maximum,total,seq"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 11) << lines[i].toStdString();
        EXPECT_TRUE(fields[0].endsWith(QLatin1Char('Z'))) << "a UTC time";
        // The simulator's output option is 4 - 20mA.
        EXPECT_EQ(fields.mid(1), QStringList({kSerial, kSerial, "USB COM5", "12.5", "3.20", "mA",
                                              "1.5", "20.0", "345", QString::number(i)}))
            << lines[i].toStdString();
    }
    // Each poll acknowledges the five frames, and every acknowledge reaches the instrument
    // although the next poll's purge follows at once.
    const std::string wire = ctltest::Join(Sequence(Received()));
    EXPECT_TRUE(std::regex_match(wire, std::regex("240d 210d( 270d( a60d){5}){8} 260d"))) << wire;
}

// JSON lines: the same fields in the same order, numbers as numbers, a value the instrument did
// not send as null.
TEST_F(CtlTest, ReadJsonGivesOneObjectPerPollInTheSameForm) {
    sim.Ok("frames COM5 10:12.5 11:3.20 12:1.5 13:20.0");
    const Result r = Run({"read", kPort, "--count", "2", "--json", "--interval", "50"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString expected =
            QStringLiteral(
                "\"serial\":\"%1\",\"name\":\"%1\",\"link\":\"USB COM5\",\"rate\":12.5,"
                "\"analogue\":3.2,\"unit\":\"mA\",\"minimum\":1.5,\"maximum\":20,"
                "\"total\":null,\"seq\":%2}")
                .arg(QLatin1StringView(kSerial))
                .arg(i + 1);
        EXPECT_TRUE(lines[i].startsWith(QLatin1String("{\"time\":\""))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(expected)) << lines[i].toStdString();
    }
}

// A command signs off right after its last exchange, with no pause in between: the sign-off
// and every acknowledge before it still reach the instrument, once each.
TEST_F(CtlTest, SignOffFollowsTheLastExchangeAndNothingIsLost) {
    const struct {
        QStringList args;
        const char* wire;
    } cases[] = {
        {{"get", kPort, "mode"}, "240d 210d 260d"},
        {{"reset", kPort}, "240d 230d 260d"},
        {{"read", kPort, "--count", "1"}, "240d 210d 270d a60d a60d a60d a60d a60d 260d"},
    };
    int signOffs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        sim.ClearReceived(kPort);
        const Result r = Run(c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ctltest::Join(Sequence(Received())), c.wire);
        EXPECT_EQ(sim.State(kPort)["signoffs"], std::to_string(++signOffs));
    }
}

// --follow until Ctrl+C, while a second quorvelctl finds the port held and says so.
TEST_F(CtlTest, FollowHoldsThePortAndEndsCleanlyOnInterrupt) {
    QProcess follower;
    follower.setProcessEnvironment(ctltest::Environment(sim.PortDir(), QStringLiteral("en")));
    follower.setWorkingDirectory(QString::fromStdString(work.path().string()));
    follower.start(ctltest::Program(), {"read", kPort, "--follow", "--interval", "100"});
    ASSERT_TRUE(follower.waitForStarted(10000));
    QByteArray out;
    for (int i = 0; i < 600 && out.count('\n') < 2; ++i) {
        follower.waitForReadyRead(100);
        out += follower.readAllStandardOutput();
    }
    ASSERT_GE(out.count('\n'), 2) << follower.readAllStandardError().toStdString();

    const Result second = Run({"get", kPort, "mode"});
    EXPECT_EQ(second.status, 3);
    EXPECT_TRUE(second.err.contains(QLatin1String("is in use by another program")))
        << second.err.toStdString();

    ::kill(static_cast<pid_t>(follower.processId()), SIGINT);
    ASSERT_TRUE(follower.waitForFinished(20000));
    EXPECT_EQ(follower.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(follower.exitCode(), 0) << follower.readAllStandardError().toStdString();
    // Signed off once, after a whole poll.
    const std::vector<std::string> seq = Sequence(Received());
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.back(), "260d");
    EXPECT_EQ(sim.State(kPort)["signoffs"], "1");
}

// A configuration saved, the instrument changed, the differences shown, the file restored: only
// what differs is written, in the Factors page's order, and the history keeps the change.
TEST_F(CtlTest, BackupCompareRestore) {
    const std::string factorsBefore = sim.State(kPort)["factors"];
    ASSERT_EQ(Run({"backup", kPort, Path("saved.json")}).status, 0);
    const QJsonObject saved =
        QJsonDocument::fromJson(QByteArray::fromStdString(work.Read("saved.json"))).object();
    EXPECT_EQ(saved.value("instrument").toObject().value("serial").toString(), kSerial);

    sim.Ok("set COM5 factor 3 77");   // High Alarm
    sim.Ok("set COM5 factor 0 2.5");  // Rate Scaling
    const Result compared = Run({"compare", kPort, Path("saved.json")});
    ASSERT_EQ(compared.status, 0) << compared.err.toStdString();
    QStringList marked;
    for (const QString& line : compared.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('*'))) {
            marked << line.section(QLatin1Char('\t'), 0, 0);
        }
    }
    EXPECT_EQ(marked, QStringList({"Rate Scaling", "High Alarm"})) << compared.out.toStdString();

    // Declined at the question: nothing written.
    sim.ClearReceived(kPort);
    const Result declined = Run({"restore", kPort, Path("saved.json")}, "n\n");
    EXPECT_EQ(declined.status, 1);
    EXPECT_EQ(sim.State(kPort)["factors"].substr(0, 3), "2.5");

    sim.ClearReceived(kPort);
    const Result restored = Run({"restore", kPort, Path("saved.json")}, "y\n");
    ASSERT_EQ(restored.status, 0) << restored.err.toStdString();
    std::string writeCodes;
    for (const std::string& f : ctltest::Frames(Received())) {
        const auto code = static_cast<unsigned char>(f[0]);
        const bool query = code == 0x20 || code == 0x21 || code == 0x24;
        // A write repeated after a late acknowledge counts once.
        if (f.size() > 1 && !query && code != 0x26 && code != 0xA6 && code != 0xAA &&
            (writeCodes.empty() || writeCodes.back() != f[0])) {
            writeCodes += f.substr(0, 1);
        }
    }
    EXPECT_EQ(Hex(writeCodes), "0104") << "Rate Scaling, then High Alarm, and nothing else";
    EXPECT_EQ(sim.State(kPort)["factors"], factorsBefore);
    const QDir history(Path("history"));
    EXPECT_FALSE(history.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "the load kept a history entry";

    const Result again = Run({"restore", kPort, Path("saved.json"), "--yes"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.contains(QLatin1String("nothing was written")))
        << again.out.toStdString();
}

// The Factors page's limits: a Division Factor above 0.5 is written as 0.5 with its message as
// a warning; the values given go out with the others, in the page's order.
TEST_F(CtlTest, SetFactorKeepsTheLimitsAndTheWriteOrder) {
    sim.ClearReceived(kPort);
    // A factor by its file key or by the name the Factors page shows.
    const Result r = Run({"set", kPort, "factor", "Division Factor", "0.7", "rateScaling", "3"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("warning: Division Factor must be less than 0.5")))
        << r.err.toStdString();
    std::string order;
    for (const std::string& f : ctltest::Frames(Received())) {
        const auto code = static_cast<unsigned char>(f[0]);
        const bool factorWrite = (code >= 0x01 && code <= 0x07) || (code >= 0x0D && code <= 0x0F);
        if (f.size() > 1 && factorWrite && (order.empty() || order.back() != f[0])) {
            order += f.substr(0, 1);
        }
        if (code == 0x0E) {
            EXPECT_EQ(f, std::string("\x0e") + "0.5\r") << "Division Factor as its limit";
        }
    }
    EXPECT_EQ(Hex(order),
              "01070203040506"
              "0d0e0f")
        << "the Factors page's write order";
    const std::string factors = sim.State(kPort)["factors"];
    EXPECT_EQ(factors.substr(0, factors.find(',')), "3");
}

// A name is kept in DevicesDB.str and found again; a name another instrument has is refused.
TEST_F(CtlTest, NameFollowsTheNameTablesRules) {
    sim.Ok("add usb COM6 KV-20488");
    ASSERT_EQ(Run({"name", kPort, "Pump house"}).status, 0);
    const Result listed = Run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("COM5\tKV-10231\tPump house")))
        << listed.out.toStdString();
    EXPECT_EQ(Run({"get", "pump HOUSE", "mode"}).status, 0) << "a stored name in any case";

    const Result taken = Run({"name", "COM6", "PUMP HOUSE"});
    EXPECT_EQ(taken.status, 1);
    EXPECT_TRUE(taken.err.contains(QLatin1String("in use"))) << taken.err.toStdString();
    // Too long for the name table: refused as the Connection page refuses it, not cut.
    const Result cut = Run({"name", "KV-20488", "Pumping station number 7"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_TRUE(cut.err.contains(QLatin1String("at most 19 are kept"))) << cut.err.toStdString();
    EXPECT_TRUE(Run({"list"}).out.contains(QStringLiteral("COM6\tKV-20488\tKV-20488\n")));
}

// The Modbus unit the service gave an instrument shows in list; one without a unit has no
// fourth column, as before.
TEST_F(CtlTest, ListShowsTheModbusUnitOfTheService) {
    sim.Ok("add usb COM6 KV-20488");
    work.Write("ModbusUnits.txt", "# by hand\n12 KV-10231\n");
    const Result listed = Run({"list"});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("COM5\tKV-10231\tKV-10231\tunit 12\n")))
        << listed.out.toStdString();
    EXPECT_TRUE(listed.out.contains(QStringLiteral("COM6\tKV-20488\tKV-20488\n")));
    const Result json = Run({"list", "--json"});
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"modbusUnit\": 12"))) << json.out.toStdString();
    EXPECT_EQ(json.out.count(QStringLiteral("modbusUnit")), 1);
}

// Items 1-6 of "every file and every value checked by the same rules": each refused with its
// reason and status, nothing sent to the instrument, nothing at the path replaced, nothing hung
// (a FIFO read would block quorvelctl past Ctl's minute).
TEST_F(CtlTest, EveryFileAndValueByTheSameRules) {
    namespace fs = std::filesystem;
    const std::string before = sim.State(kPort)["factors"];
    work.Write("other.json", "keep");
    fs::create_symlink(File("other.json"), File("link.json"));
    ASSERT_EQ(mkfifo(File("fifo.json").c_str(), 0600), 0);
    fs::create_symlink(File("fifo.json"), File("fifo-link.json"));
    work.Write("cr.pw", "abc\rdefgh\n");
    work.Write("empty.pw", "\n");
    work.Write("good.pw", "abcdefgh\n");
    const bool device = mknod(File("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* says;
        std::function<void()> after;  // what must still be as it was
    };
    const auto stillLink = [this] {
        EXPECT_TRUE(fs::is_symlink(File("link.json")));
        EXPECT_EQ(work.Read("other.json"), "keep");
    };
    const auto stillFifo = [this] { EXPECT_TRUE(fs::is_fifo(File("fifo.json"))); };
    const QString ssid = QStringLiteral("--ssid");
    std::vector<Case> cases = {
        // 1. A backup never replaces what is not a regular file.
        {"backup onto a symbolic link",
         {"backup", kPort, "link.json"},
         4,
         "symbolic link",
         stillLink},
        {"backup onto a FIFO", {"backup", kPort, "fifo.json"}, 4, "FIFO", stillFifo},
        {"backup onto a directory", {"backup", kPort, "."}, 4, "directory", {}},
        // 2. Nothing read blocks: a FIFO, or a link to one, is refused at once.
        {"compare with a FIFO",
         {"compare", kPort, "fifo.json"},
         4,
         "not a regular file but a FIFO",
         stillFifo},
        {"compare with a link to a FIFO",
         {"compare", kPort, "fifo-link.json"},
         4,
         "not a regular file but a FIFO",
         stillFifo},
        {"restore from a FIFO", {"restore", kPort, "fifo.json", "--yes"}, 4, "FIFO", stillFifo},
        {"a password file that is a FIFO",
         {"provision", kPort, ssid, "Plant", "--security", "wpa", "--password-file", "fifo.json",
          "--port", "50111", "--lan"},
         4,
         "not a regular file",
         stillFifo},
        // 4. A factor beyond what a float holds is refused, not sent as inf.
        {"factor 1e39",
         {"set", kPort, "factor", "offset", "1e39"},
         1,
         "Offset: 1e39 is beyond what the instrument can hold",
         {}},
        {"factor -1e39",
         {"set", kPort, "factor", "offset", "-1e39"},
         1,
         "beyond what the instrument can hold",
         {}},
        {"factor inf",
         {"set", kPort, "factor", "highAlarm", "inf"},
         1,
         "beyond what the instrument can hold",
         {}},
        {"factor NaN", {"set", kPort, "factor", "offset", "NaN"}, 1, "\"NaN\" is not a number", {}},
        // 5. Provisioning texts that would be cut at a carriage return, or empty.
        {"SSID with a carriage return",
         {"provision", kPort, ssid, "Pl\rant", "--security", "none", "--port", "50111", "--lan"},
         1,
         "The network name (SSID) has U+000D (a carriage return) at character 3",
         {}},
        {"password with a carriage return",
         {"provision", kPort, ssid, "Plant", "--security", "wpa", "--password-file", "cr.pw",
          "--port", "50111", "--lan"},
         1,
         "The Wi-Fi password has U+000D (a carriage return) at character 4",
         {}},
        {"host name with a carriage return",
         {"provision", kPort, ssid, "Plant", "--security", "wpa", "--password-file", "good.pw",
          "--port", "50111", "--internet-host", "ro\ruter.example", "--dns-password-file",
          "good.pw"},
         1,
         "The host name has U+000D (a carriage return) at character 3",
         {}},
        {"WPA with an empty password",
         {"provision", kPort, ssid, "Plant", "--security", "wpa", "--password-file", "empty.pw",
          "--port", "50111", "--lan"},
         1,
         "password is empty",
         {}},
        // 6. Names by the Connection page's rules.
        {"name with a carriage return",
         {"name", kPort, "Pump\rhouse"},
         1,
         "U+000D (a carriage return) at character 5",
         {}},
        {"name with a control byte",
         {"name", kPort, QStringLiteral("Pump\x01")},
         1,
         "control character",
         {}},
        {"name of 300 characters",
         {"name", kPort, QString(300, QLatin1Char('x'))},
         1,
         "300 characters; at most 19",
         {}},
    };
    if (device) {
        cases.push_back({"backup onto a character device",
                         {"backup", kPort, "device"},
                         4,
                         "character device",
                         [this] {
                             struct stat st {};
                             ASSERT_EQ(lstat(File("device").c_str(), &st), 0);
                             EXPECT_TRUE(S_ISCHR(st.st_mode));
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearReceived(kPort);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        // Refused before the port was opened: the instrument got nothing at all.
        EXPECT_EQ(Hex(sim.Received(kPort)), "");
        if (c.after) {
            c.after();
        }
    }
    EXPECT_EQ(sim.State(kPort)["factors"], before);
    EXPECT_TRUE(Run({"list"}).out.contains(QStringLiteral("COM5\tKV-10231\tKV-10231\n")));
}

// Under an Italian locale the messages come from the translation file.
TEST_F(CtlTest, ItalianMessages) {
    const Result r = Run({"get", "KV-99999", "mode"}, {}, QStringLiteral("it"));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nessuno strumento KV-99999")))
        << r.err.toStdString();
}

}  // namespace
