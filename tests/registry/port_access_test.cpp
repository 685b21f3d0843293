/*
 * Checks the hint that PortAccessHint gives after a port could not be opened. A temporary file
 * plays the device: for each case it gets a group and a mode, and the hint for that path is
 * compared with the expected part. The real file is needed because a denied permission gives
 * different hints depending on who may use the device.
 */
#include "platform/port_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "registry_support.h"

namespace quorvel {
namespace {

using registry_test::TempDir;

TEST(PortAccessHint, NamesTheGroupThatMayOpenThePortOrWhatElseStandsInTheWay) {
    const group* dialout = getgrnam("dialout");
    if (dialout == nullptr) {
        GTEST_SKIP() << "no dialout group on this system";
    }
    // Copied out at once, since getgrnam returns static storage that a later lookup may overwrite.
    const gid_t dialoutGid = dialout->gr_gid;
    ASSERT_NE(getegid(), dialoutGid) << "the test needs a group this session is not in";
    TempDir dir("access");

    struct Case {
        const char* what;
        OpenFailure failure;
        gid_t gid;
        mode_t mode;
        const char* expected;  // a part of the line; "" for no line
    } cases[] = {
        {"group may use it", OpenFailure::kPermissionDenied, dialoutGid, 0660,
         "must be in the group dialout"},
        {"group may not write", OpenFailure::kPermissionDenied, dialoutGid, 0640, "may not open"},
        {"owner only", OpenFailure::kPermissionDenied, 0, 0600, "may not open"},
        {"held elsewhere", OpenFailure::kBusy, 0, 0660, "in use by another program"},
        {"gone", OpenFailure::kNotFound, dialoutGid, 0660, ""},
        {"other", OpenFailure::kOther, dialoutGid, 0660, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = dir / "ttyUSB0";
        registry_test::WriteFileBytes(device, "");
        // Every case reuses the same path, so group and mode are both set afresh.
        ASSERT_EQ(chown(device.c_str(), getuid(), c.gid), 0);
        ASSERT_EQ(chmod(device.c_str(), c.mode), 0);

        const std::string hint = PortAccessHint(c.failure, device);
        // An empty expectation needs its own comparison: find locates "" in every text and would
        // accept any hint.
        if (*c.expected == '\0') {
            EXPECT_EQ(hint, "");
        } else {
            EXPECT_NE(hint.find(c.expected), std::string::npos) << hint;
            EXPECT_NE(hint.find(device), std::string::npos) << hint;
            EXPECT_EQ(hint.find('\n'), std::string::npos) << hint;
        }
    }
}

}  // namespace
}  // namespace quorvel
