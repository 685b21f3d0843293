// SPDX-License-Identifier: GPL-3.0-or-later
// quorvelctl: the Kestiv-USB instruments from the command line and from scripts.
#include <QCoreApplication>

#include "ctl/ctl.h"
#include "ctl/session.h"
#include "texts/translations.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // English, or the user's language where the program has it (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG), as the window utility chooses it.
    res::UseSystemLanguage();
    quorvel::InstallUiSeam(&ctl::Seam());
    const int status = ctl::Main(QCoreApplication::arguments().mid(1));
    quorvel::InstallUiSeam(nullptr);
    return status;
}
