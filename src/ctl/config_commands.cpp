// SPDX-License-Identifier: GPL-3.0-or-later
// backup, compare and restore: the configuration file, as the window's configuration menu uses it.
#include <QFile>
#include <QTextStream>

#include <unistd.h>

#include "config/apply.h"
#include "config/config_file.h"
#include "config/instrument_access.h"
#include "ctl/ctl.h"
#include "ctl/session.h"
#include "link/instrument_link.h"
#include "platform/private_file.h"

namespace ctl {
namespace {

using config::Difference;

// The serial number with the name in brackets, as in "123 (Pump)"; the serial number alone when
// the name is empty or merely repeats it.
QString Who(const config::Identity& id) {
    const QString serial = FromCore(id.serial);
    const QString name = FromCore(id.name);
    return name.isEmpty() || name == serial ? serial : QStringLiteral("%1 (%2)").arg(serial, name);
}

// Instrument, file name and, for the commands that need them, the instrument's values afresh.
struct Target {
    QString instrument;
    QString file;
};

// Fills both results and returns kDone, or prints the usage error itself and returns the status
// the caller has to pass on. The parsed arguments go back too, because Restore still has to look
// for --yes in them.
int TwoArguments(const char* command, const QStringList& argv, Target* target, Args* parsed) {
    *parsed = Parse(command, argv);
    // Tested before the count: after an unknown option its value is left among the positional
    // arguments, and a complaint about their number would hide the real mistake.
    if (!parsed->error.isEmpty()) {
        return UsageError(command, parsed->error);
    }
    if (parsed->positional.size() != 2) {
        return UsageError(command, Text::tr("an instrument and a file are needed"));
    }
    *target = {parsed->positional[0], parsed->positional[1]};
    return kDone;
}

// The turn on the link lasts until this function returns, so it spans the whole read and is over
// before a caller prints or asks anything.
config::ReadResult ReadInstrument(Session& session) {
    const config::LinkTurn turn(session.Link());
    return config::ReadConfiguration(session.Link(), Recorder());
}

// One line per value: label, the instrument's, the file's, "*" where they differ.
void PrintTable(const std::vector<Difference>& differences, bool onlyDiffering) {
    // With onlyDiffering, as Restore calls it, equal values are left out; Compare shows them as
    // well.
    for (const Difference& d : differences) {
        if (onlyDiffering && !d.differs) {
            continue;
        }
        QString mark = d.differs ? QStringLiteral("*") : QString();
        // The remark follows the "*" in the same column, so a limited value adds no fifth field.
        if (d.limited) {
            mark += QLatin1Char(' ') + Text::tr("(above its limit: the limit is written)");
        }
        // All four texts are put in by one call, so a "%1" inside a value is not taken for a place
        // marker. Trimming removes the tab left behind by an empty mark: an equal value ends after
        // its third column.
        Out(QStringLiteral("%1\t%2\t%3\t%4")
                .arg(config::Label(d.item), config::DisplayText(d.item, d.instrument),
                     config::DisplayText(d.item, d.wanted), mark)
                .trimmed());
    }
}

std::optional<config::Configuration> ReadFile(const QString& path, bool load) {
    // The message is printed here, so on an empty result the callers only return kFileError. The
    // load flag just selects the wording: Restore adds that nothing was written.
    const config::FileResult file = config::ReadConfigurationFile(path);
    if (!file.configuration) {
        Error((load ? Text::tr("%1 cannot be loaded; nothing was written.\n%2")
                    : Text::tr("%1 cannot be used.\n%2"))
                  .arg(path, file.error));
    }
    return file.configuration;
}

// Asks on standard error, which keeps the question out of the table on standard output. Only a
// clear yes gives true; an empty line, the end of the input or a standard input that cannot be
// opened all count as no.
bool Confirmed(const QString& question) {
    QTextStream err(stderr);
    err << question << ' ' << Text::tr("[y/N]") << ' ' << Qt::flush;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QString answer = QString::fromLocal8Bit(in.readLine(256)).trimmed().toLower();
    if (::isatty(STDIN_FILENO) != 1) {
        err << '\n' << Qt::flush;  // the answer came from elsewhere: no line end was typed
    }
    // The English answers hold in every language, next to the translated ones. The input was
    // trimmed and put in lower case above, so " Y " is a yes too.
    return answer == QLatin1String("y") || answer == QLatin1String("yes") ||
           answer == Text::tr("y") || answer == Text::tr("yes");
}

}  // namespace

// Saves all values or none. The order matters: arguments, then the target path, then the
// instrument, and the file is written last.
int Backup(const QStringList& argv) {
    Target target;
    Args args;
    if (const int status = TwoArguments("backup", argv, &target, &args); status != kDone) {
        return status;
    }
    // A device, a FIFO, a directory or a symbolic link at the path is refused before the
    // instrument is asked anything, and left as it is.
    std::string refusal;
    // An empty result means refused, with the reason in refusal.
    if (quorvel::WritableTarget(QFile::encodeName(target.file).toStdString(),
                                quorvel::Links::kRefuse, &refusal)
            .empty()) {
        Error(
            Text::tr("The configuration was not saved.\n%1")
                .arg(target.file + QStringLiteral(": ") + QString::fromLocal8Bit(refusal.c_str())));
        return kFileError;
    }
    Session session;
    if (const int status = session.StartAndOpen(target.instrument); status != kDone) {
        return status;
    }
    const config::ReadResult read = ReadInstrument(session);
    // An incomplete read must not reach WriteConfigurationFile, or the file would pass for a full
    // backup while values are missing from it.
    if (!read.Complete()) {
        Error(Text::tr("Not every value could be read from %1, so nothing was saved.\n%2")
                  .arg(session.Describe(), read.problems.join(QLatin1Char('\n'))));
        return kNoAnswer;
    }
    QString error;
    if (!config::WriteConfigurationFile(target.file, read.configuration, &error)) {
        Error(Text::tr("The configuration was not saved.\n%1").arg(error));
        return kFileError;
    }
    return kDone;
}

// Prints every value of both sides. Differences do not show in the exit status: kDone means that
// the comparison was complete, not that the two agree.
int Compare(const QStringList& argv) {
    Target target;
    Args args;
    if (const int status = TwoArguments("compare", argv, &target, &args); status != kDone) {
        return status;
    }
    // Read before the session is opened, so an unusable file ends the command without any exchange
    // with the instrument.
    const std::optional<config::Configuration> wanted = ReadFile(target.file, false);
    if (!wanted) {
        return kFileError;
    }
    Session session;
    if (const int status = session.StartAndOpen(target.instrument); status != kDone) {
        return status;
    }
    const config::ReadResult read = ReadInstrument(session);
    // Printed even after an incomplete read, so that the values that did arrive are seen; the
    // error and kNoAnswer then tell a script not to rely on the table.
    PrintTable(config::Compare(read.configuration, *wanted), false);
    if (!read.Complete()) {
        Error(Text::tr("Not every value could be read from %1.\n%2")
                  .arg(session.Describe(), read.problems.join(QLatin1Char('\n'))));
        return kNoAnswer;
    }
    return kDone;
}

// Each step guards the next: the file must load, the serial number must match, the instrument must
// be read completely and the operator must agree before Apply is called. Every return before that
// leaves the instrument's values unwritten.
int Restore(const QStringList& argv) {
    Target target;
    Args args;
    if (const int status = TwoArguments("restore", argv, &target, &args); status != kDone) {
        return status;
    }
    // One switch waives two checks: the one for a different serial number and the question before
    // writing.
    const bool yes = args.Has(QStringLiteral("yes"));
    // A file that is not right is refused before anything goes to the instrument.
    const std::optional<config::Configuration> wanted = ReadFile(target.file, true);
    if (!wanted) {
        return kFileError;
    }
    Session session;
    if (const int status = session.StartAndOpen(target.instrument); status != kDone) {
        return status;
    }
    const config::Identity current = session.Identity();
    if (wanted->instrument.serial != current.serial && !yes) {
        Error(Text::tr("These values were read from %1; the instrument is %2. Nothing was "
                       "written: give --yes to load them into %2.")
                  .arg(Who(wanted->instrument), Who(current)));
        return kUsage;
    }
    const config::ReadResult read = ReadInstrument(session);
    // Stricter than Compare, because the values read here are also handed to Apply as the
    // instrument's present state.
    if (!read.Complete()) {
        Error(Text::tr("%1 could not be read completely, so nothing was written.\n%2")
                  .arg(session.Describe(), read.problems.join(QLatin1Char('\n'))));
        return kNoAnswer;
    }
    const std::vector<Difference> differences = config::Compare(read.configuration, *wanted);
    PrintTable(differences, true);
    // Without a differing value there is nothing to confirm, so no question is asked. Apply is
    // still called, and its NothingToWrite counts as success below.
    const bool any = std::any_of(differences.begin(), differences.end(),
                                 [](const Difference& d) { return d.differs; });
    if (any && !yes &&
        !Confirmed(Text::tr("Write these values into %1?").arg(session.Describe()))) {
        Error(Text::tr("Nothing was written."));
        return kUsage;
    }
    config::ApplyResult result;
    {
        // A second turn, taken only after the answer, so the link is not held while the operator
        // thinks. The block ends it before the result is printed.
        const config::LinkTurn turn(session.Link());
        result = config::Apply(session.Link(), Recorder(), read.configuration, *wanted,
                               config::Source::Load, target.file);
    }
    const bool good = result.status == config::ApplyResult::Status::Holds ||
                      result.status == config::ApplyResult::Status::NothingToWrite;
    if (good) {
        Out(result.Summary());
        return kDone;
    }
    Error(result.Summary());
    return kNoAnswer;
}

}  // namespace ctl
