#pragma once

#include <memory>
#include <string>

#include "../link/link_fixtures.h"

namespace registry_test {

// Answers each `question` with `reply`, from the answerFrom-th question on (0: never).
inline linktest::Responder AnswerFrom(int answerFrom, std::string question, std::string reply) {
    auto asked = std::make_shared<int>(0);
    return [=](std::string& pending) {
        std::string out;
        for (std::size_t at; (at = pending.find(question)) != std::string::npos;) {
            pending.erase(0, at + question.size());
            if (answerFrom > 0 && ++*asked >= answerFrom) {
                out += reply;
            }
        }
        return out;
    };
}

inline std::string Repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

// How many times `wire` repeats `unit`; -1 when it holds anything else.
inline int Repeats(const std::string& wire, const std::string& unit) {
    const int n = unit.empty() ? 0 : static_cast<int>(wire.size() / unit.size());
    return Repeat(unit, n) == wire ? n : -1;
}

}  // namespace registry_test
