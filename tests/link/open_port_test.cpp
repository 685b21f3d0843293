// Opening, scanning for and closing the serial port of a USB instrument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "link/instrument_link.h"
#include "link_fixtures.h"
#include "platform/serial_port.h"

namespace {

using linktest::AnswerEach;
using linktest::kAck;
using linktest::PortDir;
using linktest::PtyInstrument;

class OpenPort : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    PortDir m_dir;
    linktest::RecordingUi m_ui;
};

TEST_F(OpenPort, NewLinkStartsWithTheDefaultsAndNoPort) {
    g_bPortOpen = true;
    CInstrumentLink link;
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
        EXPECT_EQ(slot.bInUse.load() | slot.bWritable.load() | slot.bDataReceived.load(), 0);
    }
}

TEST_F(OpenPort, NamedPortOpensWithTheLineTimeouts) {
    PtyInstrument instrument;
    m_dir.Add("com12", instrument.SlavePath());  // the name's letter case does not matter
    CInstrumentLink link;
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
    PtyInstrument other(AnswerEach("e", kAck));
    m_dir.Add("COM5", current.SlavePath());
    m_dir.Add("LPT1", other.SlavePath());  // no COM port, whatever number is asked for
    m_dir.Add("COM7", (m_dir.Path() / "unplugged").string());
    CInstrumentLink link;
    ASSERT_EQ(link.OpenPort(5), 5);
    quorvel::SerialLine* const open = link.m_hPort.get();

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

TEST_F(OpenPort, ScanTakesTheFirstPortWhoseInstrumentAnswersTheProbe) {
    PtyInstrument silent;
    PtyInstrument wrongAnswer(AnswerEach("e", "?"));
    PtyInstrument answering(AnswerEach("e", kAck));
    PtyInstrument laterAnswering(AnswerEach("e", kAck));
    m_dir.Add("COM2", silent.SlavePath());
    m_dir.Add("COM3", wrongAnswer.SlavePath());
    m_dir.Add("COM4", answering.SlavePath());
    m_dir.Add("COM6", laterAnswering.SlavePath());

    CInstrumentLink link;
    EXPECT_EQ(link.OpenPort(0), 4);
    EXPECT_TRUE(g_bPortOpen);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_EQ(silent.Received(), "eee");
    EXPECT_EQ(wrongAnswer.Received(), "eee");
    // It answers the first probe, unless the machine is too busy to let it answer in 10 ms.
    EXPECT_THAT(answering.Received(), ::testing::AnyOf("e", "ee", "eee"));
    EXPECT_EQ(laterAnswering.Received(), "");

    // The scanned port is the one the link now talks to.
    EXPECT_EQ(link.SendCommand("&\r", 0), 1);
    EXPECT_THAT(answering.WaitReceived(answering.Received().size() + 2),
                ::testing::EndsWith("e&\r"));
}

TEST_F(OpenPort, ScanLooksOnlyAtCom1ToCom9) {
    PtyInstrument com10(AnswerEach("e", kAck));
    PtyInstrument lpt1(AnswerEach("e", kAck));
    m_dir.Add("COM10", com10.SlavePath());
    m_dir.Add("LPT1", lpt1.SlavePath());
    m_dir.Add("COM1", (m_dir.Path() / "unplugged").string());
    CInstrumentLink link;
    EXPECT_EQ(link.OpenPort(0), 0);
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_EQ(com10.Received() + lpt1.Received(), "");
}

TEST_F(OpenPort, ScanSkipsAPortHeldByAnotherProgram) {
    PtyInstrument held(AnswerEach("e", kAck));
    PtyInstrument free(AnswerEach("e", kAck));
    const std::string heldEntry = m_dir.Add("COM1", held.SlavePath());
    m_dir.Add("COM2", free.SlavePath());
    quorvel::SerialPort otherProgram;
    ASSERT_TRUE(otherProgram.Open(heldEntry));
    CInstrumentLink link;
    EXPECT_EQ(link.OpenPort(0), 2);
    EXPECT_EQ(held.Received(), "");
}

TEST_F(OpenPort, PortHeldByAnotherProgramSaysSoBelowTheMessage) {
    PtyInstrument held(AnswerEach("e", kAck));
    const std::string entry = m_dir.Add("COM3", held.SlavePath());
    quorvel::SerialPort otherProgram;
    ASSERT_TRUE(otherProgram.Open(entry));
    CInstrumentLink link;
    EXPECT_EQ(link.OpenPort(3), 1000);
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_EQ(m_ui.boxes[0].text,
              "Port no longer available\n" + entry + " is in use by another program.");
}

TEST_F(OpenPort, CloseReleasesThePortAndIsHarmlessWhenClosed) {
    PtyInstrument instrument;
    const std::string entry = m_dir.Add("COM3", instrument.SlavePath());
    {
        CInstrumentLink link;
        EXPECT_EQ(link.ClosePort(), 1);
        EXPECT_FALSE(g_bPortOpen);

        ASSERT_EQ(link.OpenPort(3), 3);
        EXPECT_EQ(link.ClosePort(), 1);
        EXPECT_FALSE(g_bPortOpen);
        EXPECT_EQ(link.m_hPort, nullptr);
        EXPECT_EQ(link.ClosePort(), 1);

        quorvel::SerialPort other;
        EXPECT_TRUE(other.Open(entry));  // no longer held
        other.Close();
        ASSERT_EQ(link.OpenPort(3), 3);
    }
    // The destructor closes the port as ClosePort does.
    EXPECT_FALSE(g_bPortOpen);
    quorvel::SerialPort other;
    EXPECT_TRUE(other.Open(entry));
}

}  // namespace
