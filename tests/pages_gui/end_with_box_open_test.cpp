// End and a signal while a box is open that some window raised with its own loop (the Live
// view's warnings and file dialog, the question about typed values): the box goes, the handler
// that raised it returns, and the utility ends with the sign-off.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <string>

#include "live/live_controls.h"
#include "live/live_view.h"
#include "pages_fixture.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

constexpr int kEventMs = 10000;
// Should End not close the box, this does, so that a failing test ends.
constexpr int kFallbackMs = 5000;

enum class Box { kExportFailed, kRecordingRefused, kFileDialog, kTypedValuesQuestion };
enum class How { kEnd, kSignal };

struct Case {
    const char* name;
    Box box;
    How how;
};

class EndWithBoxOpen : public PagesTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        live::LiveControls::SetFileChooser({});
        PagesTest::TearDown();
    }
    // Raises the box from an event of its own, as a click would; true once that handler returned.
    void Raise(Box box) {
        live::LiveControls& controls = *main.Live();
        const QString nowhere = QString::fromStdString(workDir / "no/such/folder/file");
        switch (box) {
            case Box::kExportFailed:
            case Box::kFileDialog:
                if (box == Box::kExportFailed) {
                    live::LiveControls::SetFileChooser(
                        [nowhere](live::LiveControls::FilePurpose, const QString&) {
                            return nowhere + QStringLiteral(".png");
                        });
                }
                controls.Open();
                QTimer::singleShot(0, main.GetSafeHwnd(), [this, &controls] {
                    controls.View()
                        ->findChild<QAbstractButton*>(QStringLiteral("exportPng"))
                        ->click();
                    m_returned = true;
                });
                break;
            case Box::kRecordingRefused:
                QTimer::singleShot(0, main.GetSafeHwnd(), [this, &controls, nowhere] {
                    (void)controls.StartRecording(nowhere + QStringLiteral(".csv"));
                    m_returned = true;
                });
                break;
            case Box::kTypedValuesQuestion:
                Select(kFactors);
                Type(factors, res::IDC_LOW_ALARM, "33");
                QTimer::singleShot(0, main.GetSafeHwnd(), [this] {
                    main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED),
                                     0);
                    m_returned = true;
                });
                break;
        }
    }
    // Once the box is up: End or the signal's way in, and a fallback that closes it later.
    void EndWhenUp(How how) {
        auto* timer = new QTimer(main.GetSafeHwnd());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, how] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || box == main.GetSafeHwnd()) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            m_boxSeen = box->metaObject()->className();
            QTimer::singleShot(kFallbackMs, box, [this, box] {
                m_closedByFallback = true;
                box->close();
            });
            if (how == How::kSignal) {
                main.EndWithoutAsking();  // what SIGTERM and SIGINT do
            } else {
                main.PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
            }
        });
        timer->start(10);
    }

    bool m_returned = false;
    bool m_closedByFallback = false;
    std::string m_boxSeen;
};

TEST_P(EndWithBoxOpen, TheBoxGoesAndTheUtilityEnds) {
    const Case& c = GetParam();
    const std::string factorsBefore = Sim().State(kUsb)["factors"];
    ClearRx();
    Raise(c.box);
    EndWhenUp(c.how);
    ASSERT_TRUE(PumpUntil([&] { return m_returned && main.HasEnded(); }, kEventMs))
        << "returned " << m_returned << ", ended " << main.HasEnded();
    EXPECT_FALSE(m_closedByFallback) << m_boxSeen << " stayed open";
    EXPECT_EQ(m_boxSeen, c.box == Box::kFileDialog ? "QFileDialog" : "QMessageBox");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::string rx = Rx();
            return rx.size() >= 2 && rx.substr(rx.size() - 2) == cmd::SignOff();
        },
        kEventMs));
    EXPECT_EQ(Hex(Rx().substr(Rx().size() - 2)), Hex(cmd::SignOff()));
    EXPECT_EQ(Sim().State(kUsb)["factors"], factorsBefore) << "nothing typed was written";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, EndWithBoxOpen,
    ::testing::Values(Case{"ExportFailedEnd", Box::kExportFailed, How::kEnd},
                      Case{"ExportFailedSignal", Box::kExportFailed, How::kSignal},
                      Case{"RecordingRefusedEnd", Box::kRecordingRefused, How::kEnd},
                      Case{"RecordingRefusedSignal", Box::kRecordingRefused, How::kSignal},
                      Case{"FileDialogEnd", Box::kFileDialog, How::kEnd},
                      Case{"FileDialogSignal", Box::kFileDialog, How::kSignal},
                      // End while the question is open is the question's own Stay.
                      Case{"TypedValuesQuestionSignal", Box::kTypedValuesQuestion, How::kSignal}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pagestest
