/*
 * Turns each byte into two hex digits, high half first, and back; decoding gives nullopt for
 * malformed text and an empty string for empty text.
 */
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

// Bytes as lower-case hex text and back: how the control channel carries binary.
namespace kestiv {

inline std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    return hex;
}

inline std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // from_chars stops at the first character that is no hex digit, so "4g" parses as 4 with
        // end one short and is refused here.
        if (ec != std::errc() || end != hex.data() + i + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

}  // namespace kestiv
