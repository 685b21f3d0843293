// SPDX-License-Identifier: GPL-3.0-or-later
// The Live view in the utility's main window against kestiv-sim's COM5: the recording holds the
// simulator's values in order and every instrument event, the alarm lines follow the factors,
// and the readings keep coming while the Factors page loads and saves, whose bytes stay as they
// are. Set LIVE_GRAB_DIR to keep pictures of the view.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/journal.h"
#include "connection/connection_page.h"
#include "csv_reader.h"
#include "frames.h"
#include "link/discovery.h"
#include "link/reading_freshness.h"
#include "live/live_controls.h"
#include "live/live_poller.h"
#include "live/live_view.h"
#include "live/replay_window.h"
#include "pages_fixture.h"
#include "readings/feed.h"
#include "readings/recorder.h"

namespace pagestest {
namespace {

using testsupport::Frames;

constexpr int kEventMs = 15000;

class LiveWindow : public PagesTest {
protected:
    void SetUp() override {
        PagesTest::SetUp();
        // What an earlier test's window read of SN1001 is not what this simulator holds.
        config::Journal::Get().Forget();
        Select(kReadings);  // which reads the mode again
    }
    live::LiveControls& Live() { return *main.Live(); }
    QString CsvPath() const { return QString::fromStdString(workDir / "live.csv"); }

    std::vector<QStringList> Rows() {
        QFile f(CsvPath());
        std::vector<QStringList> rows;
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_TRUE(test_support::ParseCsv(f.readAll(), &rows));
        }
        return rows;
    }
    std::vector<QStringList> RowsOf(const QString& kind) {
        std::vector<QStringList> rows;
        for (const QStringList& row : Rows()) {
            if (row.value(11) == kind) {
                rows.push_back(row);
            }
        }
        return rows;
    }
    bool LastPollRate(const QString& rate) {
        const std::vector<QStringList> polls = RowsOf(QStringLiteral("poll"));
        return !polls.empty() && polls.back().value(4) == rate;
    }
    static void Grab(QWidget* widget, const char* name) {
        if (const char* dir = std::getenv("LIVE_GRAB_DIR")) {
            widget->grab().save(QString::fromLocal8Bit(dir) + u'/' + QLatin1StringView(name));
        }
    }
};

TEST_F(LiveWindow, RecordedRowsHoldTheSimulatorsValuesInOrderOnEveryPage) {
    Live().Open();
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    QToolButton* indicator =
        main.GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("recording"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isVisible());

    using Values = std::array<const char*, 5>;  // rate, analogue, minimum, maximum, total
    const std::vector<Values> sent = {
        {"10.5", "1.25", "3.0", "11.0", "100"},   {"11.75", "1.50", "3.0", "11.75", "104"},
        {"9.125", "1.10", "3.0", "11.75", "109"}, {"-2.5", "0.00", "-2.5", "11.75", "111"},
        {"0", "0.00", "-2.5", "11.75", "111"},    {"1234.5", "5.00", "-2.5", "1234.5", "120"},
    };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The first half with the Readings page polling, the rest while the Mode page is shown.
        if (i == sent.size() / 2) {
            Select(kMode);
        }
        const Values& v = sent[i];
        Sim().Ok(std::string("frames COM5 10:") + v[0] + " 11:" + v[1] + " 12:" + v[2] +
                 " 13:" + v[3] + " 17:" + v[4]);
        ASSERT_TRUE(PumpUntil([&] { return LastPollRate(QLatin1StringView(v[0])); }, kEventMs))
            << "no poll row with rate " << v[0];
    }
    Grab(Live().View(), "live-view.png");
    Grab(main.GetSafeHwnd(), "main-recording.png");
    Live().StopRecording();
    EXPECT_FALSE(indicator->isVisible());

    // The poll rows from the first scripted value on, each run of one value taken once.
    std::vector<QStringList> polls;
    for (const QStringList& row : RowsOf(QStringLiteral("poll"))) {
        if (polls.empty() && row.value(4) != QLatin1StringView(sent[0][0])) {
            continue;  // the simulator's own values before the script
        }
        if (polls.empty() || polls.back().mid(4, 6) != row.mid(4, 6)) {
            polls.push_back(row);
        }
    }
    const QString unit = QString::fromLatin1(cmd::AnalogueUnit(g_nOutputOption)).trimmed();
    ASSERT_EQ(polls.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const QStringList expected = {QStringLiteral("SN1001"),
                                      QStringLiteral("USB COM5"),
                                      QLatin1StringView(sent[i][0]),
                                      QLatin1StringView(sent[i][1]),
                                      unit,
                                      QLatin1StringView(sent[i][2]),
                                      QLatin1StringView(sent[i][3]),
                                      QLatin1StringView(sent[i][4])};
        QStringList got = polls[i].mid(1, 1) + polls[i].mid(3, 7);
        EXPECT_EQ(got, expected) << i;
    }
}

TEST_F(LiveWindow, EveryInstrumentEventIsRecordedOnceInTheOrderItHappened) {
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    const auto happened = [&](const char* kind, std::size_t count = 1) {
        return PumpUntil([&] { return RowsOf(QLatin1StringView(kind)).size() >= count; }, kEventMs);
    };

    readings.GetDlgItem<ui::Button>(res::IDC_RESET)->Click();  // the box is answered Yes
    ASSERT_TRUE(happened("reset"));

    // One step, away from the end the slider stands at.
    QTest::keyClick(
        readings.m_sliderSensitivity.GetSafeHwnd(),
        readings.m_sliderSensitivity.GetPos() == cmd::kMaxSensitivity ? Qt::Key_Up : Qt::Key_Down);
    ASSERT_TRUE(happened("sensitivity"));

    Select(kMode);
    const int output = mode.GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST);
    mode.CheckRadioButton(
        res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST,
        output == res::IDC_OUTPUT_FIRST ? res::IDC_OUTPUT_FIRST + 1 : res::IDC_OUTPUT_FIRST);
    Select(kFactors);  // leaving the Mode page writes the mode
    ASSERT_TRUE(happened("mode"));
    Type(factors, res::IDC_HIGH_ALARM, "91");
    Select(kReadings);  // leaving the Factors page writes all ten, one of them changed
    ASSERT_TRUE(happened("factor"));

    Sim().Ok("fault COM5 silence on");
    ASSERT_TRUE(happened("silence start"));
    Sim().Ok("fault COM5 silence off");
    ASSERT_TRUE(happened("silence end"));

    Sim().Ok("add usb COM6 SN6006");
    ASSERT_TRUE(PumpUntil([] { return g_instruments.size() == 2; }, kEventMs));
    PumpFor(300);
    ConnectInstrument(FindInstrumentBySerial("SN6006"));
    ASSERT_TRUE(happened("switch"));
    // The switch is the recording's last row (see ASwitchOfInstrumentEndsTheRecording...).
    EXPECT_FALSE(Live().TheRecorder().IsRecording());

    std::vector<std::string> kinds;
    for (const QStringList& row : Rows()) {
        if (row.value(11) != QStringLiteral("poll") && row.value(0) != QStringLiteral("time")) {
            kinds.push_back(row.value(11).toStdString());
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"reset", "sensitivity", "mode", "factor",
                                               "silence start", "silence end", "switch"}));
    const std::vector<QStringList> factor = RowsOf(QStringLiteral("factor"));
    ASSERT_EQ(factor.size(), 1u);
    EXPECT_EQ(factor[0].mid(12), (QStringList{"High Alarm", factor[0].value(13), "91"}));
    EXPECT_NE(factor[0].value(13), QStringLiteral("91"));
    const std::vector<QStringList> change = RowsOf(QStringLiteral("switch"));
    EXPECT_EQ(change[0].value(1), QStringLiteral("SN1001"));
    EXPECT_TRUE(change[0].value(13).contains(QStringLiteral("SN1001")));
    EXPECT_TRUE(change[0].value(14).contains(QStringLiteral("SN6006")));
}

// A recording made across a reset, a factor change and an unplug opens again from the Live view
// with every event where it happened: listed, and marked at its row's time.
TEST_F(LiveWindow, ARecordingOpensAgainWithEveryEventWhereItHappened) {
    Live().Open();
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    const auto happened = [&](const char* kind) {
        return PumpUntil([&] { return !RowsOf(QLatin1StringView(kind)).empty(); }, kEventMs);
    };
    ASSERT_TRUE(PumpUntil([&] { return RowsOf(QStringLiteral("poll")).size() >= 4; }, kEventMs));
    readings.GetDlgItem<ui::Button>(res::IDC_RESET)->Click();  // the box is answered Yes
    ASSERT_TRUE(happened("reset"));
    Select(kFactors);
    Type(factors, res::IDC_HIGH_ALARM, "91");
    Select(kReadings);
    ASSERT_TRUE(happened("factor"));
    ASSERT_TRUE(PumpUntil([&] { return RowsOf(QStringLiteral("poll")).size() >= 12; }, kEventMs));
    Sim().Ok("unplug COM5");
    ASSERT_TRUE(happened("disconnect"));
    Sim().Ok("plug COM5");
    ASSERT_TRUE(happened("connect"));
    const std::size_t polls = RowsOf(QStringLiteral("poll")).size();
    ASSERT_TRUE(
        PumpUntil([&] { return RowsOf(QStringLiteral("poll")).size() >= polls + 4; }, kEventMs));
    Live().StopRecording();

    live::ReplayWindow* replay = Live().OpenRecording(CsvPath());
    QSignalSpy loaded(replay, &live::ReplayWindow::loaded);
    ASSERT_TRUE(loaded.wait(kEventMs));
    ASSERT_TRUE(loaded.front().front().toBool()) << replay->StatusText().toStdString();
    EXPECT_TRUE(replay->windowTitle().contains(QStringLiteral("SN1001")));
    // Each event row of the file is in the list and has its marker, at the row's time.
    std::vector<std::pair<std::int64_t, QString>> rows;
    for (const QStringList& row : Rows()) {
        if (row.value(11) != QStringLiteral("poll") && row.value(0) != QStringLiteral("time")) {
            rows.emplace_back(live::ParseUtcMs(row.value(0).toStdString()).value_or(0),
                              row.value(11));
        }
    }
    ASSERT_GE(rows.size(), 4u);  // reset, factor, disconnect, connect
    const auto markers = replay->Markers();
    ASSERT_EQ(markers.size(), rows.size() + 2);  // and where the recording starts and ends
    QListWidget* list = replay->EventList();
    ASSERT_EQ(list->count(), static_cast<int>(rows.size() + 2));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(markers[i + 1].first, rows[i].first) << rows[i].second.toStdString();
        EXPECT_EQ(list->item(static_cast<int>(i + 1))->data(Qt::UserRole).toLongLong(),
                  rows[i].first);
    }
    const auto text = [&](const char* kind) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].second == QLatin1StringView(kind)) {
                return markers[i + 1].second;
            }
        }
        return QString();
    };
    EXPECT_TRUE(text("reset").endsWith(live::ReplayWindow::tr("Statistics reset")));
    EXPECT_TRUE(text("factor").contains(QStringLiteral("High Alarm")));
    EXPECT_TRUE(text("factor").endsWith(QStringLiteral("→ 91")));
    EXPECT_TRUE(text("disconnect").endsWith(live::ReplayWindow::tr("Disconnected")));
    // The unplug is a gap in the line.
    EXPECT_GE(replay->RatePieces().size(), 2u);
    // The High Alarm line steps to 91 at the factor's row.
    const auto high = replay->AlarmLines(cmd::Factor::HighAlarm);
    ASSERT_FALSE(high.empty());
    EXPECT_EQ(high.back().back().y(), 91.0);
    replay->resize(1100, 560);
    replay->Fit();
    QApplication::processEvents();
    Grab(replay, "replay.png");
    replay->close();
}

// A recording belongs to one instrument. The current one falls silent and the window takes
// another: the recording ends with its events written (no "silence end": no answer came) and
// its file closed, the operator is told, and the Live view keeps the old trace, marks the
// switch and draws the new instrument's. A recording of that one, whose cable is pulled, ends
// when the window goes back to the first.
TEST_F(LiveWindow, ASwitchOfInstrumentEndsTheRecordingAndStartsANewTrace) {
    Live().Open();
    live::LiveView* view = Live().View();
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    ASSERT_TRUE(PumpUntil([&] { return RowsOf(QStringLiteral("poll")).size() >= 4; }, kEventMs));
    Sim().Ok("add usb COM6 SN6006");
    ASSERT_TRUE(PumpUntil([] { return g_instruments.size() == 2; }, kEventMs));
    PumpFor(300);
    Sim().Ok("fault COM5 silence on");
    ASSERT_TRUE(PumpUntil([] { return live::Feed::Get().Silent(); }, kEventMs));
    ConnectInstrument(FindInstrumentBySerial("SN6006"));
    EXPECT_FALSE(Live().TheRecorder().IsRecording());

    const std::vector<QStringList> rows = Rows();
    ASSERT_GE(rows.size(), 6u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value(1), QStringLiteral("SN1001"))
            << i << " " << rows[i].value(11).toStdString();
        EXPECT_NE(rows[i].value(11), QStringLiteral("silence end"));
    }
    EXPECT_EQ(rows.back().value(11), QStringLiteral("switch"));
    EXPECT_EQ(rows[rows.size() - 2].value(11), QStringLiteral("silence start"));

    // Told: the notice, the record button and the line under it.
    auto* notice = main.GetSafeHwnd()->findChild<QMessageBox*>(QStringLiteral("recordingSwitched"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("SN1001")));
    EXPECT_TRUE(notice->text().contains(QStringLiteral("SN6006")));
    EXPECT_TRUE(notice->text().contains(CsvPath()));
    auto* record = view->findChild<QPushButton*>(QStringLiteral("record"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text(), QStringLiteral("&Record..."));
    EXPECT_TRUE(view->RecordingText().contains(QStringLiteral("SN6006")))
        << view->RecordingText().toStdString();

    // The new trace: the old one's pieces stay, the switch is marked.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto pieces = view->RatePieces();
            return !pieces.empty() && pieces.back().current && pieces.back().points.size() >= 4;
        },
        kEventMs));
    const auto pieces = view->RatePieces();
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(),
                            [](const live::LiveView::DrawnPiece& p) { return !p.current; }));
    const auto marks = view->SwitchMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].second.contains(QStringLiteral("SN6006")));
    EXPECT_LE(marks[0].first, pieces.back().points.front().x());
    Grab(view, "live-switch.png");
    Grab(main.GetSafeHwnd(), "main-switch.png");
    // Nothing more went into the closed file.
    EXPECT_EQ(Rows().size(), rows.size());
    notice->close();

    // The second instrument's recording: its cable pulled, the window goes back to the first.
    Sim().Ok("fault COM5 silence off");
    const QString second = QString::fromStdString(workDir / "second.csv");
    ASSERT_TRUE(Live().StartRecording(second));
    ASSERT_TRUE(PumpUntil([&] { return QFile(second).size() > 400; }, kEventMs));
    Sim().Ok("unplug COM6");
    ASSERT_TRUE(PumpUntil([&] { return !Live().TheRecorder().IsRecording(); }, kEventMs));
    ASSERT_TRUE(PumpUntil([] { return live::Feed::Get().Current().serial == "SN1001"; }, kEventMs));
    QFile f(second);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<QStringList> rows2;
    ASSERT_TRUE(test_support::ParseCsv(f.readAll(), &rows2));
    ASSERT_GE(rows2.size(), 3u);
    for (std::size_t i = 1; i < rows2.size(); ++i) {
        EXPECT_EQ(rows2[i].value(1), QStringLiteral("SN6006")) << i;
    }
    EXPECT_TRUE(rows2.back().value(11) == QStringLiteral("disconnect") ||
                rows2.back().value(11) == QStringLiteral("switch"))
        << rows2.back().value(11).toStdString();
}

TEST_F(LiveWindow, ASilenceIsOneWhicheverPageIsShownAndTheMainWindowTellsIt) {
    const pages::ReadingFreshness& freshness = pages::ReadingFreshness::Get();
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    Sim().Ok("fault COM5 silence on");
    ASSERT_TRUE(PumpUntil([] { return live::Feed::Get().Silent(); }, kEventMs));
    EXPECT_TRUE(freshness.IsStale());
    Select(kNone);  // the Connection page, which asks the instrument nothing
    PumpFor(1500);
    EXPECT_TRUE(live::Feed::Get().Silent());
    EXPECT_TRUE(freshness.IsStale());
    EXPECT_NE(main.m_strStatus.find("no answer since"), std::string::npos) << main.m_strStatus;
    Sim().Ok("fault COM5 silence off");
    ASSERT_TRUE(PumpUntil([] { return !live::Feed::Get().Silent(); }, kEventMs));
    EXPECT_FALSE(freshness.IsStale());
    Live().StopRecording();
    EXPECT_EQ(RowsOf(QStringLiteral("silence start")).size(), 1u);
    EXPECT_EQ(RowsOf(QStringLiteral("silence end")).size(), 1u);
    // Nothing polls behind the page now: no claim either way.
    EXPECT_FALSE(freshness.IsRunning());
}

TEST_F(LiveWindow, AlarmLinesAreReadWhenUnknownAndFollowTheFactorsPage) {
    Sim().Ok("set COM5 factor 2 12.5");
    Sim().Ok("set COM5 factor 3 87.5");
    Live().Open();
    live::LiveView* view = Live().View();
    ASSERT_TRUE(PumpUntil([&] { return view->LowAlarm() && view->HighAlarm(); }, kEventMs));
    EXPECT_EQ(*view->LowAlarm(), 12.5);
    EXPECT_EQ(*view->HighAlarm(), 87.5);
    const auto level = [&](cmd::Factor f) {
        const QList<QPointF> points = view->AlarmSeries(f)->points();
        return points.size() == 2 && points[0].y() == points[1].y() ? points[0].y() : -1.0;
    };
    EXPECT_EQ(level(cmd::Factor::LowAlarm), 12.5);
    EXPECT_EQ(level(cmd::Factor::HighAlarm), 87.5);

    Select(kFactors);
    Type(factors, res::IDC_HIGH_ALARM, "90");
    Type(factors, res::IDC_LOW_ALARM, "5");
    Select(kReadings);
    EXPECT_EQ(level(cmd::Factor::LowAlarm), 5.0);
    EXPECT_EQ(level(cmd::Factor::HighAlarm), 90.0);
    // A level changed behind the utility's back is what the next load of the page shows.
    Sim().Ok("set COM5 factor 3 70");
    Select(kFactors);
    Select(kReadings);
    EXPECT_EQ(level(cmd::Factor::HighAlarm), 70.0);
}

TEST_F(LiveWindow, ReadingsFlowWhileTheFactorsPageLoadsAndSavesItsOwnBytesUnchanged) {
    Live().Open();
    // The view's own read of the alarm levels comes first; then only what follows counts.
    ASSERT_TRUE(PumpUntil([&] { return Live().View()->HighAlarm().has_value(); }, kEventMs));
    ClearRx();
    Select(kFactors);
    const std::string poll = cmd::ReadingsPoll();
    const auto polls = [&] {
        std::size_t n = 0;
        for (const std::string& f : Frames(Rx())) {
            n += f == poll ? 1u : 0u;
        }
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return polls() >= 4; }, kEventMs))
        << "no readings while the Factors page is shown";
    Type(factors, res::IDC_HIGH_ALARM, "77");
    Select(kReadings);
    const std::vector<std::string> frames = Frames(RxSettled(0));

    // The factors' frames, and where they stand among all (polls, ACKs, the mode query of the
    // Readings page shown at the end).
    std::vector<std::string> own;
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(frames[i][0]);
        const bool factorWrite =
            std::any_of(cmd::AllFactors().begin(), cmd::AllFactors().end(),
                        [&](const cmd::FactorInfo& info) { return info.writeCode == code; });
        if (code == cmd::kFactorQuery || factorWrite) {
            own.push_back(frames[i]);
            at.push_back(i);
        }
    }
    std::vector<std::string> expected;
    for (int i = 0; i < cmd::kFactorCount; ++i) {
        expected.push_back(cmd::FactorQuery(i));
    }
    ASSERT_EQ(own.size(), 2u * cmd::kFactorCount);
    EXPECT_EQ(std::vector<std::string>(own.begin(), own.begin() + cmd::kFactorCount), expected);
    for (std::size_t i = 0; i < cmd::kWriteOrder.size(); ++i) {
        EXPECT_EQ(static_cast<std::uint8_t>(own[cmd::kFactorCount + i][0]),
                  cmd::Info(cmd::kWriteOrder[i]).writeCode)
            << i;
    }
    EXPECT_EQ(own[cmd::kFactorCount + 4], cmd::FactorWrite(cmd::Factor::HighAlarm, "77"));
    // Nothing came between the queries of the load, nor between the writes of the save.
    EXPECT_EQ(at[cmd::kFactorCount - 1] - at[0], static_cast<std::size_t>(cmd::kFactorCount - 1));
    EXPECT_EQ(at.back() - at[cmd::kFactorCount], static_cast<std::size_t>(cmd::kFactorCount - 1));
}

TEST_F(LiveWindow, TheViewOpensByItsButtonAndKeyAndPollsOnlyWhileOpenOrRecording) {
    QToolButton* button = main.GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("liveView"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_NE(Live().View(), nullptr);
    EXPECT_TRUE(Live().View()->isVisible());
    PumpUntil([&] { return Live().Poller().IsActive(); }, 2000);
    EXPECT_TRUE(Live().Poller().IsActive());
    Live().View()->close();
    ASSERT_TRUE(PumpUntil([&] { return !Live().Poller().IsActive(); }, 2000));
    main.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.GetSafeHwnd()));
    // Through the window system, as a key press comes.
    QTest::keyClick(main.GetSafeHwnd()->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(Live().View()->isVisible());
    Live().View()->close();
    // A recording keeps the readings coming with the view closed.
    ASSERT_TRUE(Live().StartRecording(CsvPath()));
    EXPECT_TRUE(Live().Poller().IsActive());
    // End stops it with the file whole.
    main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    EXPECT_FALSE(Live().TheRecorder().IsRecording());
    EXPECT_FALSE(Rows().empty());
}

}  // namespace
}  // namespace pagestest
