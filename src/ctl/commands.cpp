// SPDX-License-Identifier: GPL-3.0-or-later
#include <utility>

#include "ctl/ctl.h"
#include "serve/service.h"

namespace ctl {
namespace {

// What runs each command of the table (command_table.cpp).
const std::pair<const char*, Run> kRuns[] = {
    {"help", &Help},       {"list", &List},           {"read", &Read},     {"get", &Get},
    {"set", &Set},         {"reset", &Reset},         {"backup", &Backup}, {"compare", &Compare},
    {"restore", &Restore}, {"provision", &Provision}, {"name", &Name},     {"serve", &serve::Main},
};

// Exact, case-sensitive search of kRuns; a name without an entry gives nullptr, which Main reports
// as an unknown command.
Run RunOf(const QString& name) {
    for (const auto& [command, run] : kRuns) {
        if (QLatin1StringView(command) == name) {
            return run;
        }
    }
    return nullptr;
}

}  // namespace

int Main(const QStringList& args) {
    if (args.isEmpty()) {
        Help({});
        return kUsage;
    }
    const QString& name = args.front();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        return Help(args.mid(1));
    }
    if (name == QLatin1String("--version")) {
        Out(QStringLiteral("quorvelctl %1").arg(QCoreApplication::applicationVersion()));
        return kDone;
    }
    // The name must be in both tables: the command table for options and help, kRuns for the
    // function. A command added to only one of them ends in the error below.
    const Run run = FindCommand(name) != nullptr ? RunOf(name) : nullptr;
    if (run == nullptr) {
        Error(Text::tr("no command %1; \"quorvelctl help\" lists them").arg(name));
        return kUsage;
    }
    const QStringList rest = args.mid(1);
    // Looked for before the command's own parser runs, so "read X --help" becomes Help({"read"})
    // whatever else is on the line. For help itself the arguments go through unchanged.
    if (rest.contains(QLatin1String("--help")) && name != QLatin1String("help")) {
        return Help({name});
    }
    return run(rest);
}

}  // namespace ctl
