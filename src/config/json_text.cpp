// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/json_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

#include "platform/private_file.h"

namespace config::json {

namespace {
// Builds indented JSON text piece by piece and hands file reads and writes on to the platform
// helpers. Every value first passes through BeforeValue, which takes the comma and line break from
// the innermost open level, while the begin and end calls push and pop those levels. The caller
// has to balance them and follow each key with one value, as nothing here checks it.
constexpr int kIndent = 4;
}

void Writer::NewLine() {
    m_text += '\n';
    m_text += QByteArray(static_cast<qsizetype>(m_levels.size()) * kIndent, ' ');
}

// A value after a key stays on the key's line, since Key has already placed the comma and line
// break. Integers 1 and 2 in an inline array give "[1, 2]"; otherwise each starts a line of its
// own.
void Writer::BeforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) {
        return;
    }
    Level& level = m_levels.back();
    if (!level.empty) {
        m_text += level.inlineLevel ? ", " : ",";
    }
    level.empty = false;
    if (!level.inlineLevel) {
        NewLine();
    }
}

void Writer::Open(char open, char close, bool inlineLevel) {
    BeforeValue();
    m_text += open;
    // Inside an inline level everything stays on its line.
    const bool inherited = !m_levels.empty() && m_levels.back().inlineLevel;
    // Pushed only after BeforeValue, so that the separator before the bracket is worked out for
    // the parent level.
    m_levels.push_back({inlineLevel || inherited, true, close});
}

void Writer::Close() {
    // Needs an open level. Popping it before NewLine gives the closing bracket the parent's
    // indent, and a level that stayed empty closes at once as {} or [].
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (!level.empty && !level.inlineLevel) {
        NewLine();
    }
    m_text += level.close;
}

void Writer::BeginObject(bool inlineObject) {
    Open('{', '}', inlineObject);
}
void Writer::EndObject() {
    Close();
}
void Writer::BeginArray(bool inlineArray) {
    Open('[', ']', inlineArray);
}
void Writer::EndArray() {
    Close();
}

void Writer::Quote(const QString& text) {
    // QJsonDocument does the escaping: a one-element array, its brackets dropped.
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    m_text += quoted.mid(1, quoted.size() - 2);
}

void Writer::Key(std::string_view key) {
    BeforeValue();
    Quote(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
    m_text += ": ";
    m_afterKey = true;
}

void Writer::String(const QString& value) {
    BeforeValue();
    Quote(value);
}

void Writer::Latin1(std::string_view value) {
    String(QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
}

void Writer::Integer(long long value) {
    BeforeValue();
    m_text += QByteArray::number(value);
}

void Writer::Number(double value) {
    BeforeValue();
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        m_text += "null";
        return;
    }
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back the same, whatever the
    // locale: 0.1 gives "0.1". The buffer holds any double in that form.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_text += QByteArray(buf, static_cast<qsizetype>(r.ptr - buf));
}

void Writer::Null() {
    BeforeValue();
    m_text += "null";
}

QString Path(const QString& parent, std::string_view key) {
    const QString k = QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    return parent.isEmpty() ? k : parent + QLatin1Char('.') + k;
}

bool ReplaceFile(const QString& path, const QByteArray& text, QString* error,
                 quorvel::Links links) {
    std::string why;
    if (!quorvel::ReplacePrivateFile(
            QFile::encodeName(path).toStdString(),
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &why,
            links)) {
        *error = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    return true;
}

bool ReadFile(const QString& path, qint64 maxBytes, QByteArray* content, QString* error,
              bool* tooLarge) {
    std::string bytes;
    std::string why;
    // The content is set on success only, and error has to be a valid pointer, as a failure writes
    // to it.
    if (!quorvel::ReadRegularFile(QFile::encodeName(path).toStdString(),
                                  static_cast<std::size_t>(maxBytes), &bytes, &why, tooLarge)) {
        *error = QString::fromLocal8Bit(why.c_str());
        return false;
    }
    *content = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return true;
}

}  // namespace config::json
