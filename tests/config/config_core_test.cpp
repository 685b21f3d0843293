// SPDX-License-Identifier: GPL-3.0-or-later
// Backing up, comparing and restoring an instrument with the core alone, as a command-line
// program would: the link to kestiv-sim's USB instrument, the configuration file, the history,
// no window anywhere (this test links QtCore only).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <mutex>
#include <string>
#include <vector>

#include "config/apply.h"
#include "config/config_file.h"
#include "config/instrument_access.h"
#include "config/journal.h"
#include "frames.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "platform/log.h"
#include "platform/ui_seam.h"
#include "sim_client.h"
#include "texts/string_table.h"

namespace {

using testsupport::Frames;

using config::Item;

// Message boxes, recorded and answered with OK.
class RecordingSeam final : public quorvel::UiSeam {
public:
    // Answers OK at once, so a write that raises a box goes on without a user. The caption is
    // dropped; text and style are kept for the tests to compare.
    int MessageBox(const std::string& text, const std::string&, unsigned style) override {
        const std::lock_guard<std::mutex> lock(m_mutex);
        boxes.push_back({text, style});
        return quorvel::IDOK;
    }
    bool PumpMessages(int) override { return false; }
    void SetWaitCursor(bool) override {}

    struct Box {
        std::string text;
        unsigned style;
    };
    std::vector<Box> boxes;

private:
    // Held while a box is added. The tests read boxes without it, after the call that may raise a
    // box has returned.
    std::mutex m_mutex;
};

std::string Hex(const std::string& bytes) {
    return kestiv_sim::Hex(bytes);
}

// The writes among them (queries and acknowledges left out), a repeat that followed a lost
// acknowledge counted once.
std::vector<std::string> Writes(const std::string& rx) {
    std::vector<std::string> writes;
    for (const std::string& f : Frames(rx)) {
        // The first byte of a frame is its code. Plain char may be signed, so the cast brings it
        // into 0 to 255.
        const auto code = static_cast<std::uint8_t>(f[0]);
        if (code == cmd::kFactorQuery || code == cmd::kModeQuery || code == cmd::ACK) {
            continue;
        }
        // Neighbours alone are compared: A, A, B gives A, B, while A, B, A stays three writes. A
        // test that has to count repeats must go through Frames itself.
        if (writes.empty() || writes.back() != f) {
            writes.push_back(f);
        }
    }
    return writes;
}

class ConfigurationCore : public ::testing::Test {
protected:
    // Points the process-wide state at this fixture: port directory, link, message-box seam and
    // journal. The port directory has to be in the environment before SetUp opens the port. Each
    // test gets a new fixture, and with it its own simulator and an empty history directory.
    ConfigurationCore() : sim({"--usb", "COM5:KV-10231"}) {
        ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
        g_pInstrumentLink = &link;
        m_previousSeam = quorvel::InstallUiSeam(&seam);
        journal.SetStore(dir.filePath(QStringLiteral("history")));
        journal.SetIdentitySource([] { return config::Identity{"KV-10231", "Pump house"}; });
    }
    // Takes the globals back while the members they refer to still exist, as members are destroyed
    // after this body. Otherwise the seam and link pointers would be left on dead objects.
    ~ConfigurationCore() override {
        journal.SetIdentitySource({});
        journal.SetStore(QStringLiteral("history"));
        quorvel::InstallUiSeam(m_previousSeam);
        link.ClosePort();
        g_pInstrumentLink = nullptr;
        ::unsetenv("QUORVEL_PORT_DIR");
    }
    // Opened here because a fatal assertion returns from its function, which a constructor does
    // not allow. If it fails, the test body is skipped.
    void SetUp() override { ASSERT_EQ(link.OpenPort(5), 5); }

    // The whole configuration; a busy machine may delay the simulator past the serial reply's
    // short wait, so a read that missed a frame is tried again (a wrong answer never passes).
    config::ReadResult Read() {
        config::ReadResult r;
        // Each attempt reads everything anew; nothing is merged from an incomplete one. The fourth
        // result is returned even if incomplete, so callers assert Complete() before they use it.
        for (int attempt = 0; attempt < 4 && !r.Complete(); ++attempt) {
            r = config::ReadConfiguration(link, recorder);
        }
        return r;
    }
    // Asked of the simulator directly and not through the link, so the check does not depend on
    // the code being tested.
    std::string Factors() { return sim.State("COM5")["factors"]; }
    std::string Mode() { return sim.State("COM5")["mode"]; }

    // Members are destroyed in reverse order, so the link goes before the simulator it talks to.
    // The recorder has to come after the journal it is built on.
    kestiv_sim::SimProcess sim;
    CInstrumentLink link{LinkSettings{}};
    RecordingSeam seam;
    quorvel::UiSeam* m_previousSeam = nullptr;
    QTemporaryDir dir;
    config::Journal& journal = config::Journal::Get();
    config::Recorder recorder{journal};
};

TEST_F(ConfigurationCore, SaveChangeCompareAndLoadWritesOnlyTheDifferences) {
    sim.Ok("set COM5 mode 5 1 40");
    const std::string factorsBefore = Factors();
    const config::ReadResult saved = Read();
    ASSERT_TRUE(saved.Complete()) << saved.problems.join('\n').toStdString();
    EXPECT_EQ(saved.configuration.instrument.serial, "KV-10231");
    const QString path = dir.filePath(QStringLiteral("pump.json"));
    QString error;
    ASSERT_TRUE(config::WriteConfigurationFile(path, saved.configuration, &error));

    // Someone changes Offset, High Alarm and the sensitivity.
    sim.Ok("set COM5 factor 1 7.5");
    sim.Ok("set COM5 factor 3 80");
    sim.Ok("set COM5 mode 5 1 12");
    const config::FileResult file = config::ReadConfigurationFile(path);
    ASSERT_TRUE(file.configuration) << file.error.toStdString();
    // The changes were made in the simulator, not through the link, so the instrument is read
    // again; the first result no longer describes it.
    const config::ReadResult now = Read();
    ASSERT_TRUE(now.Complete());
    std::vector<std::string> differ;
    // The instrument's state goes first, the wanted one second. An entry alone does not mean a
    // difference; its flag does.
    for (const config::Difference& d : config::Compare(now.configuration, *file.configuration)) {
        if (d.differs) {
            differ.push_back(config::Key(d.item));
        }
    }
    EXPECT_EQ(differ, (std::vector<std::string>{"offset", "highAlarm", "sensitivity"}));

    sim.Ok("clearlog COM5");
    const config::ApplyResult result = config::Apply(
        link, recorder, now.configuration, *file.configuration, config::Source::Load, path);
    EXPECT_EQ(result.status, config::ApplyResult::Status::Holds) << result.Summary().toStdString();
    // In the Factors page's order (Offset before High Alarm), the mode last; nothing else.
    const std::vector<std::string> expected = {
        cmd::FactorWrite(cmd::Factor::Offset, *saved.configuration.Factor(cmd::Factor::Offset)),
        cmd::FactorWrite(cmd::Factor::HighAlarm,
                         *saved.configuration.Factor(cmd::Factor::HighAlarm)),
        cmd::ModeWrite(5, 1, 40)};
    // The mode write carries output 5 and input 1 along although the sensitivity alone had
    // changed.
    EXPECT_EQ(Writes(sim.Received("COM5")), expected);
    EXPECT_EQ(Factors(), factorsBefore);
    EXPECT_EQ(Mode(), "5,1,40");
    EXPECT_TRUE(seam.boxes.empty());

    // One history entry: the state before the load, what it changed, all of it written.
    const std::vector<config::HistoryEntry> entries = journal.Store().List("KV-10231");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].source, config::Source::Load);
    EXPECT_EQ(entries[0].detail, path);
    EXPECT_EQ(entries[0].result, config::HistoryEntry::Result::Written);
    // The state before is what Apply was given as current, 7.5 and 12, not the values in the file.
    EXPECT_EQ(entries[0].before.Factor(cmd::Factor::Offset), "7.5");
    EXPECT_EQ(entries[0].before.mode->sensitivity, 12);
    ASSERT_EQ(entries[0].changes.size(), 3u);
    EXPECT_EQ(config::Key(entries[0].changes[2].item), std::string("sensitivity"));
    EXPECT_EQ(entries[0].changes[2].from, "12");
    EXPECT_EQ(entries[0].changes[2].to, "40");

    // Loading it again finds nothing to write and sends no write.
    sim.Ok("clearlog COM5");
    // Compared with the earlier reading, the file would still show three differences, so the state
    // after the load is read first.
    const config::ReadResult again = Read();
    const config::ApplyResult nothing = config::Apply(
        link, recorder, again.configuration, *file.configuration, config::Source::Load, path);
    EXPECT_EQ(nothing.status, config::ApplyResult::Status::NothingToWrite);
    EXPECT_TRUE(Writes(sim.Received("COM5")).empty());
    // Still the one entry of the first load: a load that writes nothing adds none.
    EXPECT_EQ(journal.Store().List("KV-10231").size(), 1u);
}

TEST_F(ConfigurationCore, ReadingStopsAtAnInstrumentThatDoesNotAnswer) {
    sim.Ok("fault COM5 silence on");
    sim.Ok("clearlog COM5");
    // Called directly, since Read() would go through the silent exchange up to four times.
    const config::ReadResult silent = config::ReadConfiguration(link, recorder);
    EXPECT_FALSE(silent.Complete());
    EXPECT_TRUE(silent.problems.join('\n').contains(QLatin1StringView("does not answer")))
        << silent.problems.join('\n').toStdString();
    const std::vector<std::string> frames = Frames(sim.Received("COM5"));
    EXPECT_FALSE(frames.empty());
    for (const std::string& f : frames) {
        // The query may be repeated, so the number of frames is left open. Hex makes a failure
        // readable.
        ASSERT_EQ(Hex(f), Hex(cmd::FactorQuery(0))) << "nothing asked after the first factor";
    }
}

TEST_F(ConfigurationCore, AValueAboveItsLimitIsReportedAndWrittenAsTheLimit) {
    config::ReadResult current = Read();
    ASSERT_TRUE(current.Complete());
    config::Configuration wanted = current.configuration;
    wanted.Factor(cmd::Factor::DivisionFactor) = "0.7";
    sim.Ok("clearlog COM5");
    const config::ApplyResult result =
        config::Apply(link, recorder, current.configuration, wanted, config::Source::Load, {});
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, res::LoadString(res::IDS_DIVISION_FACTOR_LIMIT));
    EXPECT_EQ(seam.boxes[0].style, quorvel::MB_ICONERROR | quorvel::MB_OK);
    // The expected frame is built from 0.7 by FactorWrite, so this check alone would not show the
    // limit. The literal bytes in the next one do.
    EXPECT_EQ(Writes(sim.Received("COM5")),
              std::vector<std::string>{cmd::FactorWrite(cmd::Factor::DivisionFactor, "0.7")});
    // The literal is in two parts because a hex escape takes every hex digit that follows:
    // "\x0e0.5" would begin with the single byte 0xe0.
    EXPECT_EQ(cmd::FactorWrite(cmd::Factor::DivisionFactor, "0.7"),
              "\x0e"
              "0.5\r");
    EXPECT_EQ(result.status, config::ApplyResult::Status::Holds)
        << "the instrument holds what a write of the file's value gives";
    // The status does not tell that 0.7 became 0.5; this list does.
    EXPECT_EQ(result.limited,
              (std::vector<Item>{{Item::Kind::Factor, cmd::Factor::DivisionFactor}}));
    EXPECT_TRUE(result.Summary().contains(QLatin1StringView("Division Factor")));
}

TEST_F(ConfigurationCore, ARefusedWriteEndsTheLoadAndTheHistorySaysWhatWasWritten) {
    sim.Ok("set COM5 mode 5 1 40");
    config::ReadResult current = Read();
    ASSERT_TRUE(current.Complete());
    config::Configuration wanted = current.configuration;
    // Four changes, in the order of writing: Offset goes through, High Alarm is refused, Fullscale
    // and the output must not be sent.
    wanted.Factor(cmd::Factor::Offset) = "3";
    wanted.Factor(cmd::Factor::HighAlarm) = "70";  // write code 0x04, refused
    wanted.Factor(cmd::Factor::Fullscale) = "200";
    wanted.mode->outputOption = 2;
    sim.Ok("fault COM5 refuse 04");
    sim.Ok("clearlog COM5");
    const config::ApplyResult result = config::Apply(link, recorder, current.configuration, wanted,
                                                     config::Source::Load, "x.json");
    EXPECT_EQ(result.status, config::ApplyResult::Status::Refused);
    const Item offset{Item::Kind::Factor, cmd::Factor::Offset};
    const Item highAlarm{Item::Kind::Factor, cmd::Factor::HighAlarm};
    const Item fullscale{Item::Kind::Factor, cmd::Factor::Fullscale};
    EXPECT_EQ(result.written, std::vector<Item>{offset});
    EXPECT_EQ(result.refused, highAlarm);
    // The refused item heads the list, followed by those not tried. The mode appears as Output
    // because no other part of it was changed.
    EXPECT_EQ(result.notWritten,
              (std::vector<Item>{highAlarm, fullscale, Item{Item::Kind::Output}}));
    // High Alarm was tried as often as the pages try, and nothing after it went out.
    const std::string refusedFrame = cmd::FactorWrite(cmd::Factor::HighAlarm, "70");
    // Writes() would fold the repeated tries into one, so the frames are picked out here with
    // repeats kept.
    std::vector<std::string> writes;
    for (const std::string& f : Frames(sim.Received("COM5"))) {
        if (f[0] != cmd::kFactorQuery && f[0] != cmd::kModeQuery) {
            writes.push_back(f);
        }
    }
    // One Offset write and five tries of High Alarm make six; there may be more, as a write whose
    // acknowledge was lost is repeated. This also keeps end() - 5 below inside the vector.
    ASSERT_GE(writes.size(), 6u);
    EXPECT_EQ(writes.front(), cmd::FactorWrite(cmd::Factor::Offset, "3"));
    EXPECT_EQ(std::vector<std::string>(writes.end() - 5, writes.end()),
              std::vector<std::string>(5, refusedFrame));
    EXPECT_EQ(Mode(), "5,1,40");
    EXPECT_TRUE(result.Summary().contains(QLatin1StringView("did not accept High Alarm")))
        << result.Summary().toStdString();

    const std::vector<config::HistoryEntry> entries = journal.Store().List("KV-10231");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].result, config::HistoryEntry::Result::Partial);
    EXPECT_EQ(entries[0].written, std::vector<Item>{offset});
    EXPECT_EQ(entries[0].notWritten,
              (std::vector<Item>{highAlarm, fullscale, Item{Item::Kind::Output}}));
    EXPECT_TRUE(entries[0].message.contains(QLatin1StringView("Not written: High Alarm")))
        << entries[0].message.toStdString();
}

// A recorder that notes what it is told.
class ListeningRecorder final : public config::Recorder {
public:
    using Recorder::Recorder;
    // The overrides note the call without passing it to the base class. The test below still finds
    // the value in the journal, so the journal does not depend on them.
    void FactorSeen(cmd::Factor factor, const std::string& text) override {
        heard.push_back(std::string("seen ") + config::Key({Item::Kind::Factor, factor}) + " " +
                        text);
    }
    // An unknown old value shows as a question mark: "written lowAlarm ? 12".
    void FactorWritten(cmd::Factor factor, const std::optional<std::string>& old,
                       const std::string& written) override {
        heard.push_back(std::string("written ") + config::Key({Item::Kind::Factor, factor}) + " " +
                        old.value_or("?") + " " + written);
    }
    void ModeWritten(const std::optional<cmd::ModeSetting>& /*old*/,
                     const cmd::ModeSetting& written) override {
        heard.push_back("mode " + std::to_string(written.sensitivity));
    }
    std::vector<std::string> heard;
};

// A Qt message handler is a plain function without captures, so the place that collects its lines
// has to be global. Null means that nothing is collected.
std::vector<std::string>* g_wire = nullptr;

// Keeps the lines of the wire category and drops other messages while it is installed. The
// category is compared as text, because equal names need not share a pointer.
void KeepWireLines(QtMsgType /*type*/, const QMessageLogContext& context, const QString& text) {
    if (g_wire != nullptr && context.category != nullptr &&
        std::string_view(context.category) == "quorvel.link.wire") {
        g_wire->push_back(text.toStdString());
    }
}

TEST_F(ConfigurationCore, ReadsAndWritesTellTheRecorderGivenAndTheWireTraceShowsThem) {
    // An instrument's own journal and events, as the service gives each of its instruments.
    QTemporaryDir own;
    config::Journal ownJournal;
    ownJournal.SetStore(own.filePath(QStringLiteral("history")));
    ownJournal.SetIdentitySource([] { return config::Identity{"KV-10231", "Pump house"}; });
    ListeningRecorder heard(ownJournal);

    std::vector<std::string> wire;
    g_wire = &wire;
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.link.wire.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(&KeepWireLines);
    config::FactorReading low;
    for (int attempt = 0; attempt < 4 && low.status != config::ReadStatus::Value; ++attempt) {
        low = config::ReadFactor(link, heard, cmd::Factor::LowAlarm);
    }
    config::FactorTexts texts;
    texts[config::Configuration::Index(cmd::Factor::LowAlarm)] = "12";
    const config::WriteOutcome outcome =
        config::WriteFactors(link, heard, texts, config::Source::FactorsPage);
    // The handler, the rules and the pointer are put back before the first assertion. A fatal one
    // leaves the test at once, and the handler would then write into a vector that no longer
    // exists.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    g_wire = nullptr;

    ASSERT_EQ(low.status, config::ReadStatus::Value);
    ASSERT_TRUE(outcome.Complete());
    // Other calls may come between the read and the write, so the first and last are checked. Had
    // the read given 10, the last would be "written lowAlarm 10 12".
    ASSERT_GE(heard.heard.size(), 2u);
    EXPECT_EQ(heard.heard.front(), "seen lowAlarm " + low.text);
    EXPECT_EQ(heard.heard.back(), "written lowAlarm " + low.text + " 12");
    EXPECT_EQ(ownJournal.Known().Factor(cmd::Factor::LowAlarm), "12");
    ASSERT_EQ(ownJournal.Store().List("KV-10231").size(), 1u);
    // The process's journal was not told.
    EXPECT_TRUE(journal.Store().List("KV-10231").empty());
    EXPECT_FALSE(journal.Known().Factor(cmd::Factor::LowAlarm).has_value());

    // The query as sent, its answer, and the write with its acknowledge, in hex.
    const std::string query = cmd::FactorQuery(cmd::Info(cmd::Factor::LowAlarm).queryIndex);
    // rfind from position 0 matches at the start or not at all, so this asks whether some line
    // begins with the prefix.
    const auto has = [&](const std::string& prefix) {
        return std::any_of(wire.begin(), wire.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("USB -> " + quorvel::HexBytes(query.data(), query.size())));
    // The answer's bytes are not known beforehand, so its length is checked: two hex digits a byte
    // and a separator between bytes. Four bytes would take 4 * 3 - 1 = 11 characters after the
    // arrow.
    EXPECT_TRUE(std::any_of(wire.begin(), wire.end(), [](const std::string& l) {
        return l.rfind("USB <- ", 0) == 0 &&
               l.size() == std::string("USB <- ").size() + cmd::kFactorFrameLength * 3 - 1;
    }));
    const std::string write = cmd::FactorWrite(cmd::Factor::LowAlarm, "12");
    EXPECT_TRUE(has("USB -> " + quorvel::HexBytes(write.data(), write.size())));
}

}  // namespace
