// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "ctl/ctl.h"

namespace ctl {
namespace {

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

QString FromCore(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

int UsageError(const char* command, const QString& problem) {
    for (const Command& c : Commands()) {
        if (QLatin1StringView(c.name) == QLatin1StringView(command)) {
            Error(problem);
            Write(stderr, Text::tr("usage: quorvelctl %1 %2\nTry \"quorvelctl help %1\".")
                                  .arg(QLatin1StringView(c.name), Text::tr(c.synopsis)) +
                              QLatin1Char('\n'));
            return kUsage;
        }
    }
    Error(problem);
    return kUsage;
}

Args Parse(const QStringList& args, const QStringList& valueOptions,
           const QStringList& flagOptions) {
    Args parsed;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(QLatin1String("--")) || arg == QLatin1String("-")) {
            parsed.positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
        if (flagOptions.contains(name) && eq < 0) {
            parsed.flags << name;
        } else if (valueOptions.contains(name)) {
            if (eq >= 0) {
                parsed.values.insert(name, arg.mid(eq + 1));
            } else if (i + 1 < args.size()) {
                parsed.values.insert(name, args[++i]);
            } else if (parsed.error.isEmpty()) {
                parsed.error = Text::tr("--%1 needs a value").arg(name);
            }
        } else if (parsed.error.isEmpty()) {
            parsed.error = Text::tr("unknown option %1").arg(arg);
        }
    }
    return parsed;
}

bool ReadSecret(const QString& path, std::string* secret) {
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        Error(Text::tr("%1 cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    // Typed at a terminal: asked for, and not shown.
    termios saved{};
    const bool typed = path == QLatin1String("-") && ::isatty(STDIN_FILENO) == 1 &&
                       ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (typed) {
        Write(stderr, Text::tr("Password: "));
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QByteArray line = file.readLine(1024);
    if (typed) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        Write(stderr, QStringLiteral("\n"));
    }
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    // The instrument and the settings file take single-byte text.
    *secret = QString::fromLocal8Bit(line).toLatin1().toStdString();
    line.fill('\0');
    return true;
}

}  // namespace ctl
