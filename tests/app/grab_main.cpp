// Offscreen pictures of the main window in its states, for looking at them and for the README, in
// the language the environment chooses:
//     QT_QPA_PLATFORM=offscreen QUORVEL_SIM=.../kestiv-sim [LANG=it_IT.UTF-8] quorvel-grab DIR
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/quorvel_dlg.h"
#include "connection/info_dlg.h"
#include "live/live_controls.h"
#include "live/live_view.h"
#include "live/replay_window.h"
#include "pump_until.h"
#include "sim_client.h"
#include "texts/translations.h"
#include "ui/ui.h"

namespace {

QString g_dir;

void Save(QWidget* w, const char* name) {
    const QString path = QDir(g_dir).filePath(QString::fromLatin1(name) + ".png");
    w->grab().save(path);
    std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
}

using test_support::PumpFor;

// Grabs the next modal dialog as it opens and closes it.
void GrabNextModal(const char* name) {
    ui::SetModalHook([name](ui::Dialog& d) {
        QApplication::processEvents();
        Save(d.GetSafeHwnd(), name);
        d.EndDialog(ui::IDCANCEL);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::InstallUiSeam();
    res::UseSystemLanguage();
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/quorvel-grabs");
    QDir().mkpath(g_dir);
    g_dir = QDir(g_dir).absolutePath();

    const std::filesystem::path work = std::filesystem::temp_directory_path() / "quorvel-grab";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);

    // The demo's instruments and settings: Wi-Fi with "Internet" and 127.0.0.1, so the beacon is
    // a datagram to loopback and the Wi-Fi instrument connects back to 127.0.0.1.
    kestiv_sim::SimProcess sim({"--usb", "COM3:KV-10231", "--wifi", "KV-20488@50111"});
    setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    {
        FILE* settings = std::fopen("WifiSettings.txt", "wb");
        std::fputs("1010\r\n\r\n\r\n50111\r\n127.0.0.1\r\n\r\n\r\n", settings);
        std::fclose(settings);
    }
    {
        CQuorvelDlg window;
        window.Create(nullptr);
        window.ShowWindow(true);
        PumpFor(1000);
        Save(window.GetSafeHwnd(), "1-started");  // the USB instrument, connected

        PumpFor(3000);  // the Wi-Fi instrument connects in
        Save(window.GetSafeHwnd(), "2-readings");

        window.m_tabHost.SelectPage(CMyTabControl::kConnection);
        PumpFor(300);
        window.m_tabHost.m_connection.m_comboInstruments.ShowDropDown(true);
        PumpFor(300);
        Save(window.GetSafeHwnd(), "3-connection");
        window.m_tabHost.m_connection.m_comboInstruments.ShowDropDown(false);

        window.m_tabHost.m_connection.m_comboInstruments.SetEditText("Pump house");
        window.m_tabHost.m_connection.m_nSelection = 0;
        window.m_tabHost.SelectPage(CMyTabControl::kReadings);
        PumpFor(2500);
        Save(window.GetSafeHwnd(), "docs-readings");

        // A recording across a reset, a factor change and an unplug, opened again in the Live
        // view. The Wi-Fi instrument goes first, so that the unplug leaves no other to switch to.
        {
            sim.Ok("wifi KV-20488 off");
            PumpFor(1500);
            live::LiveControls& live = *window.Live();
            live.Open();
            const QString csv = QString::fromStdString((work / "demo-recording.csv").string());
            live.StartRecording(csv);
            PumpFor(8000);
            QTimer::singleShot(300, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->button(QMessageBox::Yes)->click();
                }
            });
            window.m_tabHost.m_readings.SendMessage(
                ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_RESET, ui::BN_CLICKED), 0);
            PumpFor(8000);
            window.m_tabHost.SelectPage(CMyTabControl::kFactors);
            PumpFor(1500);
            window.m_tabHost.m_factors.SetDlgItemText(res::IDC_HIGH_ALARM, "75");
            window.m_tabHost.SelectPage(CMyTabControl::kReadings);
            PumpFor(8000);
            sim.Ok("unplug COM3");
            PumpFor(6000);
            sim.Ok("plug COM3");
            PumpFor(8000);
            live.StopRecording();
            live::ReplayWindow* replay = live.OpenRecording(csv);
            test_support::PumpUntil([replay] { return !replay->Loading(); }, 10000);
            replay->resize(1100, 560);
            replay->Fit();
            PumpFor(500);
            Save(replay, "docs-replay");
            replay->close();
            live.View()->close();
            sim.Ok("wifi KV-20488 50111");
            PumpFor(3000);
        }

        // The instrument falls silent: its readings go grey, the status line says since when.
        sim.Ok("fault COM3 silence on");
        PumpFor(2500);
        Save(window.GetSafeHwnd(), "12-stale");
        sim.Ok("fault COM3 silence off");
        PumpFor(1000);

        window.m_tabHost.SelectPage(CMyTabControl::kFactors);
        PumpFor(1500);
        Save(window.GetSafeHwnd(), "4-factors");
        window.m_tabHost.SelectPage(CMyTabControl::kMode);
        PumpFor(1000);
        Save(window.GetSafeHwnd(), "5-mode");

        // Typed but not written: Low Alarm waits, Offset is refused; End asks what becomes of
        // them (answered Stay once grabbed), and they are discarded.
        window.m_tabHost.SelectPage(CMyTabControl::kFactors);
        PumpFor(1000);
        CFactors& factors = window.m_tabHost.m_factors;
        factors.SetDlgItemText(res::IDC_LOW_ALARM, "33");
        factors.SetDlgItemText(res::IDC_OFFSET, "abc");
        factors.GetDlgItem(res::IDC_OFFSET)->SetFocus();
        factors.GetDlgItem(res::IDC_RATE_SCALING)->SetFocus();
        PumpFor(300);
        Save(window.GetSafeHwnd(), "13-factors-unwritten");
        QTimer::singleShot(300, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Save(box, "14-end-question");
                if (auto* stay = box->findChild<QPushButton*>(QStringLiteral("stay"))) {
                    stay->click();
                }
            }
        });
        window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
        factors.DiscardEdits();

        window.m_tabHost.SelectPage(CMyTabControl::kConnection);
        PumpFor(300);
        GrabNextModal("6-serial-number");
        window.m_tabHost.m_connection.SendMessage(
            ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_SERIAL_NO, ui::BN_CLICKED), 0);
        GrabNextModal("7-about");
        window.SendMessage(ui::WM_SYSCOMMAND, ui::IDM_ABOUTBOX, 0);
        for (const int id : {res::IDD_INFO_NAME, res::IDD_INFO_REMOTE}) {
            GrabNextModal(id == res::IDD_INFO_NAME ? "8-help-name" : "9-help-remote");
            CInfo::Show(id);
        }
        ui::SetModalHook({});

        // A question as the operator sees it, with Qt's own buttons: Reset on the Readings page,
        // answered No once it is grabbed.
        window.m_tabHost.SelectPage(CMyTabControl::kReadings);
        PumpFor(300);
        QTimer::singleShot(300, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Save(box, "11-reset-question");
                box->button(QMessageBox::No)->click();
            }
        });
        window.m_tabHost.m_readings.SendMessage(ui::WM_COMMAND,
                                                ui::MAKEWPARAM(res::IDC_RESET, ui::BN_CLICKED), 0);

        sim.Ok("unplug COM3");
        sim.Ok("wifi KV-20488 off");
        PumpFor(1500);
        Save(window.GetSafeHwnd(), "10-unplugged");
        window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    }
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work);
    return 0;
}
