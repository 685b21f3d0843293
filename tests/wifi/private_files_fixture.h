/*
 * Helpers for tests of files that belong to one user: raw reads and writes, a look at the mode
 * bits, and two scope guards that change process or thread state and put it back in their
 * destructors. PrivateFilesTest builds on them. It owns a scratch directory and points
 * XDG_CONFIG_HOME into it, so a test changes users by changing that one variable while the files
 * under test stay where they are.
 */
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "scratch_dir.h"

namespace quorvel::testing_support {

inline std::string ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    s << in.rdbuf();
    return s.str();
}

inline void WriteRaw(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type bits, so a regular file that only its owner may read and write
    // compares equal to 0600.
    return st.st_mode & 07777;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The old value is copied because setenv may invalidate the pointer from getenv. An empty
        // old_ means the variable was not set, and the destructor then unsets it instead of
        // leaving it empty.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Root writes into read-only directories; without these capabilities it cannot, like any user.
// Capabilities belong to the thread, and the tests run on one.
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        if (geteuid() != 0) {
            // There is nothing to give up here, so the guard counts as effective, while changed_
            // stays false and the destructor does nothing.
            effective_ = true;
            return;
        }
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Zero stands for the calling thread.
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        // Version 3 splits each capability set into two 32-bit halves, and both bits cleared below
        // lie in the first. Only the effective set shrinks; the permitted set keeps them, which
        // lets the destructor raise them again.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        changed_ = syscall(SYS_capset, &header_, reduced) == 0;
        effective_ = changed_;
    }
    ~WithoutFileOverride() {
        if (changed_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

    bool effective() const { return effective_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
    bool effective_ = false;
};

// A fresh directory for each test, with this user's key directory inside it.
class PrivateFilesTest : public ::testing::Test {
protected:
    void SetUp() override { config_.emplace("XDG_CONFIG_HOME", dir_ + "/config-user1"); }
    void TearDown() override { config_.reset(); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Acts as another user of the machine: another key directory.
    void BecomeSecondUser() { config_.emplace("XDG_CONFIG_HOME", dir_ + "/config-user2"); }
    // emplace destroys the current guard before it builds the next, so the outer value is put back
    // and saved afresh, and TearDown still restores what was there before the test.
    void BecomeFirstUser() { config_.emplace("XDG_CONFIG_HOME", dir_ + "/config-user1"); }

    test_support::ScratchDir scratch_{"wifi"};
    // Members are initialized in the order of declaration, so scratch_ must stay above dir_.
    const std::string dir_ = scratch_.path().string();
    std::optional<ScopedEnv> config_;
};

}  // namespace quorvel::testing_support
