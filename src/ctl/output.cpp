// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ctl/ctl.h"
#include "platform/private_file.h"

namespace ctl {
namespace {

// Flushed after each text, so that standard output and standard error keep their order on a shared
// terminal and a program reading a pipe gets each line at once.
void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void Out(const QString& line) {
    Write(stdout, line + QLatin1Char('\n'));
}

void Error(const QString& text) {
    Write(stderr, QStringLiteral("quorvelctl: ") + text + QLatin1Char('\n'));
}

void Warning(const QString& text) {
    Write(stderr, Text::tr("quorvelctl: warning: %1").arg(text) + QLatin1Char('\n'));
}

// Latin-1 turns each byte into exactly one character, so no byte is invalid. The size is passed
// along, so a zero byte does not end the text.
QString FromCore(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns kUsage so that a caller can write "return UsageError(...)". For a command the table does
// not have, only the problem is printed.
int UsageError(const char* command, const QString& problem) {
    Error(problem);
    if (const Command* c = FindCommand(QLatin1StringView(command)); c != nullptr) {
        Write(stderr, Text::tr("usage: quorvelctl %1 %2\nTry \"quorvelctl help %1\".")
                              .arg(QLatin1StringView(c->name), Text::tr(c->synopsis)) +
                          QLatin1Char('\n'));
    }
    return kUsage;
}

// Goes through the whole line even after a problem and keeps only the first one in error. Callers
// must test error before they use the other fields, which may be incomplete by then.
Args Parse(const char* command, const QStringList& args) {
    const Command* found = FindCommand(QLatin1StringView(command));
    const std::vector<Option> none;
    // A command that is not in the table has no options, so every "--name" given to it is reported
    // as unknown.
    const std::vector<Option>& options = found != nullptr ? found->options : none;
    Args parsed;
    const auto fail = [&parsed](const QString& problem) {
        if (parsed.error.isEmpty()) {
            parsed.error = problem;
        }
    };
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(QLatin1String("--"))) {
            parsed.positional << arg;  // "-" too: standard input, and "-1.5" a value
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // For "--count=5" the "=" is at 7, so 5 characters from position 2 give "count". Without
        // "=" the length -1 takes the rest of the word.
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        const auto option = std::find_if(options.begin(), options.end(), [&name](const Option& o) {
            return QLatin1StringView(o.name) == name;
        });
        if (option == options.end()) {
            // Only the part before "=" is repeated, so a value, possibly a secret, does not appear
            // in the message.
            fail(Text::tr("unknown option %1").arg(eq < 0 ? arg : arg.left(eq)));
            continue;
        }
        if (option->refused) {
            fail(Text::tr(option->help));
            // With "=" the value is part of this word; otherwise the next word is skipped. If
            // there is none, the step past the end simply finishes the loop.
            if (option->value != nullptr && eq < 0) {
                ++i;  // its value is no positional argument
            }
            continue;
        }
        if (parsed.Has(name)) {
            fail(Text::tr("--%1 is given twice").arg(name));
        }
        if (option->value == nullptr) {
            if (eq >= 0) {
                fail(Text::tr("--%1 takes no value").arg(name));
            }
            parsed.flags << name;
            continue;
        }
        QString value;
        if (eq >= 0) {
            // This form takes whatever follows the first "=", so it can carry a value that itself
            // starts with "--". The two-word form below cannot: in "--count --csv" the second word
            // stays an option.
            value = arg.mid(eq + 1);
        } else if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) {
            value = args[++i];
        } else if (option->optionalValue) {
            // Stored with a null value, so Has is true and Value is empty: the command can tell
            // "given without a value" from "not given".
            parsed.values.insert(name, QString());
            continue;
        }
        // Catches a missing word as well as "--name=" with nothing behind it. The latter is an
        // error even where the value may be left out.
        if (value.isEmpty()) {
            fail(Text::tr("--%1 needs a value").arg(name));
            continue;
        }
        parsed.values.insert(name, value);
    }
    return parsed;
}

bool ReadSecret(const QString& path, QByteArray* secret) {
    QFile file;
    if (path == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            Error(Text::tr("%1 cannot be read: %2").arg(path, file.errorString()));
            return false;
        }
    } else {
        // As every file read: without blocking, and only a regular file (a FIFO would hang
        // here; a pipe is given as "-", on standard input).
        std::string why;
        // fd owns the descriptor until QFile has opened it, so the error return in between still
        // closes it.
        quorvel::UniqueFd fd =
            quorvel::OpenRegularForReading(QFile::encodeName(path).toStdString(), nullptr, &why);
        if (!fd.IsValid()) {
            Error(Text::tr("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(why.c_str())));
            return false;
        }
        if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            Error(Text::tr("%1 cannot be read: %2").arg(path, file.errorString()));
            return false;
        }
        // From here on QFile closes the descriptor (AutoCloseHandle). If fd kept it, it would be
        // closed twice.
        fd.Release();
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the mode is that of the very file being read. 077
    // covers the bits of group and others: 0640 leaves 040 and warns, 0600 leaves 0. The read goes
    // on either way.
    if (path != QLatin1String("-") && ::fstat(file.handle(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mode & 077) != 0) {
        Warning(
            Text::tr("the password file %1 can be read by others: make it mode 0600").arg(path));
    }
    // Typed at a terminal: asked for, and not shown.
    termios saved{};
    // The settings must have been fetched successfully, since they are put back after the line is
    // read. Input from a pipe gets neither prompt nor changes to the terminal.
    const bool typed = path == QLatin1String("-") && ::isatty(STDIN_FILENO) == 1 &&
                       ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (typed) {
        Write(stderr, Text::tr("Password: "));
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line = file.readLine(4096);
    if (typed) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the line is ended here.
        Write(stderr, QStringLiteral("\n"));
    }
    // Removes "\n" and "\r\n" alike; spaces at the end stay, as they may belong to the secret.
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    *secret = line;
    line.fill('\0');
    return true;
}

// Decodes the locale's encoding first and then encodes as Latin-1: in a UTF-8 locale "ü" is read
// as the two bytes C3 BC and handed on as the single byte FC. On failure the message is already
// printed and *secret is untouched.
bool ReadSecret(const QString& path, std::string* secret) {
    QByteArray bytes;
    if (!ReadSecret(path, &bytes)) {
        return false;
    }
    // The instrument and the settings file take single-byte text.
    *secret = QString::fromLocal8Bit(bytes).toLatin1().toStdString();
    bytes.fill('\0');
    return true;
}

}  // namespace ctl
