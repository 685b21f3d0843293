#pragma once

// The rules for every file the programs read or write, the window, quorvelctl and the service
// alike: nothing read blocks (a FIFO or a device in a file's place is refused, not opened for
// good), nothing written replaces what is not a regular file (a device node, a FIFO, a
// directory, a symbolic link), and what is written is the user's only (mode 0600), whole or not
// at all.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace quorvel {

// Symbolic links at a path to be written. A link is followed only where the user chose the
// path in a file dialog (kFollow); a path from a command line or a fixed place (kRefuse) that is
// a link is refused. A link is never replaced by a file.
enum class Links { kRefuse, kFollow };

// Opens `path` for reading without blocking, so that a FIFO or a device in the file's place
// cannot hang the caller, and keeps it only if it is a regular file (a symbolic link to one is
// read). The descriptor returned blocks again, as usual for a file. On failure it is invalid,
// errno tells why (EINVAL for something other than a regular file, *notRegular then true) and
// *error, when given, says so without the path ("not a regular file but a FIFO").
UniqueFd OpenRegularForReading(const std::string& path, bool* notRegular = nullptr,
                               std::string* error = nullptr);

// The whole of the regular file at `path`, of at most maxBytes bytes; false with the reason,
// without the path, in *error (a larger file, something other than a regular file, a read error).
// *tooLarge, when given, says the file was refused for its size.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* content,
                     std::string* error, bool* tooLarge = nullptr);

// The file that writing `path` replaces: `path` itself when nothing is there or a regular file
// is; under Links::kFollow, the regular file that a symbolic link at `path` leads to. Empty,
// with the reason in *error, when anything else is there: a device, a FIFO, a socket, a
// directory, a link (under kRefuse), a link to anything but a regular file. The reason is
// given without the path ("not a regular file but a FIFO, which is not replaced").
std::string WritableTarget(const std::string& path, Links links, std::string* error);

// Opens `path` for writing a new file of the user's own (mode 0600; a regular file already
// there is emptied and made 0600), without blocking and under the WritableTarget rules. Invalid,
// with the reason (without the path) in *error, when the target is refused or cannot be opened.
UniqueFd OpenPrivateForWriting(const std::string& path, Links links, std::string* error);

// Writes `bytes` to a new file of mode 0600 in the directory of `path`, named after it, and
// returns the new file's name; empty on failure, with the reason in *error.
std::string WritePrivateTempFile(const std::string& path, std::string_view bytes,
                                 std::string* error);

// Replaces `path` by a file of mode 0600 holding `bytes`: written beside it, then renamed over
// it. The target is what WritableTarget(path, links) allows: anything else there is refused and
// left alone. On failure the previous file is left as it was and *error says why, after the
// path ("PATH: reason").
bool ReplacePrivateFile(const std::string& path, std::string_view bytes, std::string* error,
                        Links links = Links::kRefuse);

}  // namespace quorvel
