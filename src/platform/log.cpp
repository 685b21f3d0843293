// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>

Q_LOGGING_CATEGORY(lcLink, "quorvel.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLinkWire, "quorvel.link.wire", QtWarningMsg)
Q_LOGGING_CATEGORY(lcListener, "quorvel.listener", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWindow, "quorvel.window", QtWarningMsg)
Q_LOGGING_CATEGORY(lcService, "quorvel.service", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBroker, "quorvel.broker", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "quorvel.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngineWire, "quorvel.engine.wire", QtWarningMsg)

namespace quorvel {

namespace {

// The cases cannot be replaced by arithmetic on the type: Qt's enum values do not follow severity,
// and QtInfoMsg is numbered after QtFatalMsg.
int Priority(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return 7;
        case QtInfoMsg:
            return 6;
        case QtWarningMsg:
            return 4;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 2;
    }
    return 6;
}

bool g_journal = false;

void WriteLine(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toUtf8();
    std::string line = LogLine(
        type, context.category != nullptr ? context.category : "",
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), g_journal);
    line += '\n';
    std::size_t done = 0;
    // A write may take only part of the line, so the loop goes on from done. An interrupted call
    // is repeated; on another failure the rest of the line is dropped.
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (type == QtFatalMsg) {
        std::abort();
    }
}

}  // namespace

std::string HexBytes(const char* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        // Plain char may be signed: 0xFF would then be -1, and its shift a negative index into
        // kDigits.
        const auto byte = static_cast<unsigned char>(data[i]);
        if (i > 0) {
            hex += ' ';
        }
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string LogLine(QtMsgType type, std::string_view category, std::string_view text,
                    bool journal) {
    std::string line;
    if (journal) {
        line = "<" + std::to_string(Priority(type)) + ">";
    }
    // "default" is Qt's name for messages logged without a category, so it is left out.
    if (!category.empty() && category != "default") {
        line.append(category);
        line += ": ";
    }
    // A warning of quorvel.link whose text is "a", a line feed and "b" becomes "<4>quorvel.link: a
    // b" for the journal, one record instead of two.
    for (const char c : text) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return line;
}

bool StderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream == nullptr || ::fstat(STDERR_FILENO, &st) != 0) {
        return false;
    }
    // The variable is inherited and outlives a redirection of standard error, so its device:inode
    // pair must match the open descriptor; with 2>file they differ and the result is false.
    const std::string expected = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return expected == stream;
}

void UseLogLines() {
    // Set before the handler is installed, since WriteLine reads g_journal without a lock.
    g_journal = StderrIsJournal();
    qInstallMessageHandler(&WriteLine);
}

}  // namespace quorvel
