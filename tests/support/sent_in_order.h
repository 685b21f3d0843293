#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Whether an instrument received exactly these commands in this order, each one or more times in
// a row: a command whose acknowledge came after the sender stopped waiting for it goes out again.
// For tests on real lines, where how late an acknowledge comes is up to the machine.
inline ::testing::AssertionResult SentInOrder(const std::string& received,
                                              const std::vector<std::string>& commands) {
    const auto hex = [](const std::string& bytes) {
        std::string out;
        char two[3];
        for (const char c : bytes) {
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            out += two;
        }
        return out;
    };
    std::size_t at = 0;
    for (const std::string& command : commands) {
        if (received.compare(at, command.size(), command) != 0) {
            return ::testing::AssertionFailure()
                   << "expected " << hex(command) << " at byte " << at << " of " << hex(received);
        }
        while (received.compare(at, command.size(), command) == 0) {
            at += command.size();
        }
    }
    if (at != received.size()) {
        return ::testing::AssertionFailure() << "more after byte " << at << " of " << hex(received);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
