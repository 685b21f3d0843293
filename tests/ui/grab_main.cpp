// Writes offscreen pictures of every dialog template, for looking at layouts, in the language the
// environment chooses:
//     QT_QPA_PLATFORM=offscreen [LANG=it_IT.UTF-8] ui-grab /tmp/grabs
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "texts/translations.h"
#include "ui/ui.h"

namespace {

void Save(QWidget* w, const QString& dir, int id) {
    const QString path = QDir(dir).filePath(QStringLiteral("template-%1.png").arg(id));
    w->grab().save(path);
    std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    QDir().mkpath(dir);
    // Comes before the first dialog is built and the first string is loaded, so that they all get
    // the chosen language.
    res::UseSystemLanguage();

    // Serves as the parent of the child templates and stays alive through the loop; its own
    // picture is taken last, once its tabs are filled.
    ui::Dialog host(res::IDD_QUORVEL_DIALOG);
    host.Create(nullptr);
    host.ShowWindow(true);
    for (const res::DialogTemplate& t : res::AllTemplates()) {
        if (t.id == res::IDD_QUORVEL_DIALOG) {
            continue;
        }
        ui::Dialog d(t.id);
        const bool child = (t.style & res::Child) != 0;
        d.Create(child ? &host : nullptr);
        d.ShowWindow(true);
        if (t.id == res::IDD_READINGS) {
            auto* slider = d.GetDlgItem<ui::SliderCtrl>(res::IDC_SENSITIVITY);
            // Sample values keep the controls from being drawn empty; the position 23 lies inside
            // the range of 0 to 63 set here.
            slider->SetRange(0, 63);
            slider->SetTicFreq(8);
            slider->SetPos(23);
            d.SetDlgItemText(res::IDC_RATE, "1234.5");
            d.SetDlgItemText(res::IDC_ANALOGUE, "12.34 mA");
        }
        if (t.id == res::IDD_CONNECTION) {
            auto* combo = d.GetDlgItem<ui::ComboBox>(res::IDC_INSTRUMENTS);
            combo->AddString("Pump house");
            combo->SetEditText("Pump house");
        }
        if (t.id == res::IDD_MODE) {
            d.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, res::IDC_OUTPUT_4_20MA);
            d.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, res::IDC_INPUT_STD);
        }
        // Lets pending layout and paint work finish, so that the picture shows the sizes and texts
        // just set.
        QApplication::processEvents();
        Save(d.GetSafeHwnd(), dir, t.id);
    }
    // The main window with its tab header filled and the Readings page laid over it.
    auto* tab = host.GetDlgItem<ui::TabCtrl>(res::IDC_TAB);
    // The four tab captions are looked up at consecutive string ids, beginning with
    // IDS_TAB_READINGS, so that order has to hold in the string table.
    for (int i = 0; i < 4; ++i) {
        tab->InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i));
    }
    QApplication::processEvents();
    Save(host.GetSafeHwnd(), dir, res::IDD_QUORVEL_DIALOG);
    return 0;
}
