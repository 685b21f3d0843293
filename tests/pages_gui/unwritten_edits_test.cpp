// Values typed on the Factors and Mode pages but not yet written when the operator ends the
// utility (End, the close box, Esc): the question, and what each answer does.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <string>

#include "link/discovery.h"
#include "pages_fixture.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

constexpr int kEventMs = 10000;

enum class Choice { kWrite, kDiscard, kStay };
enum class How { kEnd, kCloseBox, kEscape };

class UnwrittenEdits : public PagesTest {
protected:
    // Answers the next question with the button named for choice, once it is up; records its
    // text, and how many were asked.
    void Answer(Choice choice) {
        const char* name = choice == Choice::kWrite     ? "write"
                           : choice == Choice::kDiscard ? "discard"
                                                        : "stay";
        auto* timer = new QTimer(main.GetSafeHwnd());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, name] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            timer->deleteLater();
            timer->stop();
            ++m_asked;
            m_question = box->text().toStdString();
            box->findChild<QAbstractButton*>(name)->click();
        });
        timer->start(10);
    }
    void EndBy(How how) {
        QWidget* end = main.GetDlgItem(res::IDC_END)->GetSafeHwnd();
        switch (how) {
            case How::kEnd:
                QTest::mouseClick(end, Qt::LeftButton);
                break;
            case How::kCloseBox:
                main.GetSafeHwnd()->close();
                break;
            case How::kEscape:
                end->setFocus();
                QTest::keyClick(end, Qt::Key_Escape);
                break;
        }
    }
    int m_asked = 0;
    std::string m_question;
};

struct EndCase {
    const char* name;
    How how;
    Choice choice;
    bool ended;
    const char* factors;  // the first three factors the instrument holds afterwards
    const char* field;    // what Low Alarm shows afterwards
};

class EndWithUnwrittenFactors : public UnwrittenEdits,
                                public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndWithUnwrittenFactors, AsksAndDoesWhatTheAnswerSays) {
    const EndCase& c = GetParam();
    Select(kFactors);
    Sim().Ok("set COM5 factor 2 10");
    Select(kFactors);
    ASSERT_EQ(Text(factors, res::IDC_LOW_ALARM), "10.00");
    Type(factors, res::IDC_LOW_ALARM, "33");
    ClearRx();

    Answer(c.choice);
    EndBy(c.how);
    EXPECT_EQ(m_asked, 1);
    EXPECT_NE(m_question.find("Low Alarm: 33"), std::string::npos) << m_question;
    EXPECT_EQ(main.HasEnded(), c.ended);
    EXPECT_EQ(Sim().State(kUsb)["factors"].substr(0, 7), c.factors);
    EXPECT_EQ(Text(factors, res::IDC_LOW_ALARM), c.field);
    if (c.ended) {
        // Whatever was written, the sign-off comes last.
        ASSERT_TRUE(PumpUntil(
            [&] {
                const std::string rx = Rx();
                return rx.size() >= 2 && rx.substr(rx.size() - 2) == cmd::SignOff();
            },
            kEventMs));
        if (c.choice == Choice::kDiscard) {
            EXPECT_EQ(Hex(Rx()), Hex(cmd::SignOff())) << "nothing but the sign-off";
        }
        return;
    }
    // Stayed: nothing sent, the edit still there, and the next End asks again.
    EXPECT_EQ(Hex(RxSettled(0)), "");
    EXPECT_EQ(main.UnwrittenEdits(), QStringList{"Low Alarm: 33"});
    Answer(Choice::kDiscard);
    EndBy(How::kEnd);
    EXPECT_EQ(m_asked, 2);
    EXPECT_TRUE(main.HasEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EndWithUnwrittenFactors,
    ::testing::Values(
        EndCase{"WriteOnEnd", How::kEnd, Choice::kWrite, true, "1,0,33,", "33"},
        EndCase{"DiscardOnEnd", How::kEnd, Choice::kDiscard, true, "1,0,10,", "10.00"},
        EndCase{"StayOnEnd", How::kEnd, Choice::kStay, false, "1,0,10,", "33"},
        EndCase{"WriteOnCloseBox", How::kCloseBox, Choice::kWrite, true, "1,0,33,", "33"},
        EndCase{"StayOnCloseBox", How::kCloseBox, Choice::kStay, false, "1,0,10,", "33"},
        EndCase{"StayOnEscape", How::kEscape, Choice::kStay, false, "1,0,10,", "33"},
        EndCase{"DiscardOnEscape", How::kEscape, Choice::kDiscard, true, "1,0,10,", "10.00"}),
    [](const ::testing::TestParamInfo<EndCase>& p) { return std::string(p.param.name); });

TEST_F(UnwrittenEdits, AChosenModeIsWrittenWhenTheAnswerIsWrite) {
    Sim().Ok("set COM5 mode 0 1 32");
    Select(kMode);
    mode.GetDlgItem<ui::Button>(res::IDC_OUTPUT_2_10V)->Click();
    Answer(Choice::kWrite);
    EndBy(How::kEnd);
    EXPECT_EQ(m_asked, 1);
    EXPECT_NE(m_question.find("Mode: 2 - 10V"), std::string::npos) << m_question;
    EXPECT_TRUE(main.HasEnded());
    EXPECT_EQ(Sim().State(kUsb)["mode"], "3,1,32");
}

// The current instrument goes and another takes its place: what was typed for the first is not
// written to the second, and the operator is told what was not written.
TEST_F(UnwrittenEdits, ValuesTypedForAnInstrumentThatWentAreNamedNotWrittenToTheNext) {
    Sim().Ok("add usb COM6 SN2002");
    ASSERT_TRUE(PumpUntil([] { return g_instruments.size() == 2; }, kEventMs));
    Select(kFactors);
    Type(factors, res::IDC_LOW_ALARM, "33");
    boxes.Clear();
    Sim().Ok("unplug COM5");
    ASSERT_TRUE(
        PumpUntil([&] { return main.m_strStatus.find("SN2002") != std::string::npos; }, kEventMs));
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() >= 1; }, kEventMs));
    EXPECT_NE(boxes.Records()[0].text.find("Low Alarm: 33"), std::string::npos)
        << boxes.Records()[0].text;
    const std::string com6 = Sim().Received("COM6");
    for (const char* text : {"33", "33.00"}) {
        EXPECT_EQ(com6.find(cmd::FactorWrite(cmd::Factor::LowAlarm, text)), std::string::npos);
    }
    EXPECT_TRUE(main.UnwrittenEdits().isEmpty());
}

TEST_F(UnwrittenEdits, NothingTypedEndsWithoutAQuestion) {
    Select(kFactors);
    Answer(Choice::kStay);
    EndBy(How::kEnd);
    EXPECT_EQ(m_asked, 0);
    EXPECT_TRUE(main.HasEnded());
}

}  // namespace
}  // namespace pagestest
