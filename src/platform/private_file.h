#pragma once

// Files only their owner may read (mode 0600), written so that a reader never sees half of one.

#include <string>
#include <string_view>

namespace quorvel {

// Writes `bytes` to a new file of mode 0600 in the directory of `path`, named after it, and
// returns the new file's name; empty on failure, with the reason in *error.
std::string WritePrivateTempFile(const std::string& path, std::string_view bytes,
                                 std::string* error);

// Replaces `path` by a file of mode 0600 holding `bytes`: written beside it, then renamed over
// it. On failure the previous file is left as it was and *error says why.
bool ReplacePrivateFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace quorvel
