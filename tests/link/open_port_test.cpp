// Opening, scanning for and closing the serial port of a USB instrument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_serial_line.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "link_fixtures.h"
#include "platform/serial_port.h"

namespace {

using fakeline::AnswerEvery;
using fakeline::FakeDevice;
using linktest::AnswerEach;
using linktest::kAck;
using linktest::PortDir;
using linktest::PtyInstrument;

// These tests pin down what CInstrumentLink::OpenPort returns and leaves behind. A positive number
// opens that port without needing an answer from the instrument, 0 scans for one that acknowledges
// a probe, and a named port that fails gives 1000 and one message box, while a scan that finds
// nothing gives 0 and no box. The OpenPort fixture publishes pseudo-terminals through a port
// directory; OpenPortScan uses fake ports on a virtual clock, so probe timing can be checked
// exactly. Both record message boxes and reset the link's globals first, because g_bPortOpen is
// shared by all links.
class OpenPort : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    PortDir m_dir;
    linktest::RecordingUi m_ui;
};

TEST_F(OpenPort, NewLinkStartsWithTheDefaultsAndNoPort) {
    // Set after SetUp has cleared it, so the check below proves that the constructor itself resets
    // the flag.
    g_bPortOpen = true;
    CInstrumentLink link{LinkSettings{}};
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_pListenerThread, nullptr);
    EXPECT_EQ(link.m_nNetPort.load(), 50111);
    EXPECT_EQ(link.m_bWifiEnabled, 0);
    EXPECT_EQ(link.m_bInternet, 0);
    EXPECT_EQ(link.m_bNetwork, 0);
    EXPECT_FALSE(link.m_bHold);
    EXPECT_EQ(link.m_nConnections.load(), 0);
    for (const ConnectionSlot& slot : link.m_slots) {
        // The OR is 0 only if all three flags are 0.
        EXPECT_EQ(slot.bInUse.load() | slot.bWritable.load() | slot.bDataReceived.load(), 0);
    }
}

TEST_F(OpenPort, NamedPortOpensWithTheLineTimeouts) {
    PtyInstrument instrument;
    m_dir.Add("com12", instrument.SlavePath());  // the name's letter case does not matter
    CInstrumentLink link{LinkSettings{}};
    ASSERT_EQ(link.OpenPort(12), 12);
    EXPECT_TRUE(g_bPortOpen);
    ASSERT_NE(link.m_hPort, nullptr);
    const quorvel::SerialTimeouts& t = link.m_hPort->Timeouts();
    EXPECT_EQ((std::vector<std::uint32_t>{t.readInterval, t.readMultiplier, t.readConstant,
                                          t.writeMultiplier, t.writeConstant}),
              (std::vector<std::uint32_t>{10, 10, 10, 10, 10}));
    EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(OpenPort, PortThatCannotBeOpenedShowsTheMessageAndLeavesTheOpenPortAlone) {
    PtyInstrument current;
    // Would acknowledge a probe, so the empty record at the end shows that LPT1 was never written
    // to.
    PtyInstrument other(AnswerEach("e", kAck));
    m_dir.Add("COM5", current.SlavePath());
    m_dir.Add("LPT1", other.SlavePath());  // no COM port, whatever number is asked for
    // The entry exists but its target does not, so the name is found and the open fails.
    m_dir.Add("COM7", (m_dir.Path() / "unplugged").string());
    CInstrumentLink link{LinkSettings{}};
    ASSERT_EQ(link.OpenPort(5), 5);
    // Kept to show that a failed open neither closes nor replaces the current line.
    quorvel::SerialLine* const open = link.m_hPort.get();

    // No entry at all, an entry with a missing device, and a negative number, which must not start
    // a scan.
    for (int n : {12, 7, -1}) {
        m_ui.boxes.clear();
        EXPECT_EQ(link.OpenPort(n), 1000) << n;
        ASSERT_EQ(m_ui.boxes.size(), 1u) << n;
        EXPECT_EQ(m_ui.boxes[0].text, "Port no longer available");
        EXPECT_EQ(m_ui.boxes[0].caption, quorvel::kAppCaption);
        EXPECT_EQ(m_ui.boxes[0].style, quorvel::MB_OK);
        EXPECT_TRUE(g_bPortOpen) << n;
        EXPECT_EQ(link.m_hPort.get(), open) << n;
    }
    EXPECT_EQ(other.Received(), "");
}

// The scan in virtual time: three probes a port, each given 10 ms for its acknowledge.
class OpenPortScan : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    fakeline::FakePorts m_ports;
    linktest::RecordingUi m_ui;
    // Declared last, so it is destroyed while the fake ports and the window side still exist.
    CInstrumentLink m_link{LinkSettings{}};
};

TEST_F(OpenPortScan, TakesTheFirstPortWhoseInstrumentAcknowledgesAProbe) {
    FakeDevice& silent = m_ports.Add("COM2");
    // A wrong answer does not shorten the wait: this port costs its full 30 ms, like the silent
    // one.
    FakeDevice& wrongAnswer = m_ports.Add("COM3", AnswerEvery("?"));
    FakeDevice& answering = m_ports.Add("COM4", AnswerEvery(kAck, 4));
    FakeDevice& laterAnswering = m_ports.Add("COM6", AnswerEvery(kAck));

    EXPECT_EQ(m_link.OpenPort(0), 4);
    EXPECT_TRUE(g_bPortOpen);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_EQ(silent.CountOnly("e"), 3);
    EXPECT_EQ(wrongAnswer.CountOnly("e"), 3);
    EXPECT_EQ(answering.CountOnly("e"), 1);
    EXPECT_EQ(laterAnswering.Opens(), 0);
    EXPECT_FALSE(silent.IsOpenNow() || wrongAnswer.IsOpenNow());
    // COM2 and COM3 use up 30 ms each and COM4 answers after 4 ms: 64 ms in all.
    EXPECT_EQ(m_ports.Clock().ElapsedMs(), 3 * 10 + 3 * 10 + 4);

    // The scanned port is the one the link now talks to.
    EXPECT_EQ(m_link.SendCommand("&\r", 0), 1);
    EXPECT_EQ(answering.Received(), "e&\r");
}

TEST_F(OpenPortScan, ProbesUntilTheAcknowledgeComesWithinItsTenMilliseconds) {
    struct Case {
        std::int64_t ackAfterMs;
        int found;
        // Probes go out at 0, 10 and 20 ms, and a late answer to one counts for the next. An
        // acknowledge at 10 ms misses the first window and ends the second; one at 25 ms falls in
        // the third; one at 30 ms comes as the last window closes.
        int probes;
    } cases[] = {{9, 5, 1}, {10, 5, 2}, {15, 5, 2}, {25, 5, 3}, {30, 0, 3}};
    for (const Case& c : cases) {
        // New ports and a new link for each case, so no count or late acknowledge carries over.
        fakeline::FakePorts ports;
        FakeDevice& device = ports.Add("COM5", AnswerEvery(kAck, c.ackAfterMs));
        CInstrumentLink link{LinkSettings{}};
        EXPECT_EQ(link.OpenPort(0), c.found) << c.ackAfterMs;
        EXPECT_EQ(device.CountOnly("e"), c.probes) << c.ackAfterMs;
    }
}

TEST_F(OpenPortScan, SkipsPortsThatCannotBeOpenedOrAreNoComOneToNine) {
    FakeDevice& held = m_ports.Add("COM1", AnswerEvery(kAck));
    held.FailOpens(quorvel::OpenFailure::kBusy);
    m_ports.AddDangling("COM2");
    FakeDevice& com10 = m_ports.Add("COM10", AnswerEvery(kAck));
    FakeDevice& lpt1 = m_ports.Add("LPT1", AnswerEvery(kAck));
    EXPECT_EQ(m_link.OpenPort(0), 0);
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(m_link.m_hPort, nullptr);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_EQ(held.Received() + com10.Received() + lpt1.Received(), "");
    // COM1 is not counted here, since only its opening fails; the other two must not even be
    // tried.
    EXPECT_EQ(com10.Opens() + lpt1.Opens(), 0);

    // The same link scans again and finds the new port, so an earlier empty scan does not stick.
    FakeDevice& free = m_ports.Add("COM3", AnswerEvery(kAck));
    EXPECT_EQ(m_link.OpenPort(0), 3);
    EXPECT_EQ(free.Received(), "e");
}

// On a real port: a silent instrument hears its three probes and nothing else.
TEST_F(OpenPort, ScanProbesARealPortThreeTimes) {
    PtyInstrument silent;
    m_dir.Add("COM2", silent.SlavePath());
    CInstrumentLink link{LinkSettings{}};
    EXPECT_EQ(link.OpenPort(0), 0);
    EXPECT_FALSE(g_bPortOpen);
    // The recorder runs on its own thread, so the bytes may arrive after OpenPort has returned.
    EXPECT_EQ(silent.WaitReceived(3), "eee");
}

TEST_F(OpenPort, PortHeldByAnotherProgramSaysSoBelowTheMessage) {
    PtyInstrument held(AnswerEach("e", kAck));
    const std::string entry = m_dir.Add("COM3", held.SlavePath());
    // Stays open during the call below, which is what makes the port busy.
    quorvel::SerialPort otherProgram;
    ASSERT_TRUE(otherProgram.Open(entry));
    CInstrumentLink link{LinkSettings{}};
    EXPECT_EQ(link.OpenPort(3), 1000);
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_EQ(m_ui.boxes[0].text,
              "Port no longer available\n" + entry + " is in use by another program.");
}

TEST_F(OpenPort, CloseReleasesThePortAndIsHarmlessWhenClosed) {
    PtyInstrument instrument;
    const std::string entry = m_dir.Add("COM3", instrument.SlavePath());
    {
        CInstrumentLink link{LinkSettings{}};
        // Closing before any open also reports 1.
        EXPECT_EQ(link.ClosePort(), 1);
        EXPECT_FALSE(g_bPortOpen);

        ASSERT_EQ(link.OpenPort(3), 3);
        EXPECT_EQ(link.ClosePort(), 1);
        EXPECT_FALSE(g_bPortOpen);
        EXPECT_EQ(link.m_hPort, nullptr);
        EXPECT_EQ(link.ClosePort(), 1);

        quorvel::SerialPort other;
        EXPECT_TRUE(other.Open(entry));  // no longer held
        // Must come before the reopening below, as a port held elsewhere would give 1000.
        other.Close();
        // Left open on purpose, so that the destructor has a port to close.
        ASSERT_EQ(link.OpenPort(3), 3);
    }
    // The destructor closes the port as ClosePort does.
    EXPECT_FALSE(g_bPortOpen);
    quorvel::SerialPort other;
    // Succeeds only if the destructor released the device as well as clearing the flag.
    EXPECT_TRUE(other.Open(entry));
}

}  // namespace
