#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

namespace listener_test {

// How many connections the system queues, at most, for the socket listening on port in this
// namespace (as `ss` reports it); -1 when nothing listens there or `ss` is missing.
inline int ListenQueueLimit(std::uint16_t port) {
    const std::string command = "ss -Hltn 'sport = :" + std::to_string(port) + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    std::istringstream fields(got ? line : "");
    std::string state;
    int queued = -1;
    int limit = -1;
    fields >> state >> queued >> limit;
    return state == "LISTEN" ? limit : -1;
}

}  // namespace listener_test
