// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace test_support {

// RFC 4180 records of a whole file; false when it is not valid CSV (an open quote, a line
// without CRLF).
inline bool ParseCsv(const QByteArray& data, std::vector<QStringList>* rows) {
    QStringList row;
    // Collects raw bytes and is decoded as a whole, so a multi-byte UTF-8 character is never
    // split.
    QByteArray field;
    bool quoted = false;
    // Stays set after the closing quote until the field ends, so a second quoted part can't open
    // in the same field.
    bool wasQuoted = false;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (quoted) {
            // A doubled quote stands for one: "a""b" gives a"b. The extra step of i skips its
            // second half.
            if (c == '"' && i + 1 < data.size() && data[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            row << QString::fromUtf8(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '\r') {
            if (i + 1 >= data.size() || data[i + 1] != '\n') {
                return false;
            }
            row << QString::fromUtf8(field);
            rows->push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else if (c == '\n') {
            return false;
        } else {
            field += c;
        }
    }
    // Leftover text means the last record lacked its CRLF. Records parsed before a failure stay in
    // rows.
    return !quoted && field.isEmpty() && row.isEmpty();
}

}  // namespace test_support
