// SPDX-License-Identifier: GPL-3.0-or-later
// Configurations in the utility's main window against kestiv-sim's USB instrument: the
// Configuration button's menu, save, compare, load (only the differences, in the Factors page's
// order), the limits and a refusing instrument, damaged files, cloning, and the history that the
// pages and loads leave, with a restore from it.
#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/journal.h"
#include "config_ui/compare_dlg.h"
#include "config_ui/config_actions.h"
#include "config_ui/history_dlg.h"
#include "frames.h"
#include "pages_fixture.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

using testsupport::Frames;

using config::CompareDialog;
using config::HistoryDialog;
using config::HistoryEntry;

// The writes among them, in order; a repeat after a lost acknowledge counted once.
std::vector<std::string> Writes(const std::string& rx) {
    std::vector<std::string> writes;
    for (const std::string& f : Frames(rx)) {
        // Plain char may be signed, so a code of 0x80 or above would turn negative here and could
        // not equal a positive constant. The cast keeps the comparisons below on the byte's real
        // value.
        const auto code = static_cast<std::uint8_t>(f[0]);
        // Queries, polls and the two handshake bytes are dropped by code, and whatever is left
        // counts as a write. A frame of another kind therefore shows up too, which is why the End
        // test has to allow for the sign-off.
        if (code == cmd::kFactorQuery || code == cmd::kModeQuery || code == cmd::kReadingsPoll ||
            code == cmd::ACK || code == cmd::NAK) {
            continue;
        }
        // The comparison is with the last write kept, not the last frame, so a repeat is folded
        // even when an acknowledge or a poll lies between the two. A, B, A still gives three
        // entries, because only neighbours are folded.
        if (writes.empty() || writes.back() != f) {
            writes.push_back(f);
        }
    }
    return writes;
}

// Frames hold control bytes, so the tests compare them as hex text to make a failed expectation
// readable.
std::vector<std::string> Hexes(const std::vector<std::string>& frames) {
    std::vector<std::string> hex;
    for (const std::string& f : frames) {
        hex.push_back(Hex(f));
    }
    return hex;
}

// The labels of the rows a comparison marks as differing.
std::vector<std::string> Marked(const CompareDialog& d) {
    std::vector<std::string> labels;
    const QTableWidget* t = d.Table();
    for (int r = 0; r < t->rowCount(); ++r) {
        // An empty mark means that both sides agree. The rows are taken from top to bottom, so
        // comparing the result with a list also checks the table's order. Each row needs an item
        // in both columns, since item() gives null for a cell that was never set.
        if (!t->item(r, CompareDialog::kMarkColumn)->text().isEmpty()) {
            labels.push_back(t->item(r, CompareDialog::kValueColumn)->text().toStdString());
        }
    }
    return labels;
}

// Drives the Configuration menu without an operator: Run replaces the file dialog and takes over
// each dialog through static hooks, and the counters below tell it when an action is over and how
// many dialogs it opened. The tests then judge the result by three traces: the bytes the simulator
// received, the message boxes recorded and the journal's entries.
class ConfigWindow : public PagesTest {
protected:
    // kestiv-sim's instrument starts in mode 5 1 32 with the factors 1, 0, 10, 90, 0, 100, 1,
    // 0.25, 5, 2 (by query index).
    void SetUp() override {
        PagesTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // looked up here before the main window is used.
        ASSERT_FALSE(HasFatalFailure());
        button = main.GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("configuration"));
        actions = main.GetSafeHwnd()->findChild<config::ConfigurationActions*>();
        ASSERT_NE(button, nullptr);
        ASSERT_NE(actions, nullptr);
        ASSERT_NE(button->menu(), nullptr);
        // Counts ends of actions rather than setting a flag, so Run can compare against an earlier
        // count and nothing needs resetting between two runs.
        QObject::connect(actions, &config::ConfigurationActions::actionFinished,
                         [this] { ++finished; });
    }
    void TearDown() override {
        // Both hooks are static and outlive the fixture, and the dialog hook holds its this
        // pointer. They are emptied before the base class takes the window down, so no later
        // dialog can call into a finished test.
        config::ConfigurationActions::SetFileChooser({});
        config::ConfigurationActions::SetDialogHook({});
        PagesTest::TearDown();
    }

    // Chooses `action` in the button's menu as the operator does, with `file` chosen in the file
    // dialog and each dialog that opens handed to onDialog (which closes it); returns once the
    // action has returned.
    void Run(const char* action, const std::string& file,
             std::function<void(QDialog&)> onDialog = {}) {
        // The chooser stays installed after Run returns, so it holds its own copy of the path. The
        // next Run replaces it.
        config::ConfigurationActions::SetFileChooser(
            [file](config::ConfigurationActions::FilePurpose, const QString&) {
                return QString::fromStdString(file);
            });
        // Reset for each run, so a test reads how many dialogs its latest action opened.
        dialogs = 0;
        config::ConfigurationActions::SetDialogHook([this, onDialog](QDialog& d) {
            ++dialogs;
            if (onDialog) {
                onDialog(d);
            }
            // A dialog that the handler left open, or that had no handler, is rejected here.
            // Otherwise it would wait for an operator and the action would not return.
            if (d.isVisible()) {
                d.reject();
            }
        });
        // The entries' enabled state is brought up to date on this signal, so it must come before
        // the check of isEnabled below. The menu itself is not shown.
        emit button->menu()->aboutToShow();  // as the click that opens it
        QAction* chosen = button->menu()->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(chosen, nullptr) << action;
        ASSERT_TRUE(chosen->isEnabled()) << action;
        // Taken before the trigger, because an action may finish inside trigger() itself. Waiting
        // for a count above this one works for that case and for an action that ends later from
        // the event loop.
        const int before = finished;
        chosen->trigger();
        ASSERT_TRUE(PumpUntil([&] { return finished > before; }, 20000)) << action;
    }
    // Has the signature of a dialog handler, so it can be passed to Run as it is or called from a
    // longer handler. It must be given a comparison opened for loading: one opened by "compare"
    // has no write button, and the assertion stops before the null pointer is used.
    static void Accept(QDialog& d) {
        auto* compare = qobject_cast<CompareDialog*>(&d);
        ASSERT_NE(compare, nullptr);
        ASSERT_NE(compare->WriteButton(), nullptr);
        compare->WriteButton()->click();
    }

    // In the test's working directory, which the fixture made for it.
    static std::string FilePath(const char* name) {
        return (std::filesystem::current_path() / name).string();
    }
    // Saves what the instrument holds at this moment and returns the path, so a test calls it
    // before it changes the simulator or edits the file. The boxes are cleared first, and the
    // save's own box stays recorded until the test clears it.
    std::string Saved(const char* name) {
        const std::string path = FilePath(name);
        boxes.Clear();
        Run("save", path);
        const std::vector<ui::MessageBoxRecorder::Record> shown = boxes.Records();
        // ASSERT cannot be used in a function that returns a value, so a wrong count is reported
        // by hand. The early return also keeps shown[0] from being read when no box appeared.
        if (shown.size() != 1) {
            ADD_FAILURE() << shown.size() << " boxes after saving";
            return path;
        }
        EXPECT_EQ(shown[0].style, ui::MB_OK | ui::MB_ICONINFORMATION) << shown[0].text;
        return path;
    }
    // A saved file with one change to its JSON.
    void Edit(const std::string& path, const std::function<void(QJsonObject&)>& edit) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        edit(o);
        // The edited text may be shorter than the old one, and without truncation the old tail
        // would remain and spoil the JSON. The file object goes out of scope on return, which
        // flushes the text before a load reads it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    static void SetFactor(QJsonObject& o, const char* key, const char* text) {
        // toObject() gives a copy, so the changed factors must be put back into the outer object
        // at the end. The number is derived from the same text, which keeps the two fields of a
        // factor in step.
        QJsonObject factors = o["factors"].toObject();
        factors[key] = QJsonObject{{"text", text}, {"number", cmd::ParseNumber(text)}};
        o["factors"] = factors;
    }
    // The Factors (or Mode) page shown with everything loaded. A busy machine can hold the
    // simulator back past the serial reply's short wait; the page then keeps that value as it
    // was (empty at first), so it is shown again, which writes nothing while nothing changed.
    void ShowLoaded(Page page) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Select(page);
            bool loaded = true;
            if (page == kFactors) {
                for (const cmd::FactorInfo& info : cmd::AllFactors()) {
                    // An empty edit box stands for a value whose reply has not come. One such box
                    // among the factors is enough to make this attempt count as not loaded.
                    loaded = loaded && !Text(factors, CFactors::EditId(info.factor)).empty();
                }
            } else {
                // GetCheckedRadioButton gives 0 while no button of the group is checked, so both
                // the output and the input range must have arrived.
                loaded = mode.GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST) &&
                         mode.GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST);
            }
            if (loaded) {
                return;
            }
            // Leaving the page and selecting it again is what starts a fresh read. After five
            // attempts the test fails instead of going on with half a page.
            Select(kNone);
        }
        FAIL() << "the page never loaded everything";
    }
    // Each call asks the store again and returns a separate list, newest entry first. Index 0 is
    // thus the latest change, and a list kept from before a write does not grow.
    std::vector<HistoryEntry> History() { return config::Journal::Get().Store().List("SN1001"); }

    QToolButton* button = nullptr;
    config::ConfigurationActions* actions = nullptr;
    // Runs up from SetUp and is not reset, unlike the dialog count below.
    int finished = 0;
    int dialogs = 0;
};

TEST_F(ConfigWindow, TheButtonSitsBesideAboutAndItsMenuNeedsAnInstrument) {
    const QRect end = main.GetDlgItem(res::IDC_END)->GetSafeHwnd()->geometry();
    // A widget's geometry is relative to its own parent, so the button's corner is mapped into the
    // main window's coordinates. Without that the rectangles could not be compared.
    const QRect mine(button->mapTo(main.GetSafeHwnd(), QPoint(0, 0)), button->size());
    const QWidget* about = main.GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("about"));
    ASSERT_NE(about, nullptr);
    const QRect aboutRect(about->mapTo(main.GetSafeHwnd(), QPoint(0, 0)), about->size());
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(mine.intersects(end));
    EXPECT_FALSE(mine.intersects(aboutRect));
    EXPECT_LT(mine.right(), aboutRect.left());
    EXPECT_LT(aboutRect.right(), end.left());
    // QRect's centre is in whole pixels, so two controls with an even and an odd height cannot
    // always share one exactly. One pixel of difference is allowed for that.
    EXPECT_LE(std::abs(mine.center().y() - end.center().y()), 1) << "beside End, in its line";
    // Tab reaches it; a click gives it no focus, so Enter after a click stays with End.
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);

    QMenu* menu = button->menu();
    const auto enabled = [&](const char* name) {
        return menu->findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };
    const QAction* notConnected = menu->findChild<QAction*>(QStringLiteral("notConnected"));
    emit menu->aboutToShow();
    EXPECT_TRUE(enabled("save") && enabled("compare") && enabled("load") && enabled("history"));
    EXPECT_FALSE(notConnected->isVisible());

    main.ShowDisconnected();
    emit menu->aboutToShow();
    // The negated "or" demands that each of the three is disabled, whereas the "and" above demands
    // that each entry is enabled.
    EXPECT_FALSE(enabled("save") || enabled("compare") || enabled("load"));
    EXPECT_TRUE(enabled("history")) << "the history of every instrument stays open";
    EXPECT_TRUE(notConnected->isVisible());
    EXPECT_NE(notConnected->text().indexOf(QLatin1StringView("Connection tab")), -1);

    // Reached some other way all the same, an action says what to do and sends nothing.
    StopReadingsTimer();
    // The readings timer is stopped before this because its polls would arrive among the received
    // bytes, and the check at the end wants no byte whatever, not just no write.
    ClearRx();
    boxes.Clear();
    // Calls the action directly, past the disabled menu entry, so the action's own check for an
    // instrument is what gets tested.
    actions->Save();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("Connection tab"), std::string::npos);
    EXPECT_EQ(Hex(RxSettled(0)), "");
}

TEST_F(ConfigWindow, SaveCompareAndLoadWriteOnlyTheDifferencesInTheFactorsPageOrder) {
    const std::string stateBefore = Sim().State(kUsb)["factors"];
    const std::string path = Saved("pump.json");
    const config::FileResult file = config::ReadConfigurationFile(QString::fromStdString(path));
    ASSERT_TRUE(file.configuration) << file.error.toStdString();
    EXPECT_EQ(file.configuration->instrument.serial, "SN1001");
    EXPECT_EQ(file.configuration->mode->sensitivity, 32);

    // Offset, High Alarm, the output range and the sensitivity change behind the utility's back.
    Sim().Ok("set COM5 factor 1 7.5");
    // High Alarm goes from 90 to 80. These commands change the simulator alone, so the utility can
    // learn of the new values just by asking the instrument again.
    Sim().Ok("set COM5 factor 3 80");
    // The mode goes from 5 1 32 to 2 1 12. The middle value stays 1, so the input range must not
    // be marked, and two of the three mode rows are.
    Sim().Ok("set COM5 mode 2 1 12");
    const std::vector<std::string> changed = {"Offset", "High Alarm", "Analogue output",
                                              "Sensitivity"};
    Run("compare", path, [&](QDialog& d) {
        auto* compare = qobject_cast<CompareDialog*>(&d);
        ASSERT_NE(compare, nullptr);
        EXPECT_EQ(Marked(*compare), changed);
        // Ten factors and three mode values make 13 rows: the table lists the equal ones as well,
        // and the mark tells them apart.
        EXPECT_EQ(compare->Table()->rowCount(), 13);
        EXPECT_EQ(compare->WriteButton(), nullptr) << "comparing writes nothing";
    });
    EXPECT_EQ(dialogs, 1);

    StopReadingsTimer();
    // Cleared after the save and the comparison, which both query the instrument, so what is
    // received from here on belongs to the load.
    ClearRx();
    boxes.Clear();
    Run("load", path, [&](QDialog& d) {
        auto* compare = qobject_cast<CompareDialog*>(&d);
        ASSERT_NE(compare, nullptr);
        EXPECT_EQ(Marked(*compare), changed) << "the comparison comes first";
        Accept(d);
    });
    // Four marked values make three frames. The output range and the sensitivity travel together
    // in one mode frame, which also repeats the unchanged input range 1, and it follows the factor
    // writes.
    const std::vector<std::string> expected = {
        cmd::FactorWrite(cmd::Factor::Offset, *file.configuration->Factor(cmd::Factor::Offset)),
        cmd::FactorWrite(cmd::Factor::HighAlarm,
                         *file.configuration->Factor(cmd::Factor::HighAlarm)),
        cmd::ModeWrite(5, 1, 32)};
    EXPECT_EQ(Hexes(Writes(RxSettled(0))), Hexes(expected));
    EXPECT_EQ(Sim().State(kUsb)["factors"], stateBefore);
    EXPECT_EQ(Sim().State(kUsb)["mode"], "5,1,32");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("now holds these values"), std::string::npos)
        << boxes.Records()[0].text;
    // The pages follow: the Mode page read the mode again, so the Readings page's unit and
    // slider show the loaded mode.
    EXPECT_EQ(g_nOutputOption, 5);
    EXPECT_EQ(readings.m_sliderSensitivity.GetPos(), cmd::SliderPosition(32));

    const std::vector<HistoryEntry> history = History();
    // The whole load is one entry, however many frames it took. Its "before" holds the 7.5 and
    // output 2 set behind the utility's back, and its changes count the four values, not the three
    // frames.
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, config::Source::Load);
    EXPECT_EQ(history[0].before.Factor(cmd::Factor::Offset), "7.5");
    EXPECT_EQ(history[0].before.mode->outputOption, 2);
    EXPECT_EQ(history[0].changes.size(), 4u);
}

TEST_F(ConfigWindow, ADivisionFactorAboveItsLimitIsWrittenAsTheLimitWithMessage105) {
    const std::string path = Saved("limit.json");
    Edit(path, [](QJsonObject& o) { SetFactor(o, "divisionFactor", "0.7"); });
    StopReadingsTimer();
    ClearRx();
    boxes.Clear();
    Run("load", path, [](QDialog& d) {
        auto* compare = qobject_cast<CompareDialog*>(&d);
        ASSERT_NE(compare, nullptr);
        EXPECT_EQ(Marked(*compare), std::vector<std::string>{"Division Factor"});
        Accept(d);
    });
    // The file's 0.7 is above the limit, so 0.5 goes out in its place as a single write.
    EXPECT_EQ(Hexes(Writes(RxSettled(0))),
              Hexes({cmd::FactorWrite(cmd::Factor::DivisionFactor, "0.5")}));
    // The order matters: the limit's error box comes first, and the closing box then names the
    // factor again, so the operator knows that the instrument holds something other than the file.
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Records()[0].text, res::LoadString(res::IDS_DIVISION_FACTOR_LIMIT));
    EXPECT_EQ(boxes.Records()[0].style, ui::MB_ICONERROR | ui::MB_OK);
    EXPECT_NE(boxes.Records()[1].text.find("now holds"), std::string::npos);
    EXPECT_NE(boxes.Records()[1].text.find("written as the limit: Division Factor"),
              std::string::npos)
        << boxes.Records()[1].text;
}

TEST_F(ConfigWindow, AnInstrumentThatRefusesAWriteEndsTheLoadAndTheHistorySaysWhatWasWritten) {
    const std::string path = Saved("refused.json");
    // Three factors differ from the simulator's start: Offset 0 to 3, High Alarm 90 to 70 and
    // Fullscale 100 to 200. The refusal hits the second of them, which leaves one written, one
    // refused and one not tried.
    Edit(path, [](QJsonObject& o) {
        SetFactor(o, "offset", "3");
        SetFactor(o, "highAlarm", "70");
        SetFactor(o, "fullscale", "200");
    });
    Sim().Ok("fault COM5 refuse 04");  // High Alarm's write code
    StopReadingsTimer();
    ClearRx();
    boxes.Clear();
    Run("load", path, Accept);
    const std::vector<std::string> writes = Writes(RxSettled(0));
    // The refused frame is in the list because it did reach the instrument. If it was sent again,
    // Writes folds the repeats into one.
    EXPECT_EQ(Hexes(writes), Hexes({cmd::FactorWrite(cmd::Factor::Offset, "3"),
                                    cmd::FactorWrite(cmd::Factor::HighAlarm, "70")}))
        << "nothing after the refused write";
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].style, ui::MB_OK | ui::MB_ICONWARNING);
    EXPECT_NE(boxes.Records()[0].text.find("did not accept High Alarm"), std::string::npos)
        << boxes.Records()[0].text;

    const std::vector<HistoryEntry> history = History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].result, HistoryEntry::Result::Partial);
    EXPECT_EQ(config::ItemList(history[0].written), QStringLiteral("Offset"));
    // Both the refused factor and the one that was not tried count as not written, so the two
    // lists together cover the three differences.
    EXPECT_EQ(config::ItemList(history[0].notWritten), QStringLiteral("High Alarm, Fullscale"));
}

TEST_F(ConfigWindow, DamagedAndUnknownFilesAreRefusedWithNothingSent) {
    const std::string good = Saved("good.json");
    QFile goodFile(QString::fromStdString(good));
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray text = goodFile.readAll();
    const QJsonObject valid = QJsonDocument::fromJson(text).object();
    // Starts from a fresh copy of the valid file each time, so a case carries its own single
    // defect and none from the case before.
    const auto with = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = valid;
        edit(o);
        return QJsonDocument(o).toJson();
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "not JSON"},
        {"cut short", text.left(text.size() / 2), "not JSON"},
        {"a history entry", with([](QJsonObject& o) { o["format"] = "quorvel-history-entry"; }),
         "not a Quorvel configuration"},
        {"version 2", with([](QJsonObject& o) { o["version"] = 2; }), "format version 2"},
        {"no Max. Period", with([](QJsonObject& o) {
             // The nested object is a copy, so it is changed and then stored back, as in
             // SetFactor.
             QJsonObject f = o["factors"].toObject();
             f.remove("maxPeriod");
             o["factors"] = f;
         }),
         "\"factors.maxPeriod\" is missing"},
        {"Offset no number", with([](QJsonObject& o) { SetFactor(o, "offset", "1,5"); }),
         "\"factors.offset.text\" must be a number"},
        {"output 9", with([](QJsonObject& o) {
             QJsonObject m = o["mode"].toObject();
             m["output"] = 9;
             o["mode"] = m;
         }),
         "\"mode.output\" must be a whole number from 0 to 5"},
    };
    StopReadingsTimer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = FilePath("damaged.json");
        // Written through the scratch directory but loaded by a path built from the working
        // directory, so the two must be the same place.
        workDir.Write("damaged.json", c.bytes.toStdString());
        ClearRx();
        boxes.Clear();
        // Run without a handler still counts a dialog and rejects it, so a comparison opened by
        // mistake shows in the count and does not block the test.
        Run("load", path);
        EXPECT_EQ(dialogs, 0) << "no comparison";
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Records()[0].style, ui::MB_OK | ui::MB_ICONERROR);
        EXPECT_NE(boxes.Records()[0].text.find(c.message), std::string::npos)
            << boxes.Records()[0].text;
        EXPECT_NE(boxes.Records()[0].text.find("nothing was written"), std::string::npos);
        // No query is allowed either: the file has to be judged before the instrument is asked for
        // anything.
        EXPECT_EQ(Hex(RxSettled(0)), "") << "not a byte to the instrument";
    }
    EXPECT_TRUE(History().empty());
}

TEST_F(ConfigWindow, EndWhileTheComparisonIsOpenClosesItWritesNothingAndEnds) {
    const std::string path = Saved("end.json");
    // The file holds Offset 0, so this leaves a real difference that the load could write.
    Sim().Ok("set COM5 factor 1 7.5");
    StopReadingsTimer();
    ClearRx();
    Run("load", path, [&](QDialog& d) {
        ASSERT_NE(qobject_cast<CompareDialog*>(&d), nullptr);
        // Sent from inside the dialog's handler, while the load that opened the comparison is
        // still on the call stack. End may close the dialog at once but must put off its own
        // ending until that load has returned, which the wait after Run then sees.
        main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
        EXPECT_FALSE(d.isVisible()) << "End closes the box in front";
        EXPECT_FALSE(main.HasEnded()) << "not under the handler that opened it";
    });
    EXPECT_TRUE(PumpUntil([&] { return main.HasEnded(); }));
    const std::string rx = RxSettled(0);
    // Ending may send a sign-off, and Writes does not filter that frame out. It is therefore
    // accepted alone, and a factor or mode write beside it would fail the test.
    EXPECT_TRUE(Writes(rx).empty() || Writes(rx) == std::vector<std::string>{cmd::SignOff()})
        << Hex(rx);
    // The first five characters cover the first factor and the Offset, which still reads 7.5 and
    // not the file's 0.
    EXPECT_EQ(Sim().State(kUsb)["factors"].substr(0, 5), "1,7.5");
}

TEST_F(ConfigWindow, AFileOfAnotherInstrumentAsksBeforeItIsCloned) {
    const std::string path = Saved("other.json");
    Edit(path, [](QJsonObject& o) {
        o["instrument"] = QJsonObject{{"serial", "KV-20488"}, {"name", "Boiler"}};
        SetFactor(o, "rateScaling", "2.5");
    });
    StopReadingsTimer();
    ClearRx();
    boxes.Clear();
    // Queued before Run, because the question is asked and answered inside the action.
    boxes.QueueAnswer(ui::IDNO);
    Run("load", path);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].style, ui::MB_YESNO | ui::MB_ICONQUESTION);
    EXPECT_NE(boxes.Records()[0].text.find("KV-20488 (Boiler)"), std::string::npos);
    EXPECT_NE(boxes.Records()[0].text.find("SN1001"), std::string::npos);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(Hex(RxSettled(0)), "") << "declined before anything was asked";

    boxes.Clear();
    // No answer is queued this time and the load goes on to the comparison, which carries a label
    // about the other instrument as a second reminder.
    Run("load", path, [](QDialog& d) {
        EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("otherInstrument")), nullptr);
        Accept(d);
    });
    // The serial number and name in the file differ as well, yet the one factor that differs is
    // all that is written.
    EXPECT_EQ(Hexes(Writes(RxSettled(0))),
              Hexes({cmd::FactorWrite(cmd::Factor::RateScaling, "2.5")}));
    EXPECT_EQ(Sim().State(kUsb)["serial"], "SN1001") << "a clone keeps its own serial number";
}

TEST_F(ConfigWindow, ThePagesLeaveOneEntryPerChangeAndASliderRunIsOne) {
    ShowLoaded(kMode);  // what the history keeps of the mode is what was read
    Select(kNone);
    ShowLoaded(kFactors);
    Type(factors, res::IDC_OFFSET, "2.50");
    Select(kNone);  // the Factors page writes all ten
    ASSERT_EQ(History().size(), 1u);
    // Ten factors are written but one changed, so the entry lists that one. The typed "2.50"
    // appears as 2.5, in the same form as the other values.
    EXPECT_EQ(config::Describe(History()[0].changes), QStringLiteral("Offset 0 → 2.5"));
    EXPECT_EQ(History()[0].source, config::Source::FactorsPage);
    EXPECT_TRUE(History()[0].before.Complete()) << "the pages had read everything";

    ShowLoaded(kFactors);
    Select(kNone);  // nothing changed, nothing written
    EXPECT_EQ(History().size(), 1u);

    ShowLoaded(kMode);
    // The click alone is not what is checked: the new range is expected in the history after the
    // page has been left.
    mode.GetDlgItem<ui::Button>(res::IDC_OUTPUT_2_10V)->Click();
    Select(kNone);
    ASSERT_EQ(History().size(), 2u);
    EXPECT_EQ(config::Describe(History()[0].changes),
              QStringLiteral("Analogue output 4 - 20mA → 2 - 10V"));

    Select(kReadings);
    QWidget* slider = readings.m_sliderSensitivity.GetSafeHwnd();
    // Each key press lowers the sensitivity by one, so twelve of them go from 32 to 20.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(slider, Qt::Key_Down);
    }
    ASSERT_TRUE(Sim().WaitContains(kUsb, cmd::ModeWrite(3, 1, 20), 5000));
    // The frame's arrival at the simulator comes before the utility has dealt with the answer, so
    // the event loop runs a little longer before the history is read.
    PumpFor(100);
    const std::vector<HistoryEntry> history = History();
    ASSERT_EQ(history.size(), 3u) << "twelve steps, one entry";
    EXPECT_EQ(config::Describe(history[0].changes), QStringLiteral("Sensitivity 32 → 20"));
    // The entry keeps the value from before the first step, 32, and not the 21 that stood before
    // the last one. A restore then undoes the whole run.
    EXPECT_EQ(history[0].before.mode->sensitivity, 32);
    EXPECT_EQ(history[0].before.mode->outputOption, 3);

    // A write the instrument does not acknowledge is recorded as not written.
    ShowLoaded(kFactors);
    Type(factors, res::IDC_HIGH_ALARM, "77");
    // Set after the page has loaded, since loading needs the instrument's replies, and cleared
    // once leaving the page has tried its writes.
    Sim().Ok("fault COM5 noack on");
    Select(kNone);
    Sim().Ok("fault COM5 clear");
    ASSERT_EQ(History().size(), 4u);
    EXPECT_EQ(History()[0].result, HistoryEntry::Result::NotWritten);
    EXPECT_EQ(config::ItemList(History()[0].notWritten), QStringLiteral("High Alarm"));
}

TEST_F(ConfigWindow, TheHistoryListsNewestFirstAndRestoresAnEntryThroughTheLoadPath) {
    ShowLoaded(kMode);
    Select(kNone);
    ShowLoaded(kFactors);
    Type(factors, res::IDC_OFFSET, "2.50");
    Select(kNone);
    ShowLoaded(kFactors);
    // The second entry changes two factors and starts from the first one's result: Offset 2.5 to 4
    // and Fullscale 100 to 150.
    Type(factors, res::IDC_OFFSET, "4.00");
    Type(factors, res::IDC_FULLSCALE, "150");
    Select(kNone);
    ASSERT_EQ(History().size(), 2u);
    ASSERT_EQ(Sim().State(kUsb)["factors"].substr(0, 6), "1,4,10");

    StopReadingsTimer();
    ClearRx();
    boxes.Clear();
    int compares = 0;
    // The handler is entered twice, one call inside the other: clicking Restore in the history
    // opens the comparison while the outer call is still running. It therefore tells the two
    // dialogs apart by type.
    Run("history", {}, [&](QDialog& d) {
        if (auto* compare = qobject_cast<CompareDialog*>(&d)) {
            ++compares;
            // The older entry holds what was there before the first change.
            EXPECT_EQ(Marked(*compare), (std::vector<std::string>{"Offset", "Fullscale"}));
            Accept(d);
            return;
        }
        auto* history = qobject_cast<HistoryDialog*>(&d);
        ASSERT_NE(history, nullptr);
        QTreeWidget* entries = history->Entries();
        ASSERT_EQ(entries->topLevelItemCount(), 2);
        EXPECT_EQ(entries->topLevelItem(0)->text(HistoryDialog::kChangesColumn),
                  QStringLiteral("Offset 2.5 → 4; Fullscale 100 → 150"));
        EXPECT_EQ(entries->topLevelItem(1)->text(HistoryDialog::kChangesColumn),
                  QStringLiteral("Offset 0 → 2.5"));
        // Restore works on the selected entry, so the older one is chosen before the button is
        // checked and clicked.
        entries->setCurrentItem(entries->topLevelItem(1));
        ASSERT_TRUE(history->RestoreButton()->isEnabled());
        // The click returns after the nested comparison was accepted and the writes were made, so
        // the new entry can be counted straight away.
        history->RestoreButton()->click();
        // The restore is in the history too, newest first.
        EXPECT_EQ(entries->topLevelItemCount(), 3);
        EXPECT_EQ(entries->topLevelItem(0)->text(HistoryDialog::kSourceColumn),
                  config::SourceLabel(config::Source::Restore));
    });
    EXPECT_EQ(compares, 1);
    // The restore goes straight from 4 and 150 to the older entry's 0 and 100. The value between,
    // 2.5, is not written on the way.
    EXPECT_EQ(Hexes(Writes(RxSettled(0))),
              Hexes({cmd::FactorWrite(cmd::Factor::Offset, "0"),
                     cmd::FactorWrite(cmd::Factor::Fullscale, "100")}));
    EXPECT_EQ(Sim().State(kUsb)["factors"].substr(0, 15), "1,0,10,90,0,100");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("now holds"), std::string::npos);
}

}  // namespace
}  // namespace pagestest
