#pragma once

// Per-user protection of the stored passwords: a secret box under a random key that only this
// user can read ($XDG_CONFIG_HOME, else ~/.config, /quorvel/protection.key, mode 0600 in a 0700
// directory, made on first use). The protected form is one text line, "qvp1:" and base64 of
// nonce and box; the plain text is padded to a multiple of 64 bytes first, so the line does not
// tell a password's length.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::string_view kProtectedPrefix = "qvp1:";

// The protected line for `plain`, creating the key when there is none yet. nullopt when no key
// can be had; *error (if given) then says why, naming the key file. Never the plain text.
std::optional<std::string> ProtectText(std::string_view plain, std::string* error = nullptr);

struct UnprotectedText {
    std::string text;
    // A protected line that could not be opened (another user's key, no key, a damaged line):
    // text is then empty, never the line itself. The caller tells the operator.
    bool unreadable = false;
};

// Opens a protected line. A line without the prefix is plain text and comes back as it is.
// Reading never creates a key.
UnprotectedText UnprotectText(std::string_view line);

bool IsProtectedText(std::string_view line);

// Where the key file is (or would be) for the current environment; empty when no home is known.
std::string ProtectionKeyPath();

}  // namespace quorvel
