// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// quorvelctl: the instruments from the command line. Each subcommand is one entry of the table
// in command_table.cpp (its options, help and exit statuses) and a function in commands.cpp's
// dispatch taking its arguments and returning the exit status.

#include <QCoreApplication>
#include <QHash>
#include <QString>
#include <QStringList>

#include "config/recorder.h"

#include <string>
#include <vector>

namespace ctl {

// The texts of the program, for the translation files.
class Text {
    Q_DECLARE_TR_FUNCTIONS(quorvelctl)
};

enum Exit : int {
    kDone = 0,
    kUsage = 1,         // the command line is wrong
    kNoInstrument = 2,  // no such instrument
    kNoAnswer = 3,      // the instrument did not answer or did not accept
    kFileError = 4,     // a file could not be read or written
    kNoService = 5,     // serve: the listener or the MQTT client could not be set up
};

using Run = int (*)(const QStringList& args);

// One option of a command. A value option is "--name VALUE" or "--name=VALUE"; a switch has no
// value. A refused option is known only to say why it is refused (a password on the command line).
struct Option {
    const char* name;      // without "--"
    const char* value;     // the value's placeholder in help ("N", "FILE"); nullptr for a switch
    const char* help;      // one line for "quorvelctl help COMMAND" (translated)
    bool refused = false;  // help holds the refusal instead
    // The value may be left out. Then the next word is taken as the value unless it starts
    // with "--", so only for commands that take no positional arguments.
    bool optionalValue = false;
};

struct ExitStatus {
    int status;
    const char* meaning;  // translated
};

// A command as help, the manual page and the completion describe it. The one table of them is
// what every command's parser, "quorvelctl help" and the tests against the manual page and the
// completion read.
struct Command {
    const char* name;
    const char* synopsis;  // after "quorvelctl NAME "
    const char* summary;   // one line, for "quorvelctl help"
    const char* details;   // for "quorvelctl help NAME": what it does, then examples
    std::vector<Option> options;
    std::vector<ExitStatus> exits;
    bool instrument;  // takes INSTRUMENT: the note on it goes with its help
};

// The table, in the order "help" lists it.
const std::vector<Command>& Commands();
const Command* FindCommand(const QString& name);
// "quorvelctl help [COMMAND]"; the exit status.
int Help(const QStringList& args);

int Main(const QStringList& args);

// ---- Output. Data goes to standard output, messages to standard error, both in the locale's
// encoding.
void Out(const QString& line);
void Error(const QString& text);
void Warning(const QString& text);
// A text of the core (Latin-1 bytes) as the operator reads it.
QString FromCore(const std::string& text);
// "usage: quorvelctl NAME SYNOPSIS" and a hint, on standard error; returns kUsage.
int UsageError(const char* command, const QString& problem);

// What a command's reads and writes tell: the history of the instrument it opened; no events.
config::Recorder& Recorder();

// ---- Arguments: options before, after or between the positional ones; "--name value" or
// "--name=value"; "--" ends the options.
struct Args {
    QStringList positional;
    QHash<QString, QString> values;
    QStringList flags;
    QString error;  // the first problem, translated; empty when the line parsed

    bool Has(const QString& name) const { return flags.contains(name) || values.contains(name); }
    QString Value(const QString& name) const { return values.value(name); }
};
// The arguments of a command by its options in the table.
Args Parse(const char* command, const QStringList& args);

// Reads a secret from a file, or from standard input for "-": its first line, without the line
// end. False (and a message) when it cannot be read.
// A file other users can read earns a warning.
bool ReadSecret(const QString& path, QByteArray* secret);
// The same as single-byte text, as the instrument and the settings file take it.
bool ReadSecret(const QString& path, std::string* secret);

// The subcommands.
int List(const QStringList& args);
int Name(const QStringList& args);
int Read(const QStringList& args);
int Reset(const QStringList& args);
int Get(const QStringList& args);
int Set(const QStringList& args);
int Backup(const QStringList& args);
int Compare(const QStringList& args);
int Restore(const QStringList& args);
int Provision(const QStringList& args);

}  // namespace ctl
