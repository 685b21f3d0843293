// quorvel: the desktop utility for the Kestiv-USB instruments.
#include <QApplication>

#include "app/quorvel_app.h"
#include "res/translations.h"
#include "ui/pump.h"

int main(int argc, char** argv) {
    // Fractional desktop scales are honoured as they are; dialog units follow the font.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("1.2"));
    QApplication::setDesktopFileName(QStringLiteral("org.quorvel.Quorvel"));
    // English, or the user's language where the utility has it (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG).
    res::UseSystemLanguage();
    ui::InstallUiSeam();

    CQuorvelApp theApp;
    return theApp.Run();
}
