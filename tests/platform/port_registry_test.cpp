#include "platform/port_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace quorvel
