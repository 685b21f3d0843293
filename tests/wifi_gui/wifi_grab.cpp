// Writes offscreen pictures of the Wi-Fi setup dialog (filled in), for looking at it (not a test),
// in the language the environment chooses:
//     QT_QPA_PLATFORM=offscreen [LANG=it_IT.UTF-8] wifi-grab /tmp/grabs
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "texts/translations.h"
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
    res::UseSystemLanguage();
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

    return 0;
}
