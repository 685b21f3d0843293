// The Factors page against kestiv-sim's USB instrument (and, for answers the simulator cannot
// give, a scripted one): loading, D.P. formatting, the limits, and when the factors are written.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pages/field_marks.h"
#include "pages_fixture.h"
#include "protocol/command_set.h"
#include "scripted_instrument.h"

namespace pagestest {
namespace {

using cmd::Factor;

// By query index: Rate Scaling, Offset, Low Alarm, High Alarm, Reference, Fullscale, Total
// Scaling, Division Factor, Max. Period, D.P. Position.
constexpr std::array<const char*, cmd::kFactorCount> kValues = {"1.5", "1.5", "0.25", "12.5", "3",
                                                                "100", "2",   "0.25", "3.25", "2"};

using Texts = std::array<std::string, cmd::kFactorCount>;

// The ten edits by query index.
Texts FactorEdits(const CFactors& page) {
    Texts texts;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        // Storing by queryIndex makes the result independent of the order in which AllFactors()
        // lists the factors, so it can be compared straight with kLoaded and the other tables of
        // texts.
        texts[static_cast<std::size_t>(info.queryIndex)] =
            page.GetDlgItemText(CFactors::EditId(info.factor));
    }
    return texts;
}

// Drives the page through the simulator on COM5: values are set there, selecting the page loads
// them, and selecting kNone leaves it, which is when the page saves.
class FactorsPage : public PagesTest {
protected:
    // Changes the simulator alone; the page learns of it at its next load. The position in the
    // array is the query index, so kValues sends "set COM5 factor 8 3.25" for Max. Period.
    void SetValues(const std::array<const char*, cmd::kFactorCount>& values) {
        for (int i = 0; i < cmd::kFactorCount; ++i) {
            Sim().Ok("set COM5 factor " + std::to_string(i) + " " +
                     values[static_cast<std::size_t>(i)]);
        }
    }
    std::string Edit(Factor f) { return Text(factors, CFactors::EditId(f)); }
    // This overload hides the fixture's Type that takes a page and a control id, so the body must
    // name PagesTest to reach it; unqualified, the call would not compile.
    void Type(Factor f, const std::string& text) {
        PagesTest::Type(factors, CFactors::EditId(f), text);
    }
    Texts Edits() { return FactorEdits(factors); }
    QLineEdit* Field(Factor f) {
        return qobject_cast<QLineEdit*>(factors.GetDlgItem(CFactors::EditId(f))->GetSafeHwnd());
    }
    pages::FieldMark Mark(Factor f) {
        return static_cast<pages::FieldMark>(Field(f)->property("fieldMark").toInt());
    }
    QLabel* Refusal() { return factors.GetSafeHwnd()->findChild<QLabel*>("refusal"); }
    // Types as the operator does, over what the field holds.
    void KeyIn(Factor f, const char* text) {
        Field(f)->setFocus();
        // With the old text selected the first key replaces it; otherwise the keys would be
        // inserted into it.
        Field(f)->selectAll();
        QTest::keyClicks(Field(f), text);
    }
    static std::vector<std::string> AllQueries() {
        std::vector<std::string> all;
        for (int i = 0; i < cmd::kFactorCount; ++i) {
            all.push_back(cmd::FactorQuery(i));
        }
        return all;
    }
    // The ten writes, in write order, of the texts given by query index.
    static std::vector<std::string> AllWrites(
        const std::array<std::string, cmd::kFactorCount>& texts) {
        std::vector<std::string> all;
        for (const Factor f : cmd::kWriteOrder) {
            // The enumerator's value serves as the index, so it must equal the factor's query
            // index. FactorWrite() also applies the limits, so callers pass the text as typed, 0.7
            // and not 0.5.
            all.push_back(cmd::FactorWrite(f, texts[static_cast<std::size_t>(f)]));
        }
        return all;
    }
};

// What the ten edits show once kValues is loaded. D.P. Position is 2, so the five D.P. factors,
// Offset to Fullscale, get two decimals (3 becomes 3.00, 100 becomes 100.00) and the other five
// keep the instrument's own text.
const Texts kLoaded = {"1.5", "1.50", "0.25", "12.50", "3.00", "100.00", "2", "0.25", "3.25", "2"};

TEST_F(FactorsPage, LoadAsksInQueryOrderAndShowsDpFactorsWithItsDecimals) {
    SetValues(kValues);
    StopReadingsTimer();
    ClearRx();
    Select(kFactors);
    EXPECT_EQ(Edits(), kLoaded);
    EXPECT_TRUE(ReceivedInOrder(AllQueries()));
    EXPECT_FALSE(factors.KillTimer(ui::IDT_POLL)) << "no keep-alive timer for a USB instrument";

    // Leaving without a change writes nothing.
    ClearRx();
    Select(kNone);
    EXPECT_EQ(Hex(RxSettled(0)), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FactorsPage, FocusLeavingAFactorFormatsItWithDpDecimals) {
    struct Case {
        const char* dp;
        const char* typed;
        const char* shown;
    };
    // A text that is no number stays as typed: it is refused, not made 0.
    const Case cases[] = {
        {"2", "1.5", "1.50"},        {"", "12.7", "13"}, {"-1", "12.7", "12.700000"},
        {"9", "0.1", "0.100000001"}, {"2", "", ""},      {"2", "none", "none"},
    };
    SetValues(kValues);
    Select(kFactors);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dp) + " / " + c.typed);
        // D.P. Position goes in before Offset loses the focus, as the formatting reads it then.
        // Both fields are typed anew each round because the page stays selected throughout.
        Type(Factor::DpPosition, c.dp);
        Type(Factor::Offset, c.typed);
        FocusThrough(factors, res::IDC_OFFSET, res::IDC_RATE_SCALING);
        EXPECT_EQ(Edit(Factor::Offset), c.shown);
    }
}

TEST_F(FactorsPage, FocusLeavingDpPositionFormatsTheFiveDpFactorsOnly) {
    SetValues(kValues);
    Select(kFactors);
    Type(Factor::DpPosition, "3");
    FocusThrough(factors, res::IDC_DP_POSITION, res::IDC_TOTAL_SCALING);
    EXPECT_EQ(Edits(), (Texts{"1.5", "1.500", "0.250", "12.500", "3.000", "100.000", "2", "0.25",
                              "3.25", "3"}));
}

TEST_F(FactorsPage, ChangingOnlyDpPositionWritesAllTenDpPositionSecond) {
    SetValues(kValues);
    Select(kFactors);
    // D.P. Position must hold the focus while it is typed, so that leaving the page is what takes
    // the focus away and triggers the formatting the writes then carry.
    factors.GetDlgItem(res::IDC_DP_POSITION)->SetFocus();
    Type(Factor::DpPosition, "3");
    ClearRx();
    Select(kNone);  // the page is disabled first: D.P. Position loses the focus before the save
    // Listed by query index; AllWrites() puts them into write order. A change of one factor sends
    // all ten, and here the five D.P. factors go out with three decimals.
    const Texts written = {"1.5",     "1.500", "0.250", "12.500", "3.000",
                           "100.000", "2",     "0.25",  "3.25",   "3"};
    EXPECT_TRUE(ReceivedInOrder(AllWrites(written)));
    EXPECT_EQ(Sim().State(kUsb)["factors"], "1.5,1.5,0.25,12.5,3,100,2,0.25,3.25,3");
}

TEST_F(FactorsPage, ValuesAboveTheirLimitAreReportedAndWrittenAsTheLimit) {
    struct Case {
        Factor factor;
        const char* typed;
        int message;  // 0: none
        const char* written;
    };
    // Division Factor's limit itself is allowed: 0.5 raises no box, whereas 0.7 is reported and
    // sent as 0.5. Max. Period is cut to 16.5 in the same way, from 16.6 as from 20.
    const Case cases[] = {
        {Factor::DivisionFactor, "0.7", res::IDS_DIVISION_FACTOR_LIMIT, "0.5"},
        {Factor::DivisionFactor, "0.5", 0, "0.5"},
        {Factor::MaxPeriod, "20", res::IDS_MAX_PERIOD_LIMIT, "16.5"},
        {Factor::MaxPeriod, "16.6", res::IDS_MAX_PERIOD_LIMIT, "16.5"},
        {Factor::MaxPeriod, "3.5", 0, "3.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cmd::Info(c.factor).name) + " " + c.typed);
        SetValues(kValues);
        Select(kFactors);
        Type(c.factor, c.typed);
        boxes.Clear();
        ClearRx();
        Select(kNone);
        const std::string write = cmd::FactorWrite(c.factor, c.typed);
        // Dropping the first and the last byte of the write leaves the number's text, which shows
        // that FactorWrite() itself replaces 0.7 by 0.5.
        EXPECT_EQ(write.substr(1, write.size() - 2), c.written);
        Texts texts = kLoaded;
        texts[static_cast<std::size_t>(c.factor)] = c.typed;
        EXPECT_TRUE(ReceivedInOrder(AllWrites(texts)));
        if (c.message != 0) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Records()[0].text, res::LoadString(c.message));
            EXPECT_EQ(boxes.Records()[0].style, ui::MB_ICONERROR | ui::MB_OK);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
        }
        EXPECT_EQ(Edit(c.factor), c.typed) << "the edit keeps what was typed";
    }
}

// The limit check and the decision to write are separate: 0.7 came from the instrument, so it
// equals what was loaded and nothing is sent, yet it is still above 0.5 and reported.
TEST_F(FactorsPage, AnUnchangedValueAboveItsLimitIsReportedButNothingIsWritten) {
    auto values = kValues;
    values[static_cast<std::size_t>(Factor::DivisionFactor)] = "0.7";
    SetValues(values);
    Select(kFactors);
    ClearRx();
    Select(kNone);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, res::LoadString(res::IDS_DIVISION_FACTOR_LIMIT));
    EXPECT_EQ(Hex(RxSettled(0)), "");
}

TEST_F(FactorsPage, AWrongEchoEndsTheLoadAtThatFactor) {
    SetValues(kValues);
    Select(kFactors);
    Select(kNone);
    Sim().Ok("set COM5 factor 0 9");
    Sim().Ok("fault COM5 wrongindex on");
    ClearRx();
    Select(kFactors);
    EXPECT_TRUE(ReceivedInOrder({cmd::FactorQuery(0)}));
    EXPECT_EQ(Edits(), kLoaded);
    ClearRx();
    Select(kNone);
    EXPECT_EQ(Hex(RxSettled(0)), "") << "what the stopped load left counts as unchanged";
}

// Offset is what changed, but a save sends all ten and Rate Scaling is first in line. It is
// therefore the one sent five times and named in the box, and the new Offset is never reached.
TEST_F(FactorsPage, UnacknowledgedFactorIsTriedFiveTimesReportedAndWrittenAgainNextTime) {
    SetValues(kValues);
    Select(kFactors);
    Type(Factor::Offset, "2.50");
    Sim().Ok("fault COM5 noack on");
    ClearRx();
    Select(kNone);
    const std::string first = cmd::FactorWrite(Factor::RateScaling, "1.5");
    std::string five;
    for (int i = 0; i < 5; ++i) {
        five += first;
    }
    EXPECT_EQ(Hex(RxSettled(five.size())), Hex(five)) << "the writes after it wait";
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("Rate Scaling (1.5)"), std::string::npos)
        << boxes.Records()[0].text;

    Sim().Ok("fault COM5 clear");
    ClearRx();
    // The save is asked for by message, without selecting the page, because selecting it would
    // load the instrument's values over the 2.50. The failed save left that text counted as a
    // change, so all ten go out.
    factors.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_SAVE);
    Texts written = kLoaded;
    written[static_cast<std::size_t>(Factor::Offset)] = "2.50";
    EXPECT_TRUE(ReceivedInOrder(AllWrites(written)));
}

TEST_F(FactorsPage, APageWithoutValuesWritesNothing) {
    SetValues(kValues);
    Select(kFactors);
    main.ShowDisconnected();
    // Losing the instrument empties the ten edits. These empty texts are not refused on leaving,
    // unlike a field the operator has emptied, so no box appears.
    EXPECT_EQ(Edits(), Texts{});
    ClearRx();
    Select(kNone);
    EXPECT_EQ(Hex(RxSettled(0)), "");
    EXPECT_EQ(boxes.Count(), 0u);
}

// Answers come from rows of ten texts by query index, with m_row choosing the row. m_silentAt and
// m_wrongAt name the index that gets no answer or an answer echoing another index; -1 turns the
// silence off.
class FactorsOfAScriptedInstrument : public ScriptedPagesTest {
protected:
    Texts Edits() { return FactorEdits(factors); }
};

TEST_F(FactorsOfAScriptedInstrument, AMissingFrameSkipsOneFactorAndAWrongEchoStopsTheRest) {
    // The rows differ at every index but D.P. Position, so an edit tells which load its text came
    // from. Offset's 7.5 in the third would turn into 7.50 if it were formatted.
    SetRows({Row{"1", "1", "1", "1", "1", "1", "1", "0.1", "1", "2"},
             Row{"2", "2", "2", "2", "2", "2", "2", "0.2", "2", "2"},
             Row{"3", "7.5", "3", "3", "3", "3", "3", "0.3", "3", "2"}});
    Select(kFactors);
    ASSERT_EQ(Edits(), (Texts{"1", "1.00", "1.00", "1.00", "1.00", "1.00", "1", "0.1", "1", "2"}));
    Select(kNone);

    // Index 3 stays silent: High Alarm keeps its text, the other nine load.
    m_row = 1;
    m_silentAt = 3;
    Select(kFactors);
    EXPECT_EQ(Edits(), (Texts{"2", "2.00", "2.00", "1.00", "2.00", "2.00", "2", "0.2", "2", "2"}));
    Select(kNone);

    // Index 4 echoes 5: Reference and everything after it stay; nothing is reformatted.
    m_row = 2;
    // The silence is switched off so that the wrong echo is the sole fault of this load. Indexes 0
    // to 3 are already in their edits when it stops, and the formatting that would follow is
    // skipped.
    m_silentAt = -1;
    m_wrongAt = 4;
    Select(kFactors);
    EXPECT_EQ(Edits(), (Texts{"3", "7.5", "3", "3", "2.00", "2.00", "2", "0.2", "2", "2"}));

    // What the stopped load left is what the page knows: leaving it writes nothing.
    Select(kNone);
    // This looks through the commands of the whole test, all three visits. Rate Scaling is first
    // in write order, so a save would show itself by that factor's write byte.
    for (const std::string& command : instrument->Commands()) {
        EXPECT_NE(static_cast<std::uint8_t>(command[0]), cmd::kWriteRateScaling) << Hex(command);
    }
    EXPECT_EQ(boxes.Count(), 0u);
}

// A factor whose query went unanswered on the first load has nothing in its edit: a save must not
// write it (the instrument would take the empty text as 0), and the operator is told.
TEST_F(FactorsOfAScriptedInstrument, AFactorNeverReadNorTypedIsNotWrittenAndTheOperatorIsTold) {
    SetRows({Row{"1", "1", "1", "1", "1", "1", "1", "0.1", "1", "2"},
             Row{"1", "1", "1", "1", "1", "1", "1", "0.1", "1", "2"},
             Row{"1", "1", "1", "1", "1", "1", "1", "0.1", "1", "2"}});
    m_silentAt = 3;
    Select(kFactors);
    // High Alarm stays empty: the decimals make no 0.00 of a value the instrument never gave.
    ASSERT_EQ(Edits(), (Texts{"1", "1.00", "1.00", "", "1.00", "1.00", "1", "0.1", "1", "2"}));
    // Some change is needed for leaving to save at all; without it the missing High Alarm write
    // would prove nothing.
    Type(factors, res::IDC_RATE_SCALING, "4.5");
    const std::size_t before = instrument->Commands().size();
    Select(kNone);

    // The other nine are written (Rate Scaling first), High Alarm is not.
    const std::vector<std::string> commands = instrument->Commands();
    ASSERT_GT(commands.size(), before);
    EXPECT_EQ(commands[before], cmd::FactorWrite(cmd::Factor::RateScaling, "4.5"));
    for (std::size_t i = before; i < commands.size(); ++i) {
        EXPECT_NE(static_cast<std::uint8_t>(commands[i][0]), cmd::kWriteHighAlarm)
            << Hex(commands[i]);
    }
    // Max. Period was loaded and not touched, yet it is written: the skipped factor stops neither
    // the save nor the writing of unchanged factors.
    EXPECT_NE(std::find(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(),
                        cmd::FactorWrite(cmd::Factor::MaxPeriod, "1")),
              commands.end());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("High Alarm"), std::string::npos)
        << boxes.Records()[0].text;

    // Typed by the operator, it is written like the others.
    Select(kFactors);
    Type(factors, res::IDC_HIGH_ALARM, "7.5");
    const std::size_t typedFrom = instrument->Commands().size();
    Select(kNone);
    const std::vector<std::string> after = instrument->Commands();
    EXPECT_TRUE(std::any_of(
        after.begin() + static_cast<std::ptrdiff_t>(typedFrom), after.end(),
        [](const std::string& c) { return c == cmd::FactorWrite(cmd::Factor::HighAlarm, "7.5"); }));
    EXPECT_EQ(boxes.Count(), 1u);
}

}  // namespace
}  // namespace pagestest

namespace pagestest {
namespace {

// What the instrument cannot be given is refused at its field (kept as typed, marked, said below
// the fields); leaving the page writes nothing of it, says so, and shows the instrument's value.
TEST_F(FactorsPage, TextThatIsNoNumberIsRefusedAtItsFieldAndNeverWritten) {
    struct Case {
        Factor factor;
        const char* typed;
        const char* said;
    };
    // A number at the start is not enough: 12abc is refused whole. 1e39 and -inf lie outside the
    // range of a float, which ends near 3.4e38, so their message differs from that of nan.
    const Case cases[] = {
        {Factor::LowAlarm, "abc", "\"abc\" is not a number"},
        {Factor::RateScaling, "12abc", "\"12abc\" is not a number"},
        {Factor::DivisionFactor, "none", "\"none\" is not a number"},
        {Factor::DpPosition, "x", "\"x\" is not a number"},
        {Factor::Offset, "", "is empty"},
        {Factor::HighAlarm, "1e39", "1e39 is beyond what the instrument can hold"},
        {Factor::TotalScaling, "-inf", "-inf is beyond what the instrument can hold"},
        {Factor::MaxPeriod, "nan", "\"nan\" is not a number"},
    };
    SetValues(kValues);
    for (const Case& c : cases) {
        const std::string name = cmd::Info(c.factor).name;
        SCOPED_TRACE(name + " " + c.typed);
        Select(kFactors);
        Type(c.factor, c.typed);
        const int next =
            c.factor == Factor::MaxPeriod ? res::IDC_RATE_SCALING : res::IDC_MAX_PERIOD;
        FocusThrough(factors, CFactors::EditId(c.factor), next);
        EXPECT_EQ(Edit(c.factor), c.typed) << "kept as typed, not made a number";
        EXPECT_EQ(Mark(c.factor), pages::FieldMark::kRefused);
        ASSERT_NE(Refusal(), nullptr);
        EXPECT_TRUE(Refusal()->isVisible());
        EXPECT_TRUE(Refusal()->text().contains(QString::fromStdString(name + ": ")) ||
                    Refusal()->text().contains(QString::fromStdString(name + " ")))
            << Refusal()->text().toStdString();
        EXPECT_TRUE(Refusal()->text().contains(QString::fromLatin1(c.said)))
            << Refusal()->text().toStdString();

        boxes.Clear();
        ClearRx();
        Select(kNone);
        EXPECT_EQ(Hex(RxSettled(0)), "") << "nothing else was changed: nothing is written";
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Records()[0].text.find(c.said), std::string::npos)
            << boxes.Records()[0].text;
        EXPECT_EQ(Edit(c.factor), kLoaded[static_cast<std::size_t>(c.factor)]);
        EXPECT_EQ(Mark(c.factor), pages::FieldMark::kWritten);
        EXPECT_FALSE(Refusal()->isVisible());
    }
    EXPECT_EQ(Sim().State(kUsb)["factors"], "1.5,1.5,0.25,12.5,3,100,2,0.25,3.25,2");
}

TEST_F(FactorsPage, ARefusedFieldHoldsBackNothingElse) {
    SetValues(kValues);
    Select(kFactors);
    Type(Factor::LowAlarm, "abc");
    Type(Factor::Offset, "2.50");
    ClearRx();
    Select(kNone);
    // Low Alarm stays at its loaded 0.25 in the expected writes: the save sends the instrument's
    // value in place of abc, so the ten writes stay complete.
    Texts written = kLoaded;
    written[static_cast<std::size_t>(Factor::Offset)] = "2.50";
    EXPECT_TRUE(ReceivedInOrder(AllWrites(written)));
    EXPECT_EQ(Sim().State(kUsb)["factors"], "1.5,2.5,0.25,12.5,3,100,2,0.25,3.25,2");
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(FactorsPage, TypedValuesAreMarkedUntilWrittenAndEscShowsTheInstrumentsValue) {
    SetValues(kValues);
    Select(kFactors);
    // Qt gives the keyboard focus to a widget only while its window is active, and the focus
    // changes below depend on it.
    main.GetSafeHwnd()->activateWindow();
    KeyIn(Factor::LowAlarm, "33");
    EXPECT_EQ(Edit(Factor::LowAlarm), "33");
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(Mark(info.factor), info.factor == Factor::LowAlarm ? pages::FieldMark::kUnwritten
                                                                     : pages::FieldMark::kWritten);
    }
    EXPECT_FALSE(Field(Factor::LowAlarm)->toolTip().isEmpty());
    EXPECT_EQ(main.UnwrittenEdits(), QStringList{"Low Alarm: 33"});

    QTest::keyClick(Field(Factor::LowAlarm), Qt::Key_Escape);
    EXPECT_EQ(Edit(Factor::LowAlarm), "0.25");
    EXPECT_EQ(Mark(Factor::LowAlarm), pages::FieldMark::kWritten);
    EXPECT_TRUE(main.UnwrittenEdits().isEmpty());
    // Nothing edited: Esc keeps its meaning, which a page ignores.
    QTest::keyClick(Field(Factor::LowAlarm), Qt::Key_Escape);
    EXPECT_FALSE(main.EndRequested());

    // A refused text goes the same way.
    KeyIn(Factor::Offset, "abc");
    Field(Factor::RateScaling)->setFocus();
    EXPECT_EQ(Mark(Factor::Offset), pages::FieldMark::kRefused);
    EXPECT_TRUE(Refusal()->isVisible());
    Field(Factor::Offset)->setFocus();
    QTest::keyClick(Field(Factor::Offset), Qt::Key_Escape);
    EXPECT_EQ(Edit(Factor::Offset), "1.50");
    EXPECT_EQ(Mark(Factor::Offset), pages::FieldMark::kWritten);
    EXPECT_FALSE(Refusal()->isVisible());

    // Written when the page is left: no mark when it is shown again.
    KeyIn(Factor::LowAlarm, "33");
    Select(kNone);
    EXPECT_EQ(Sim().State(kUsb)["factors"], "1.5,1.5,33,12.5,3,100,2,0.25,3.25,2");
    Select(kFactors);
    EXPECT_EQ(Edit(Factor::LowAlarm), "33.00");
    EXPECT_EQ(Mark(Factor::LowAlarm), pages::FieldMark::kWritten);
    // The refused text was taken back by Esc before the page was left, so no box reports it.
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
}  // namespace pagestest
