#include "platform/port_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace quorvel {
namespace {

TEST(PortNumberOf, AcceptsComFollowedOnlyByDigits) {
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"COM3", 3},  {"com12", 12}, {"CoM7", 7},   {"COM", -1},   {"COM1A", -1},
        {"LPT1", -1}, {"", -1},      {"COM 1", -1}, {"XCOM1", -1}, {"COM007", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortNumberOf(c.name), c.expected) << c.name;
    }
}

TEST(PortRegistry, DirectoryEntriesAreThePortsAndResolveByNumber) {
    const test_support::ScratchDir scratch("ports");
    const std::filesystem::path& dir = scratch.path();
    for (const char* name : {"com12", "COM3", "LPT1"}) {
        std::ofstream(dir / name) << "";
    }
    setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);

    std::vector<PortEntry> ports;
    ASSERT_TRUE(EnumeratePorts(&ports));
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(DeviceForPort(12), (dir / "com12").string());
    EXPECT_EQ(DeviceForPort(3), (dir / "COM3").string());
    EXPECT_EQ(DeviceForPort(1), "");

    unsetenv("QUORVEL_PORT_DIR");
}

// The listing is kept while the directory is unchanged, so every change must reach it: a port
// plugged in or pulled within the same second as the listing before, or long after.
TEST(PortRegistry, EveryPlugAndUnplugReachesTheList) {
    const test_support::ScratchDir scratch("ports");
    const std::filesystem::path& dir = scratch.path();
    setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);
    const auto names = [] {
        std::vector<PortEntry> ports;
        EXPECT_TRUE(EnumeratePorts(&ports));
        std::vector<std::string> listed;
        for (const PortEntry& p : ports) {
            listed.push_back(p.portName);
        }
        return listed;
    };
    // The directory as one left alone for a while: its listing is trusted from now on.
    const auto age = [&dir] {
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
        std::filesystem::last_write_time(dir, old);
    };

    std::ofstream(dir / "COM1") << "";
    age();
    EXPECT_EQ(names(), std::vector<std::string>{"COM1"});
    EXPECT_EQ(names(), std::vector<std::string>{"COM1"});

    std::ofstream(dir / "COM2") << "";  // plugged long after the listing
    EXPECT_EQ(names(), (std::vector<std::string>{"COM1", "COM2"}));
    std::filesystem::remove(dir / "COM1");  // pulled within the same second
    EXPECT_EQ(names(), std::vector<std::string>{"COM2"});
    age();
    EXPECT_EQ(names(), std::vector<std::string>{"COM2"});
    std::filesystem::remove(dir / "COM2");
    EXPECT_TRUE(names().empty());

    std::filesystem::remove(dir);
    std::vector<PortEntry> ports;
    EXPECT_FALSE(EnumeratePorts(&ports));
    unsetenv("QUORVEL_PORT_DIR");
}

}  // namespace
}  // namespace quorvel
