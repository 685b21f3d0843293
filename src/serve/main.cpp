// SPDX-License-Identifier: GPL-3.0-or-later
// quorvel-serve: the service mode on its own (quorvelctl serve runs the same serve::Main).
#include <QCoreApplication>
#include <QStringList>

#include "serve/service.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return serve::Main(args);
}
