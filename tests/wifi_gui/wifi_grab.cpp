// Writes offscreen pictures of the Wi-Fi setup dialog (filled in) and of every Italian template,
// for looking at them (not a test):
//     QT_QPA_PLATFORM=offscreen wifi-grab /tmp/grabs
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "ui/ui.h"
#include "wifi/wifi_setup_dlg.h"

namespace {

void Save(QWidget* w, const QString& dir, const QString& name) {
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    w->grab().save(path);
    std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(dir);
    // The dialog reads WifiSettings.txt from the working directory: run it where there is none,
    // or where the one to show lies.
    CWifiSetup wifi;
    ui::SetModalHook([&](ui::Dialog& d) {
        d.SetDlgItemText(res::IDC_SSID, "Plant network");
        d.SetDlgItemText(res::IDC_WIFI_PASSWORD, "secret");
        d.SetDlgItemText(res::IDC_PORT, "50111");
        QApplication::processEvents();
        Save(d.GetSafeHwnd(), dir, QStringLiteral("wifi-setup"));
        // Internet with a host name: the remote-access group and the dynamic-DNS fields open.
        d.GetDlgItem<ui::ComboBox>(res::IDC_NETWORK)->SetCurSel(1);
        d.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_NETWORK, ui::CBN_SELCHANGE));
        d.SetDlgItemText(res::IDC_IP_ADDRESS, "plant.example");
        d.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_IP_ADDRESS, ui::EN_KILLFOCUS));
        d.SetDlgItemText(res::IDC_DNS_ADDRESS, "dyn.example.net");
        d.SetDlgItemText(res::IDC_DNS_PASSWORD, "secret");
        QApplication::processEvents();
        Save(d.GetSafeHwnd(), dir, QStringLiteral("wifi-setup-internet"));
        d.EndDialog(ui::IDCANCEL);
    });
    wifi.DoModal();
    ui::SetModalHook({});

    res::SetLanguage(res::Language::Italian);
    ui::Dialog host(res::IDD_QUORVEL_DIALOG);
    host.Create(nullptr);
    host.ShowWindow(true);
    auto* tab = host.GetDlgItem<ui::TabCtrl>(res::IDC_TAB);
    for (int i = 0; i < 4; ++i) {
        tab->InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i));
    }
    host.SetDlgItemText(res::IDC_STATUS, res::LoadString(res::IDS_DISCONNECTED));
    for (const res::DialogTemplate& t : res::ItalianTemplates()) {
        ui::Dialog d(t.id);
        const bool child = (t.style & res::Child) != 0;
        d.Create(child ? &host : nullptr);
        d.ShowWindow(true);
        QApplication::processEvents();
        Save(d.GetSafeHwnd(), dir, QStringLiteral("it-%1").arg(t.id));
        if (t.id == res::IDD_READINGS) {
            Save(host.GetSafeHwnd(), dir, QStringLiteral("it-main"));
        }
    }
    return 0;
}
