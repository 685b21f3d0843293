// quorvel: the desktop utility for the Kestiv-USB instruments.
#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

#include "app/quorvel_app.h"
#include "app/visible_focus.h"
#include "live/replay_window.h"
#include "texts/translations.h"
#include "ui/pump.h"

namespace {

// The file of --open FILE or --open=FILE; an empty text when --open has no file.
std::optional<QString> FileToOpen(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1StringView("--open")) {
            return arguments.value(i + 1);
        }
        if (arguments[i].startsWith(QLatin1StringView("--open="))) {
            return arguments[i].mid(7);
        }
    }
    return std::nullopt;
}

}  // namespace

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

    // A recording looked at again: its window alone, no instrument is looked for.
    if (const std::optional<QString> file = FileToOpen(QApplication::arguments())) {
        if (file->isEmpty()) {
            std::fputs("quorvel: --open needs a file: quorvel --open FILE.csv\n", stderr);
            return 2;
        }
        live::ReplayWindow window;
        window.show();
        window.Open(*file);
        return QApplication::exec();
    }

    CQuorvelApp theApp;
    return theApp.Run();
}
