/*
 * Checks how a text is turned into a protected line and back, and how the key file behind it is
 * handled. ProtectText makes the key on first use and reports failure through an empty result and
 * an error text; UnprotectText passes lines without the prefix through unchanged and flags those
 * it cannot open. The key file is the state both share, so the tests depend on the order of calls
 * and on which user's configuration directory is current. The fixture supplies the private
 * directory and the switch between two users.
 */
#include "platform/data_protection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "private_files_fixture.h"

namespace quorvel {
namespace {

using namespace std::string_literals;
using testing_support::ModeOf;
using testing_support::ReadRaw;
using testing_support::ScopedEnv;
using testing_support::WriteRaw;

class DataProtection : public testing_support::PrivateFilesTest {
protected:
    // Protects a text that is expected to succeed. On failure the error is recorded and an empty
    // line returned, so the caller's own checks still run.
    std::string Protect(const std::string& plain) {
        std::string error;
        const auto line = ProtectText(plain, &error);
        EXPECT_TRUE(line.has_value()) << error;
        return line.value_or("");
    }
    // The place expected for the first user's key; tests with another user or another
    // configuration directory spell out their own path.
    std::string KeyPath() const { return dir_ + "/config-user1/quorvel/protection.key"; }
};

TEST_F(DataProtection, ProtectedLinesOpenToTheSameText) {
    // Covers the empty text, lengths on both sides of 64, bytes that are not valid UTF-8, and a
    // text that itself begins like a protected line and must still be protected, not taken as
    // done.
    const std::string texts[] = {
        "",
        "a",
        "correct horse battery staple",
        std::string(63, 'p'),
        std::string(64, 'q'),
        "caf\xE9 \xFF\x01",
        "qvp1:looks protected but is the password",
    };
    for (const std::string& plain : texts) {
        const std::string line = Protect(plain);
        EXPECT_TRUE(line.starts_with(kProtectedPrefix)) << line;
        // The s suffix builds a std::string of three characters; as a plain C string the search
        // set would end at the \0 and miss it.
        EXPECT_EQ(line.find_first_of("\r\n\0"s), std::string::npos) << "one line: " << line;
        // Very short texts are left out because one or two letters can turn up in the encoded line
        // by chance.
        if (plain.size() > 3) {
            EXPECT_EQ(line.find(plain), std::string::npos) << "stored in the clear";
        }
        const UnprotectedText back = UnprotectText(line);
        EXPECT_FALSE(back.unreadable);
        EXPECT_EQ(back.text, plain);
    }
    // A fresh nonce every time, and the length of a password does not show.
    EXPECT_NE(Protect("secret"), Protect("secret"));
    EXPECT_EQ(Protect("a").size(), Protect(std::string(63, 'p')).size());
}

TEST_F(DataProtection, LineWithoutPrefixIsPlainText) {
    // Near misses of the prefix: without its colon, after a space, and in capitals. The prefix
    // counts only when it is exact and at the very start.
    for (const std::string plain : {"", "hunter2", "qvp1", " qvp1:x", "QVP1:abc"}) {
        const UnprotectedText back = UnprotectText(plain);
        EXPECT_FALSE(back.unreadable) << plain;
        EXPECT_EQ(back.text, plain);
    }
    // Plain text needs no key, so none is made.
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
}

TEST_F(DataProtection, KeyIsMadeOnFirstUseForThisUserOnly) {
    EXPECT_EQ(ProtectionKeyPath(), KeyPath());
    const std::string line = Protect("pw");
    ASSERT_TRUE(std::filesystem::exists(KeyPath()));
    // Owner-only modes on both the file and its directory keep other accounts from reading the
    // key.
    EXPECT_EQ(ModeOf(KeyPath()), 0600u);
    EXPECT_EQ(ModeOf(dir_ + "/config-user1/quorvel"), 0700u);
    EXPECT_EQ(std::filesystem::file_size(KeyPath()), 32u);

    // The same key serves later lines; no stray temporary files are left beside it.
    Protect("more");
    EXPECT_EQ(UnprotectText(line).text, "pw");
    int entries = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(dir_ + "/config-user1/quorvel")) {
        ++entries;
    }
    // Exactly one entry means the key file alone, even after a second call.
    EXPECT_EQ(entries, 1);
}

TEST_F(DataProtection, AnotherUserCannotOpenTheLine) {
    const std::string line = Protect("router password");
    BecomeSecondUser();
    const UnprotectedText other = UnprotectText(line);
    // The first user's line needs the first user's key, so here it is flagged and gives no text,
    // rather than the raw line.
    EXPECT_TRUE(other.unreadable);
    EXPECT_EQ(other.text, "");
    // Reading makes no key for the second user.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/config-user2/quorvel/protection.key"));

    Protect("their own");  // now they have a key, and still cannot read the first user's line
    EXPECT_TRUE(UnprotectText(line).unreadable);
    BecomeFirstUser();
    EXPECT_EQ(UnprotectText(line).text, "router password");
}

TEST_F(DataProtection, DamagedLinesReadAsUnreadableNeverAsCiphertext) {
    const std::string line = Protect("router password");
    std::string flipped = line;
    // Changes one character well behind the prefix, choosing A or B so that the result is sure to
    // differ from the original.
    flipped[kProtectedPrefix.size() + 40] =
        flipped[kProtectedPrefix.size() + 40] == 'A' ? 'B' : 'A';
    // Cutting 8 characters or adding "AAAA" moves the length by whole base64 groups of four, so
    // the length of the encoding alone does not give these away.
    const std::string damaged[] = {
        std::string(kProtectedPrefix),
        flipped,
        line.substr(0, line.size() - 8),
        line + "AAAA",
        line + " ",
        std::string(kProtectedPrefix) + "!!not base64!!",
        std::string(kProtectedPrefix) + "AAAA",
    };
    for (const std::string& d : damaged) {
        const UnprotectedText back = UnprotectText(d);
        EXPECT_TRUE(back.unreadable) << d;
        EXPECT_EQ(back.text, "") << d;
    }
}

TEST_F(DataProtection, KeyFileThatIsNotASoundKey) {
    const std::string line = Protect("pw");

    // Sets the mode to 0444, replacing the old one, so others can read the key. The next read has
    // to succeed and also bring the mode back to 0600.
    std::filesystem::permissions(KeyPath(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    EXPECT_EQ(UnprotectText(line).text, "pw");
    EXPECT_EQ(ModeOf(KeyPath()), 0600u) << "a loosened key file is tightened again";

    // Five bytes instead of the 32 of a real key. Both directions have to refuse it, and the error
    // names the file. Replacing it would make lines written with the old key unreadable for good.
    WriteRaw(KeyPath(), "short");
    EXPECT_TRUE(UnprotectText(line).unreadable);
    std::string error;
    EXPECT_FALSE(ProtectText("pw", &error).has_value());
    EXPECT_NE(error.find(KeyPath()), std::string::npos) << error;
    EXPECT_EQ(ReadRaw(KeyPath()), "short") << "a damaged key is never replaced silently";
}

TEST_F(DataProtection, NoPlaceForTheKeyIsAnErrorNotAPlainLine) {
    WriteRaw(Path("file"), "x");
    // No directory can be created below a regular file, so making the key fails whatever the
    // account's rights.
    ScopedEnv config("XDG_CONFIG_HOME", Path("file") + "/sub");  // below a regular file
    std::string error;
    EXPECT_FALSE(ProtectText("pw", &error).has_value());
    EXPECT_FALSE(error.empty());
    // The error must not repeat the text that was to be protected.
    EXPECT_EQ(error.find("pw"), std::string::npos);
}

TEST_F(DataProtection, RelativeConfigHomeFallsBackToHome) {
    ScopedEnv home("HOME", dir_ + "/home");
    // The XDG rules have relative paths ignored, so the key goes to .config under HOME.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(ProtectionKeyPath(), dir_ + "/home/.config/quorvel/protection.key");
    Protect("pw");
    EXPECT_EQ(ModeOf(dir_ + "/home/.config/quorvel/protection.key"), 0600u);
    // The .config directory did not exist before and has to be created with owner-only access too.
    EXPECT_EQ(ModeOf(dir_ + "/home/.config"), 0700u);
}

}  // namespace
}  // namespace quorvel
