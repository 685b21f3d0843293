// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The names in a directory (without "." and ".."), listed again only when the directory has
// changed since: a directory asked on every discovery round mostly has not, and then the answer
// costs one stat. Empty when the directory cannot be read; *readable (optional) tells that apart
// from an empty one. Safe from any thread.
std::vector<std::string> ListedNames(const std::string& dir, bool* readable = nullptr);

}  // namespace quorvel
