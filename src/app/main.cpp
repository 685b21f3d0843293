// quorvel: the desktop utility for the Kestiv-USB instruments.
#include <QApplication>

#include "app/quorvel_app.h"
#include "app/visible_focus.h"
#include "res/translations.h"
#include "ui/pump.h"

int main(int argc, char** argv) {
    // Fractional desktop scales are honoured as they are; dialog units follow the font.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    UseVisibleFocus(app);
    // The window's class on X11 (the application's name) and its id on Wayland (the menu entry's
    // name): the menu entry's StartupWMClass and file name, set by the build, so the desktop
    // matches the window to its entry.
    QApplication::setApplicationName(QStringLiteral(QUORVEL_WM_CLASS));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    QApplication::setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
    // English, or the user's language where the utility has it (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG).
    res::UseSystemLanguage();
    ui::InstallUiSeam();

    CQuorvelApp theApp;
    return theApp.Run();
}
