// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The logging categories of the programs, one per layer, and the line form of the service's log.
//
// Events (an instrument found or gone, the broker lost, a command's result) are info or warning
// messages; a wire trace (every exchange, bytes in hex) is a debug message of a ".wire" category,
// off unless QT_LOGGING_RULES turns it on, e.g. QT_LOGGING_RULES='*.wire.debug=true'.
// The service's own categories show info by default; the window's show warnings only.

#include <QLoggingCategory>

#include <string>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcLink)        // quorvel.link: the window's instrument link
Q_DECLARE_LOGGING_CATEGORY(lcLinkWire)    // quorvel.link.wire: its exchanges, USB and Wi-Fi
Q_DECLARE_LOGGING_CATEGORY(lcListener)    // quorvel.listener: the window's Wi-Fi listener
Q_DECLARE_LOGGING_CATEGORY(lcWindow)      // quorvel.window: the window layer
Q_DECLARE_LOGGING_CATEGORY(lcService)     // quorvel.service: the service's instruments, commands
Q_DECLARE_LOGGING_CATEGORY(lcBroker)      // quorvel.broker: the service's MQTT connection
Q_DECLARE_LOGGING_CATEGORY(lcEngine)      // quorvel.engine: the service's links and acceptor
Q_DECLARE_LOGGING_CATEGORY(lcEngineWire)  // quorvel.engine.wire: its exchanges, USB and Wi-Fi

namespace quorvel {

// Bytes as the wire traces show them: two hex digits each, separated by spaces.
std::string HexBytes(const char* data, std::size_t length);

// One log line: "category: text" with any line break in text made a space, and, for the journal,
// the syslog priority in front ("<4>", as journald reads it from standard error).
std::string LogLine(QtMsgType type, std::string_view category, std::string_view text, bool journal);

// Standard error is connected to the journal (systemd's JOURNAL_STREAM names it).
bool StderrIsJournal();

// From now on every Qt message of the process goes to standard error as one LogLine, written
// whole, so lines of several threads never mix. The service calls it first thing.
void UseLogLines();

}  // namespace quorvel
