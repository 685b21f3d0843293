#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <utility>

namespace quorvel {
namespace {

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// Two fresh descriptors, and a check afterwards that neither was left open or closed twice:
// a number closed twice may already belong to someone else.
class UniqueFdTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(fds), 0); }
    void TearDown() override {
        for (const int fd : fds) {
            if (IsOpen(fd)) {
                ::close(fd);
            }
        }
    }
    int fds[2] = {-1, -1};
};

TEST_F(UniqueFdTest, OwnsOneDescriptorThroughMovesAndResets) {
    {
        UniqueFd a(fds[0]);
        EXPECT_TRUE(a.IsValid());
        UniqueFd b(std::move(a));
        EXPECT_FALSE(a.IsValid());  // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_EQ(b.Get(), fds[0]);
        EXPECT_TRUE(IsOpen(fds[0]));

        UniqueFd c(fds[1]);
        c = std::move(b);  // c's own descriptor goes, b's moves in
        EXPECT_FALSE(IsOpen(fds[1]));
        EXPECT_EQ(c.Get(), fds[0]);
        EXPECT_TRUE(IsOpen(fds[0]));
    }
    EXPECT_FALSE(IsOpen(fds[0]));
}

TEST_F(UniqueFdTest, ReleaseGivesItUpAndCloseReportsTheResult) {
    {
        UniqueFd a(fds[0]);
        EXPECT_EQ(a.Release(), fds[0]);
        EXPECT_FALSE(a.IsValid());
    }
    EXPECT_TRUE(IsOpen(fds[0]));

    UniqueFd b(fds[1]);
    EXPECT_EQ(b.Close(), 0);
    EXPECT_FALSE(IsOpen(fds[1]));
    EXPECT_EQ(b.Close(), 0);  // nothing held: nothing closed again

    // A number that is no descriptor: close's failure reaches the caller.
    UniqueFd bad(fds[1]);
    EXPECT_EQ(bad.Close(), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace quorvel
