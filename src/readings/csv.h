// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of a recording: CSV as RFC 4180 has it (CRLF line ends, a field with a comma, a
// quote or a line break quoted, quotes doubled), UTF-8, UTC times in ISO 8601 with milliseconds.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <cstdint>

#include "readings/feed.h"

namespace live {

QByteArray CsvField(const QString& text);
QByteArray CsvLine(const QStringList& fields);

// "2026-12-15T12:34:56.789Z".
QString UtcText(const QDateTime& time);

// A spreadsheet takes a text that starts with = + - @ (or a tab or CR) for a formula; serial
// numbers and names come from outside, so such a text gets a leading apostrophe.
QString Inert(const QString& text);

// A recording's columns after the reading's: event (a poll row has "poll"), item, old_value,
// new_value.
QStringList EventFieldNames();

// The reading's fields (readings/schema.h), then the event's. An event row leaves the reading's
// values and seq empty.
QByteArray HeaderLine();
// seq: the poll's number in the recording, from 1.
QByteArray PollLine(const QDateTime& time, const Instrument& instrument, const Reading& reading,
                    std::uint64_t seq);
QByteArray EventLine(const QDateTime& time, const Instrument& instrument, const Event& event);

}  // namespace live
