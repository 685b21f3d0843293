#pragma once

#include <cstdint>

// Trouble that peers can raise again and again (several talking at once, urgent data, failed
// accepts) comes in storms: hostile or broken peers taking turns, each kind with pauses between.
// The operator is told of each kind once per storm. A storm is one as long as trouble of any
// kind comes back within a minute; a pause of one kind alone is no end of it.
class TroubleStorm {
public:
    enum Kind { kReceivers, kExceptions, kAcceptFailures, kKinds };
    static constexpr std::int64_t kQuietMs = 60'000;

    // Trouble of this kind was seen at nowMs; true when the operator is to be told of it.
    bool Tell(Kind kind, std::int64_t nowMs) {
        if (m_bSeen && nowMs - m_nLastMs > kQuietMs) {
            m_told = 0;  // that storm is over
        }
        m_bSeen = true;
        m_nLastMs = nowMs;
        const unsigned bit = 1U << static_cast<unsigned>(kind);
        const bool fresh = (m_told & bit) == 0;
        m_told |= bit;
        return fresh;
    }

private:
    bool m_bSeen = false;
    std::int64_t m_nLastMs = 0;
    unsigned m_told = 0;
};
