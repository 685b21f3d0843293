// SPDX-License-Identifier: GPL-3.0-or-later
// Offscreen pictures of configurations in the demo's setting, for looking at them and for the
// README: KV-10231's configuration saved and compared, cloned onto KV-20488, both histories,
// and an older entry restored.
//     QT_QPA_PLATFORM=offscreen QUORVEL_SIM=.../kestiv-sim quorvel-config-grab DIR
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/quorvel_dlg.h"
#include "config_ui/compare_dlg.h"
#include "config_ui/config_actions.h"
#include "config_ui/history_dlg.h"
#include "connection/connection_page.h"
#include "link/discovery.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace {

QString g_dir;

void Save(QWidget* w, const char* name) {
    const QString path = QDir(g_dir).filePath(QString::fromLatin1(name) + ".png");
    w->grab().save(path);
    std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
}

void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ui::PumpMessages(10);
    }
}

// Chooses a menu entry of the Configuration button and waits until the action has returned.
void Choose(QToolButton* button, const char* name, const std::string& file,
            std::function<void(QDialog&)> onDialog) {
    config::ConfigurationActions::SetFileChooser(
        [file](config::ConfigurationActions::FilePurpose, const QString&) {
            return QString::fromStdString(file);
        });
    config::ConfigurationActions::SetDialogHook([onDialog](QDialog& d) {
        QApplication::processEvents();
        onDialog(d);
        if (d.isVisible()) {
            d.reject();
        }
    });
    bool done = false;
    auto* actions = button->window()->findChild<config::ConfigurationActions*>();
    const QMetaObject::Connection c = QObject::connect(
        actions, &config::ConfigurationActions::actionFinished, [&done] { done = true; });
    emit button->menu()->aboutToShow();  // as the click that opens it
    QAction* action = button->menu()->findChild<QAction*>(QString::fromLatin1(name));
    if (!action->isEnabled()) {
        std::printf("%s: not enabled\n", name);
        return;
    }
    action->trigger();
    for (int i = 0; i < 2000 && !done; ++i) {
        ui::PumpMessages(10);
    }
    QObject::disconnect(c);
}

// Makes the USB (network: false) or the Wi-Fi instrument current, as choosing it does.
void Connect(bool network) {
    for (std::size_t i = 0; i < g_instruments.size(); ++i) {
        if ((g_instruments[i].bNetwork != 0) == network) {
            ConnectInstrument(static_cast<int>(i));
            return;
        }
    }
    std::printf("no %s instrument to connect\n", network ? "Wi-Fi" : "USB");
}

void Write(QDialog& d) {
    if (auto* compare = qobject_cast<config::CompareDialog*>(&d);
        compare != nullptr && compare->WriteButton() != nullptr) {
        compare->WriteButton()->click();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::InstallUiSeam();
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/quorvel-grabs");
    QDir().mkpath(g_dir);
    g_dir = QDir(g_dir).absolutePath();

    const std::filesystem::path work = std::filesystem::temp_directory_path() / "quorvel-cfg-grab";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);

    // The demo's instruments and settings (loopback only).
    kestiv_sim::SimProcess sim({"--usb", "COM3:KV-10231", "--wifi", "KV-20488@50111"});
    setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    {
        FILE* settings = std::fopen("WifiSettings.txt", "wb");
        std::fputs("1010\r\n\r\n\r\n50111\r\n127.0.0.1\r\n\r\n\r\n", settings);
        std::fclose(settings);
    }
    // Boxes are printed and answered with OK or Yes.
    ui::SetMessageBoxHook([](const ui::MessageBoxRequest& r) {
        std::printf("box: %s\n", r.text.c_str());
        return (r.style & 0xF) == ui::MB_YESNO ? ui::IDYES : ui::IDOK;
    });
    sim.Ok("set COM3 factor 0 1.25");
    sim.Ok("set COM3 factor 5 250");
    sim.Ok("set COM3 mode 4 0 45");
    {
        CQuorvelDlg window;
        window.Create(nullptr);
        window.ShowWindow(true);
        PumpFor(3500);  // KV-10231 connected; the Wi-Fi instrument connects in
        Connect(false);
        window.m_tabHost.SelectPage(CMyTabControl::kReadings);
        PumpFor(1000);
        Save(window.GetSafeHwnd(), "config-1-main");
        auto* button =
            window.GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("configuration"));

        // The menu, opened as a click opens it.
        QTimer::singleShot(300, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                Save(popup, "config-2-menu");
                popup->close();
            }
        });
        button->showMenu();

        // The operator sets KV-10231 up on its Factors page, then saves its configuration.
        window.m_tabHost.SelectPage(CMyTabControl::kFactors);
        PumpFor(500);
        window.m_tabHost.m_factors.SetDlgItemText(res::IDC_HIGH_ALARM, "180.00");
        window.m_tabHost.SelectPage(CMyTabControl::kReadings);
        PumpFor(500);
        const std::string file = (work / "KV-10231.json").string();
        Choose(button, "save", file, [](QDialog&) {});

        // Someone turns the instrument's knobs; comparing shows what moved.
        sim.Ok("set COM3 factor 1 2.5");
        sim.Ok("set COM3 mode 4 0 30");
        Choose(button, "compare", file, [](QDialog& d) { Save(&d, "config-3-compare"); });

        // Cloning onto the Wi-Fi instrument KV-20488.
        Connect(true);
        PumpFor(500);
        Choose(button, "load", file, [](QDialog& d) {
            Save(&d, "config-4-clone");
            Write(d);
        });
        Save(window.GetSafeHwnd(), "config-5-after-clone");

        // Back on KV-10231 the operator changes its Offset; then looks at both histories and
        // restores the older entry of KV-10231.
        Connect(false);
        window.m_tabHost.SelectPage(CMyTabControl::kFactors);
        PumpFor(500);
        window.m_tabHost.m_factors.SetDlgItemText(res::IDC_OFFSET, "5.00");
        window.m_tabHost.SelectPage(CMyTabControl::kReadings);
        PumpFor(500);
        Choose(button, "history", {}, [](QDialog& d) {
            auto* history = qobject_cast<config::HistoryDialog*>(&d);
            if (history == nullptr) {
                Save(&d, "config-7-restore");
                Write(d);
                return;
            }
            Save(&d, "config-6-history");
            if (history->Entries()->topLevelItemCount() > 1) {
                history->Entries()->setCurrentItem(history->Entries()->topLevelItem(1));
                QApplication::processEvents();
                Save(&d, "config-6-history-older");
                history->RestoreButton()->click();
                QApplication::processEvents();
                Save(&d, "config-8-history-after-restore");
            }
            history->Instruments()->setCurrentIndex(1);
            QApplication::processEvents();
            Save(&d, "config-9-history-other");
        });
        window.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    }
    std::printf("kept in %s\n", work.c_str());
    std::filesystem::current_path("/");
    return 0;
}
