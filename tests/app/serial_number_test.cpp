// The hidden serial-number function and its dialog.

#include "app_fixture.h"

#include <QLineEdit>
#include <QTest>

#include "connection/serial_number_dlg.h"
#include "link/instrument_link.h"
#include "protocol/command_set.h"

namespace apptest {
namespace {

std::string WriteFrame(const std::string& serial) {
    return "\x0c" + serial + "\x0d";
}

std::size_t Count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

enum class Answer { Escape, CloseBox, TypeAndOk, TypeAndOkUnacknowledged };

struct SerialCase {
    const char* name;
    Answer answer;
    std::string written;    // the frame's serial number
    std::size_t writes;     // how many times it went out (at least, when acknowledged)
    std::string simSerial;  // what the instrument holds afterwards
    std::string shownName;  // edit field and status afterwards
    std::size_t boxes;
};

class SerialNumber : public AppTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialNumber, WritesTheNumberTheDialogEndsWith) {
    const SerialCase& c = GetParam();
    Work().Write("DevicesDB.str", DevicesDbBytes({{"SN1001", "Pump"}}));
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(Status(), "Connected to Pump (USB, COM5)");
    if (c.answer == Answer::TypeAndOkUnacknowledged) {
        Sim().Ok("fault COM5 noack on");
    }
    Sim().ClearReceived("COM5");

    int shown = 0;
    ui::SetModalHook([&](ui::Dialog& d) {
        ++shown;
        ASSERT_EQ(d.GetTemplateId(), res::IDD_SERIAL_NUMBER);
        auto* field = qobject_cast<QLineEdit*>(d.GetDlgItem(res::IDC_SERIAL)->GetSafeHwnd());
        EXPECT_EQ(field->text(), "SN1001");
        EXPECT_EQ(d.GetSafeHwnd()->focusWidget(), d.GetDlgItem(ui::IDOK)->GetSafeHwnd());
        if (c.answer == Answer::Escape || c.answer == Answer::CloseBox) {
            field->setText("SN2002");  // typed, then cancelled
            if (c.answer == Answer::Escape) {
                QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Escape);
            } else {
                d.GetSafeHwnd()->close();
            }
        } else {
            field->setText(QString::fromStdString(c.written));
            QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return);
        }
    });
    ui::MessageBoxRecorder boxes;
    ClickButton(Connection(), res::IDC_SERIAL_NO);

    EXPECT_EQ(shown, 1);
    if (c.writes == 0) {
        // Everything sent before the Readings page's first poll has arrived once that poll has:
        // no serial-number frame (0x0C) among it.
        ClickTab(CMyTabControl::kReadings);
        ASSERT_TRUE(PumpUntil(
            [&] { return Sim().Received("COM5").find(cmd::ReadingsPoll()) != std::string::npos; },
            5000));
        const std::string received = Sim().Received("COM5");
        EXPECT_EQ(received.find('\x0c'), std::string::npos) << kestiv_sim::Hex(received);
    }
    // Once the instrument has read them all: unanswered, every attempt goes out; answered, the
    // write may go out once more when an acknowledge comes after the wait for it.
    const auto writes = [&] { return Count(Sim().Received("COM5"), WriteFrame(c.written)); };
    EXPECT_TRUE(kestiv_sim::WaitUntil([&] { return writes() >= c.writes; }, 5000));
    if (c.answer != Answer::TypeAndOk) {
        EXPECT_EQ(writes(), c.writes);
    }
    EXPECT_EQ(Sim().State("COM5")["serial"], c.simSerial);
    EXPECT_EQ(Combo().lineEdit()->text().toStdString(), c.shownName);
    EXPECT_EQ(Status(), "Connected to " + c.shownName + " (USB, COM5)");
    EXPECT_EQ(boxes.Count(), c.boxes);
    // The name file learns of it only with the next save.
    EXPECT_EQ(ParseDevicesDb(Work().Read("DevicesDB.str")), (NameRecords{{"SN1001", "Pump"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SerialNumber,
    ::testing::Values(
        // Cancelled: nothing is sent, and the instrument keeps its serial number and its name.
        SerialCase{"Escape", Answer::Escape, "SN2002", 0, "SN1001", "Pump", 0},
        SerialCase{"CloseBox", Answer::CloseBox, "SN2002", 0, "SN1001", "Pump", 0},
        SerialCase{"NewNumber", Answer::TypeAndOk, "SN2002", 1, "SN2002", "SN2002", 0},
        // Five unacknowledged writes, then the operator is told; the name stays.
        SerialCase{"NeverAcknowledged", Answer::TypeAndOkUnacknowledged, "SN2002",
                   CConnection::kSerialWriteAttempts, "SN2002", "Pump", 1}),
    [](const ::testing::TestParamInfo<SerialCase>& p) { return std::string(p.param.name); });

TEST_F(AppTest, SerialNumberFunctionWithoutAnInstrumentDoesNothing) {
    StartSim({});
    OpenWindow();
    int shown = 0;
    ui::SetModalHook([&](ui::Dialog& d) {
        ++shown;
        d.EndDialog(ui::IDOK);
    });
    ui::MessageBoxRecorder boxes;
    ClickButton(Connection(), res::IDC_SERIAL_NO);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Status(), "Disconnected");
}

TEST_F(AppTest, AnEmptySerialNumberIsNotWritten) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    Sim().ClearReceived("COM5");
    ui::SetModalHook([&](ui::Dialog& d) {
        d.SetDlgItemText(res::IDC_SERIAL, "");
        QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return);
    });
    ui::MessageBoxRecorder boxes;
    ClickButton(Connection(), res::IDC_SERIAL_NO);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(Sim().Received("COM5").find('\x0c'), std::string::npos);
    EXPECT_EQ(Sim().State("COM5")["serial"], "SN1001");
}

}  // namespace
}  // namespace apptest
