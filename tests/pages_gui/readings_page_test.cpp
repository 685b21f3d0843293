// The Readings page against kestiv-sim's USB instrument: what a poll answers, what reaches the
// edits, the slider's mode writes, Reset, and the network events it hands to the main window.
#include <QTest>

#include <array>
#include <string>
#include <vector>

#include "pages_fixture.h"
#include "platform/clock.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

using ui::IDT_POLL;

const std::string kPoll = cmd::ReadingsPoll();
// On the USB line an acknowledge is followed by CR, unlike the bare one the network test expects
// over TCP.
const std::string kAck = cmd::Ack() + "\r";
const std::string kNak = cmd::Nak() + "\r";

std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

class ReadingsPage : public PagesTest {
protected:
    // The five edits: rate, analogue, max., min., total.
    std::array<std::string, 5> Edits() {
        // The order is that of the expected arrays, not of the frame codes: code 12 is the minimum
        // and 13 the maximum, so those two swap places.
        return {Text(readings, res::IDC_RATE), Text(readings, res::IDC_ANALOGUE),
                Text(readings, res::IDC_MAX), Text(readings, res::IDC_MIN),
                Text(readings, res::IDC_TOTAL)};
    }
    // Undoes the fault and the fixed frames of the case before, so that cases do not depend on
    // their order.
    void Live() {
        Sim().Ok("fault COM5 clear");
        Sim().Ok("frames COM5 live");
    }
    bool SliderHasFocus() { return readings.m_sliderSensitivity.HasFocus(); }
    // Empties the page's strings as well as the edits. Clearing the edits alone would not do,
    // since a poll that brings an unchanged value leaves its edit as it is.
    void ClearReadings() {
        for (std::string* text : {&readings.m_strRate, &readings.m_strAnalogue, &readings.m_strMax,
                                  &readings.m_strMin, &readings.m_strTotal}) {
            text->clear();
        }
        readings.UpdateData(false);
    }
    void ClickReset() { readings.GetDlgItem<ui::Button>(res::IDC_RESET)->Click(); }
    // Call ClearRx at some point before the action under test, or a poll received earlier
    // satisfies this at once.
    bool PollsAgain() {
        return PumpUntil([&] { return Rx().find(kPoll) != std::string::npos; }, 2000);
    }
};

TEST_F(ReadingsPage, EachPollAnswersTheFramesItAcceptsAndShowsTheirTexts) {
    const std::string ignoredFrame = cmd::EncodeReading(0x15, "x");
    struct Case {
        const char* name;
        std::vector<std::string> setup;
        std::string answers;  // what the page sends after the poll command
        std::array<std::string, 5> edits;
    };
    // Answers are counted per accepted frame: codes 10, 11, 12, 13 and 17 give five acknowledges,
    // while 17 in first place gives one and ends the poll. The ignored case builds its five frames
    // from one scripted frame and four more sent as garbage. Silence or a bad code after an
    // accepted frame adds one NAK, but as the first thing received it gets no answer.
    const Case cases[] = {
        {"five frames, min. and max. in their own edits",
         {"frames COM5 10:12.5 11:4.21 12:1.00 13:20.0 17:345"},
         Times(kAck, 5),
         {"12.5", "4.21 mA", "20.0", "1.00", "345"}},
        {"the total first ends the poll", {"frames COM5 17:999"}, kAck, {"", "", "", "", "999"}},
        {"five frames of an ignored code get no answer at all",
         {"frames COM5 15:x", "fault COM5 garbage " + Hex(Times(ignoredFrame, 4))},
         "",
         {"", "", "", "", ""}},
        {"a frame, then silence", {"frames COM5 10:5.5"}, kAck + kNak, {"5.5", "", "", "", ""}},
        {"nothing at all", {"fault COM5 silence on"}, "", {"", "", "", "", ""}},
        {"a code above 0x17 first", {"frames COM5 18:1"}, "", {"", "", "", "", ""}},
        {"a code above 0x7F after a rate",
         {"frames COM5 10:7 9c:1"},
         kAck + kNak,
         {"7", "", "", "", ""}},
    };

    Select(kReadings);
    // Showing the page starts its timer, so it is stopped after Select; a timed poll would add
    // bytes to the exact comparison below.
    StopReadingsTimer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Live();
        for (const std::string& line : c.setup) {
            Sim().Ok(line);
        }
        ClearReadings();
        ClearRx();
        PollOnce();
        // The expected length sets how long to wait, and the grace time after it lets a surplus
        // answer show up as a mismatch.
        EXPECT_EQ(Hex(RxSettled(kPoll.size() + c.answers.size())), Hex(kPoll + c.answers));
        EXPECT_EQ(Edits(), c.edits);
    }
}

TEST_F(ReadingsPage, AnalogueReadingCarriesTheUnitOfTheOutputOption) {
    Select(kReadings);
    StopReadingsTimer();
    for (int output = 0; output <= 5; ++output) {
        SCOPED_TRACE(output);
        Sim().Ok("set COM5 mode " + std::to_string(output) + " 1 32");
        // The set command changes only the simulator. This load makes the utility read the mode,
        // and with it the output option that picks the unit: 0 to 3 give V, 4 and 5 give mA.
        mode.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD);
        Sim().Ok("frames COM5 11:4.21");
        // Without this, the text of the previous round could pass for the result of this one.
        ClearReadings();
        PollOnce();
        EXPECT_EQ(Text(readings, res::IDC_ANALOGUE), output >= 4 ? "4.21 mA" : "4.21 V");
    }
}

TEST_F(ReadingsPage, UnchangedReadingsLeaveTheEditsAlone) {
    Select(kReadings);
    StopReadingsTimer();
    Sim().Ok("frames COM5 10:1 11:2 12:3 13:4 17:5");
    PollOnce();
    // An operator's mark in an edit survives a poll that brings the same value again.
    Type(readings, res::IDC_TOTAL, "marked");
    PollOnce();
    EXPECT_EQ(Text(readings, res::IDC_TOTAL), "marked");
    // Only the total differs from the last poll, 6 after 5, so this time the mark has to give way.
    Sim().Ok("frames COM5 10:1 11:2 12:3 13:4 17:6");
    PollOnce();
    EXPECT_EQ(Text(readings, res::IDC_TOTAL), "6");
}

TEST_F(ReadingsPage, PollsRunOnTheTimerWhileShownAndStopWhenHidden) {
    // Stopped and cleared first, so that the bytes checked below begin with the page being shown
    // anew.
    StopReadingsTimer();
    ClearRx();
    Select(kReadings);
    // The mode is read first, then polls follow one another.
    ASSERT_TRUE(
        PumpUntil([&] { return Rx().find(kPoll + Times(kAck, 5) + kPoll) != std::string::npos; }));
    // A search backwards from position 0 can match only there, which makes this a test for the
    // first bytes received.
    EXPECT_EQ(Rx().rfind(cmd::ModeQuery(), 0), 0u) << Hex(Rx());
    Select(kNone);
    ClearRx();
    // PumpUntil serves as a delay that keeps handling events, so a timer left running would get to
    // fire. The 600 ms end the wait; the limit of 1000 is just a backstop.
    const std::int64_t until = quorvel::NowMs() + 600;
    PumpUntil([&] { return quorvel::NowMs() >= until; }, 1000);
    EXPECT_EQ(Hex(Rx()), "");
}

TEST_F(ReadingsPage, WithItsInstrumentGoneThePageNeverPollsAgain) {
    Sim().Ok("unplug COM5");
    ASSERT_TRUE(PumpUntil([&] { return main.m_tabHost.m_nCurPage == CMyTabControl::kConnection; }));
    ASSERT_FALSE(g_bPortOpen);
    // KillTimer returns whether a timer was running, which is how these tests ask if the page
    // polls.
    EXPECT_FALSE(readings.KillTimer(IDT_POLL)) << "hidden after its port closed, yet polling";

    // Shown again with no instrument: no timer starts.
    Select(kReadings);
    EXPECT_FALSE(readings.KillTimer(IDT_POLL));

    // The instrument back while the Connection page is shown: its arrival connects it and
    // shows this page, which polls again.
    Select(kNone);
    Sim().Ok("plug COM5");
    ASSERT_TRUE(PumpUntil([&] { return g_bPortOpen; }, 10000));
    ClearRx();
    EXPECT_TRUE(PumpUntil([&] { return Rx().find(kPoll) != std::string::npos; }));
}

TEST_F(ReadingsPage, ArrowKeysWriteOneModePerNewSliderPosition) {
    // The slider runs against the sensitivity: position is 63 minus the value, so 43 shows as 20.
    // The mode is set before Select because the page reads it when shown.
    Sim().Ok("set COM5 mode 5 1 43");
    Select(kReadings);
    ASSERT_EQ(readings.m_sliderSensitivity.GetPos(), 20);
    ASSERT_EQ(readings.m_nSliderPos, 20);
    QWidget* slider = readings.m_sliderSensitivity.GetSafeHwnd();

    ClearRx();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(slider, Qt::Key_Down);
    }
    // Waits for the last of the three writes, after which the earlier two are already in the
    // received bytes. Positions 21, 22 and 23 stand for 42, 41 and 40.
    ASSERT_TRUE(Sim().WaitContains(kUsb, cmd::ModeWrite(5, 1, 40), 2000));
    EXPECT_EQ(ModeWrites(Rx()),
              (std::vector<std::string>{cmd::ModeWrite(5, 1, 42), cmd::ModeWrite(5, 1, 41),
                                        cmd::ModeWrite(5, 1, 40)}));
    EXPECT_EQ(readings.m_nSliderPos, 23);

    // At the top end a further key moves nothing and writes nothing.
    ClearRx();
    // Home goes to position 0, which is written as 63; the Up that follows has nowhere to go.
    QTest::keyClick(slider, Qt::Key_Home);
    QTest::keyClick(slider, Qt::Key_Up);
    ASSERT_TRUE(Sim().WaitContains(kUsb, cmd::ModeWrite(5, 1, 63), 2000));
    // A count of 0 leaves mainly the grace time, in which a second, unwanted write would appear.
    EXPECT_EQ(ModeWrites(RxSettled(0)), std::vector<std::string>{cmd::ModeWrite(5, 1, 63)});
    EXPECT_EQ(Sim().State(kUsb)["mode"], "5,1,63");
}

TEST_F(ReadingsPage, MovingBackToWhereTheOperatorLastLeftItIsWrittenAfterALoad) {
    Sim().Ok("set COM5 mode 5 1 43");
    Select(kReadings);
    QWidget* slider = readings.m_sliderSensitivity.GetSafeHwnd();
    QTest::keyClick(slider, Qt::Key_Down);  // 20 -> 21
    ASSERT_TRUE(Sim().WaitContains(kUsb, cmd::ModeWrite(5, 1, 42), 2000));

    // The instrument is set back elsewhere and read again: the slider shows 20 once more.
    Sim().Ok("set COM5 mode 5 1 43");
    mode.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD);
    ASSERT_EQ(readings.m_sliderSensitivity.GetPos(), 20);
    ClearRx();
    // Position 21 equals the one the operator chose last, but the load has put the slider at 20
    // since, so this is a real change and must be sent.
    QTest::keyClick(slider, Qt::Key_Down);  // 20 -> 21 again
    EXPECT_TRUE(Sim().WaitContains(kUsb, cmd::ModeWrite(5, 1, 42), 2000)) << Hex(Rx());
    EXPECT_EQ(Sim().State(kUsb)["mode"], "5,1,42");
}

TEST_F(ReadingsPage, TheReadingEditsHandTheFocusBackToTheSlider) {
    Select(kReadings);
    ASSERT_TRUE(SliderHasFocus());
    for (const int id :
         {res::IDC_RATE, res::IDC_ANALOGUE, res::IDC_MAX, res::IDC_MIN, res::IDC_TOTAL}) {
        SCOPED_TRACE(id);
        // A real click moves the focus into the edit, and the page has to pass it on before the
        // check.
        QTest::mouseClick(readings.GetDlgItem(id)->GetSafeHwnd(), Qt::LeftButton);
        EXPECT_TRUE(SliderHasFocus());
    }
    // Tab passes the readings by: it leaves the slider for Reset.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), readings.GetDlgItem(res::IDC_RESET)->GetSafeHwnd());
}

TEST_F(ReadingsPage, ConfirmedResetClearsTheStatisticsAndPollingGoesOn) {
    Sim().Ok("set COM5 total 500");
    Select(kReadings);
    StopReadingsTimer();  // the reset starts after what was queued before it
    ClearRx();
    ClickReset();
    ASSERT_EQ(boxes.Count(), 1u);
    const auto box = boxes.Records()[0];
    EXPECT_EQ(box.text, res::LoadString(res::IDS_RESET_QUESTION));
    EXPECT_EQ(box.caption, "Reset");
    EXPECT_EQ(box.style, ui::MB_ICONQUESTION | ui::MB_YESNO);
    ASSERT_TRUE(Sim().WaitReceived(kUsb, 2, 2000));
    // Only the first two bytes are compared, as polling may already have added more behind the
    // reset.
    EXPECT_EQ(Hex(Rx().substr(0, 2)), Hex(cmd::StatisticsReset()));
    EXPECT_EQ(Sim().State(kUsb)["total"], "0");
    EXPECT_TRUE(PollsAgain());
    EXPECT_TRUE(SliderHasFocus());
}

TEST_F(ReadingsPage, DeclinedResetSendsNothingAndPollingResumesAtOnce) {
    Select(kReadings);
    StopReadingsTimer();
    // Queued ahead of the click, because the question is asked and answered while Click runs.
    boxes.QueueAnswer(ui::IDNO);
    ClearRx();
    ClickReset();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(PollsAgain());
    EXPECT_EQ(Rx().find(static_cast<char>(cmd::kStatisticsReset)), std::string::npos);
}

TEST_F(ReadingsPage, UnacknowledgedResetIsTriedFiveTimesThenTheOperatorIsTold) {
    Select(kReadings);
    Sim().Ok("fault COM5 noack on");
    StopReadingsTimer();
    ClearRx();
    ClickReset();
    // The first box is the question, the second the report of the failure.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_NE(boxes.Records()[1].text.find("did not accept the reset"), std::string::npos);
    ASSERT_TRUE(PollsAgain());
    const std::string fiveResets = Times(cmd::StatisticsReset(), 5);
    // One byte beyond the five resets is compared: it must be the start of a poll, so a sixth
    // attempt would fail here.
    EXPECT_EQ(Hex(Rx().substr(0, fiveResets.size() + 1)), Hex(fiveResets + kPoll.substr(0, 1)));
}

TEST_F(ReadingsPage, NetworkEventsReachTheMainWindowAfterTheTick) {
    // A timer tick could use up the flags set by hand below before PollOnce gets to them.
    StopReadingsTimer();
    using ui::DBT_DEVICEARRIVAL;
    using ui::DBT_DEVICEREMOVECOMPLETE;

    // Stands in for the network side, which a USB instrument does not exercise; the poll must
    // report the flag once and clear it.
    g_bPeerConnected = true;
    ClearRx();
    PollOnce();
    EXPECT_EQ(main.m_events, std::vector<ui::WPARAM>{DBT_DEVICEARRIVAL});
    // Only the beginning is compared, since handling the arrival may send more after the poll.
    EXPECT_EQ(RxSettled(kPoll.size()).substr(0, kPoll.size()), kPoll) << "the poll itself ran";
    EXPECT_FALSE(g_bPeerConnected);

    // A failed network operation skips the exchange of that tick; both events on one tick
    // reach the main window loss first.
    main.m_events.clear();
    // Set before the error flag is raised, so the loss names no slot left over from elsewhere.
    g_nFailedSlot = -1;
    g_bLinkError = true;
    g_bPeerConnected = true;
    ClearRx();
    PollOnce();
    EXPECT_EQ(main.m_events,
              (std::vector<ui::WPARAM>{DBT_DEVICEREMOVECOMPLETE, DBT_DEVICEARRIVAL}));
    EXPECT_EQ(RxSettled(0).find(kPoll), std::string::npos) << "only the rebuild's questions";
    EXPECT_FALSE(g_bLinkError);
    EXPECT_FALSE(g_bPeerConnected);
}

}  // namespace
}  // namespace pagestest
