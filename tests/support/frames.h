#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The frames of a byte stream an instrument received: a code byte and everything up to the next
// CR; an acknowledge is its byte and, over the serial port, a CR.
inline std::vector<std::string> Frames(const std::string& rx) {
    std::vector<std::string> frames;
    for (std::size_t at = 0; at < rx.size();) {
        const auto code = static_cast<unsigned char>(rx[at]);
        if (code == 0xA6 || code == 0xAA) {
            const std::size_t length = at + 1 < rx.size() && rx[at + 1] == '\r' ? 2 : 1;
            frames.push_back(rx.substr(at, length));
            at += length;
            continue;
        }
        const std::size_t cr = rx.find('\r', at + 1);
        const std::size_t end = cr == std::string::npos ? rx.size() : cr + 1;
        frames.push_back(rx.substr(at, end - at));
        at = end;
    }
    return frames;
}

}  // namespace testsupport
