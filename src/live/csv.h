// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of a recording: CSV as RFC 4180 has it (CRLF line ends, a field with a comma, a
// quote or a line break quoted, quotes doubled), UTF-8, UTC times in ISO 8601 with milliseconds.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include "live/feed.h"

namespace live {

QByteArray CsvField(const QString& text);
QByteArray CsvLine(const QStringList& fields);

// "2026-12-15T12:34:56.789Z".
QString UtcText(const QDateTime& time);

// A spreadsheet takes a text that starts with = + - @ (or a tab or CR) for a formula; serial
// numbers and names come from outside, so such a text gets a leading apostrophe.
QString Inert(const QString& text);

QByteArray HeaderLine();
QByteArray PollLine(const QDateTime& time, const Instrument& instrument, const Reading& reading);
QByteArray EventLine(const QDateTime& time, const Instrument& instrument, const Event& event);

}  // namespace live
