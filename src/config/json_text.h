// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Indented JSON with its keys in the order they are written (QJsonDocument sorts them), so that
// the files read top-down in a text editor and two files of the same values are the same bytes.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <string_view>
#include <vector>

#include "platform/private_file.h"

namespace config::json {

class Writer {
public:
    // An inline object keeps its members on one line: {"text": "1.5", "number": 1.5}.
    void BeginObject(bool inlineObject = false);
    void EndObject();
    void BeginArray(bool inlineArray = false);
    void EndArray();
    void Key(std::string_view key);

    void String(const QString& value);
    void Latin1(std::string_view value);
    void Integer(long long value);
    void Number(double value);  // finite values only; shortest text that reads back the same
    void Null();

    // The text, ended by a newline.
    QByteArray Text() const { return m_text + '\n'; }

private:
    struct Level {
        bool inlineLevel;
        bool empty = true;
        char close;
    };
    void BeforeValue();
    void Quote(const QString& text);
    void Open(char open, char close, bool inlineLevel);
    void Close();
    void NewLine();

    QByteArray m_text;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

// Helpers for reading: where a value sits ("factors.offset.text") and what is wrong with it.
QString Path(const QString& parent, std::string_view key);

// Writes the file as the settings file is written (private, synced, renamed into place), so a
// failed write leaves the old file whole; false with the reason in error. What is at the path
// must be a regular file or nothing (quorvel::WritableTarget; a symbolic link is followed only
// under Links::kFollow, for a path chosen in a file dialog).
bool ReplaceFile(const QString& path, const QByteArray& text, QString* error,
                 quorvel::Links links = quorvel::Links::kRefuse);

// The whole of a regular file of at most maxBytes bytes (quorvel::ReadRegularFile: opened
// without blocking, anything but a regular file refused); false with the reason in error.
bool ReadFile(const QString& path, qint64 maxBytes, QByteArray* content, QString* error,
              bool* tooLarge = nullptr);

}  // namespace config::json
