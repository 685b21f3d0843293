// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The configuration file: one instrument's configuration as indented JSON, keys in a fixed order.
//
//   {
//       "format": "quorvel-configuration",
//       "version": 1,
//       "instrument": {
//           "serial": "KV-10231",
//           "name": "Pump house"
//       },
//       "saved": "2025-06-01T09:30:00Z",
//       "utility": "Quorvel 1.2.0",
//       "mode": {
//           "output": 5,
//           "input": 1,
//           "sensitivity": 40
//       },
//       "factors": {
//           "rateScaling": {"text": "1.5", "number": 1.5},
//           ... the ten factors in the Factors page's order
//       }
//   }
//
// A factor's "text" is what the instrument reported and what a load writes; "number" is its
// value, for programs that read the file. They must agree at the instrument's precision.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

#include "config/configuration.h"
#include "config/json_text.h"

namespace config {

inline constexpr int kFileVersion = 1;
inline constexpr const char* kFileFormat = "quorvel-configuration";
// Far above any configuration; a larger file is refused before it is parsed.
inline constexpr qint64 kMaxFileBytes = 1 << 20;

struct FileResult {
    std::optional<Configuration> configuration;
    QString error;  // what is wrong, when there is no configuration
};

// The file's text. Values that are not known are written as null (such a text is refused when
// read back as a file: Save reads everything before it writes).
QByteArray ToFileText(const Configuration& c);

// The configuration in a file's text: every value present and well-formed, or an error that
// says which one is not.
FileResult FromFileText(const QByteArray& text);

// Opened without blocking; anything but a regular file (a FIFO, a device) is refused.
FileResult ReadConfigurationFile(const QString& path);
// Written beside its place and renamed over it (mode 0600), so a reader never sees half a file.
// Anything at the path but a regular file is refused and left alone; a symbolic link is
// followed to a regular file only under Links::kFollow (a path chosen in a file dialog).
bool WriteConfigurationFile(const QString& path, const Configuration& c, QString* error,
                            quorvel::Links links = quorvel::Links::kRefuse);

namespace detail {
// The members shared by the file and the history entries' snapshots.
void WriteMembers(json::Writer& w, const Configuration& c);
// Reads those members; with allowUnknown, a null mode or factor is an unknown value.
std::optional<Configuration> ReadMembers(const QJsonObject& o, const QString& path,
                                         bool allowUnknown, QString* error);
// A time as the files write it: UTC, ISO 8601, to the second ("2025-06-01T09:30:00Z").
QString TimeText(const QDateTime& t);
std::optional<QDateTime> ParseTime(const QJsonValue& v);
}  // namespace detail

}  // namespace config
