/*
 * Tests how the Wi-Fi settings are saved and loaded: seven lines ended by CR LF, with four flag
 * digits on the first and the passwords, in protected form, on the third and the seventh.
 * SaveWifiSettings writes the file, and LoadWifiSettings and LoadLinkSettings each read it into a
 * struct of their own; Fields turns either struct into a tuple to compare. Where the content must
 * be damaged, old or unusual, a test writes the bytes itself. The file lies in the scratch
 * directory of the fixture, whose current key directory decides whether saved passwords can be
 * read back.
 */
#include "link/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "private_files_fixture.h"

namespace {

using namespace std::string_literals;
using quorvel::testing_support::ModeOf;
using quorvel::testing_support::ReadRaw;
using quorvel::testing_support::WithoutFileOverride;
using quorvel::testing_support::WriteRaw;

std::string Bytes(std::initializer_list<unsigned char> b) {
    // Built from a range, the string keeps zero bytes, at which a C string would end: 192, 0, 2,
    // 10 gives four characters.
    return std::string(b.begin(), b.end());
}

// Splits strictly at CR LF, so a lone line feed stays inside its line and a tail without a line
// end is marked: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty line, so seven
// ended lines give seven elements.
std::vector<std::string> SplitCrLf(const std::string& content) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// All that a loader fills, so one comparison shows every difference.
auto Fields(const LinkSettings& s) {
    return std::make_tuple(s.wifiEnabled, s.internet, s.remoteIsName, s.netPort, s.remoteAddr,
                           s.remoteName, s.dnsAddress);
}
auto Fields(const WifiSettings& s) {
    return std::make_tuple(s.wifiEnabled, s.security, s.network, s.remoteIsName, s.ssid,
                           s.wifiPassword, s.port, s.remoteAddress, s.dnsService, s.dnsPassword,
                           s.passwordUnreadable);
}

// Both passwords contain "secret", so one search of the raw file finds either of them in the
// clear.
WifiSettings Sample() {
    WifiSettings s;
    s.wifiEnabled = 1;
    s.security = 2;
    s.network = 1;
    s.remoteIsName = 1;
    s.ssid = "Lab Router";
    s.wifiPassword = "wifi-secret-9";
    s.port = "50111";
    s.remoteAddress = "kestiv.example.org";
    s.dnsService = "members.dyndns.example";
    s.dnsPassword = "dns-secret-7";
    return s;
}

class SettingsFile : public quorvel::testing_support::PrivateFilesTest {
protected:
    std::string File() const { return Path("WifiSettings.txt"); }
    void Save(const WifiSettings& s) {
        const SaveResult r = SaveWifiSettings(s, File());
        // A failed ASSERT in a helper leaves only the helper; the failure is recorded and the test
        // body goes on.
        ASSERT_TRUE(r.ok) << r.error;
    }
};

TEST_F(SettingsFile, SevenLinesWithCrLfAndProtectedPasswords) {
    const WifiSettings s = Sample();
    Save(s);
    const std::string raw = ReadRaw(File());
    const std::vector<std::string> lines = SplitCrLf(raw);
    // ASSERT, not EXPECT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 7u) << raw;
    // One digit each for wifiEnabled 1, security 2, network 1 and remoteIsName 1, in this order.
    EXPECT_EQ(lines[0], "1211");
    EXPECT_EQ(lines[1], "Lab Router");
    EXPECT_EQ(lines[3], "50111");
    EXPECT_EQ(lines[4], "kestiv.example.org");
    EXPECT_EQ(lines[5], "members.dyndns.example");
    EXPECT_TRUE(lines[2].starts_with("qvp1:")) << lines[2];
    EXPECT_TRUE(lines[6].starts_with("qvp1:")) << lines[6];
    EXPECT_EQ(raw.find("secret"), std::string::npos) << "a password reached the disk in the clear";
    EXPECT_EQ(ModeOf(File()), 0600u);

    EXPECT_EQ(Fields(LoadWifiSettings(File())), Fields(s));
    EXPECT_EQ(Fields(LoadLinkSettings(File())),
              Fields(LinkSettings{.wifiEnabled = 1,
                                  .internet = 1,
                                  .remoteIsName = 1,
                                  .netPort = 50111,
                                  .remoteName = "kestiv.example.org",
                                  .dnsAddress = "members.dyndns.example"}));
}

TEST_F(SettingsFile, EmptyPasswordsStayEmptyLines) {
    WifiSettings s = Sample();
    s.wifiPassword.clear();
    s.dnsPassword.clear();
    Save(s);
    const std::vector<std::string> lines = SplitCrLf(ReadRaw(File()));
    ASSERT_EQ(lines.size(), 7u);
    // An empty password has no protected form: its line is there but empty, which keeps the later
    // lines in their places.
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(LoadWifiSettings(File()).wifiPassword, "");
}

TEST_F(SettingsFile, WithoutAFileEachLoaderHasItsDefaults) {
    EXPECT_EQ(Fields(LoadLinkSettings(File())), Fields(LinkSettings{.netPort = 50111}));
    EXPECT_EQ(
        Fields(LoadWifiSettings(File())),
        Fields(WifiSettings{.wifiEnabled = 1, .security = 1, .network = 0, .remoteIsName = 0}));
    EXPECT_FALSE(std::filesystem::exists(File())) << "loading writes nothing";
}

TEST_F(SettingsFile, ShortFirstLineIsADamagedFile) {
    // None of these first lines has more than two characters; "111" is enough for LoadLinkSettings
    // in LinkLoaderCases. In the last content the first line is empty, and the loader must not go
    // on to the "1101" after it.
    for (const std::string& content : {""s, "\r\n"s, "11\r\nLab\r\n"s, "1\n"s, "\n1101\n"s}) {
        WriteRaw(File(), content);
        for (int loader = 0; loader < 2; ++loader) {
            try {
                // The loaders return different types, so both branches are cast to void to give
                // the conditional a single one.
                loader == 0 ? static_cast<void>(LoadLinkSettings(File()))
                            : static_cast<void>(LoadWifiSettings(File()));
                ADD_FAILURE() << "no error for " << testing::PrintToString(content);
            } catch (const std::invalid_argument& e) {
                // The message has to name the file, so that the user can tell which one is
                // damaged.
                EXPECT_NE(std::string(e.what()).find(File()), std::string::npos) << e.what();
            }
        }
    }
}

// A FIFO or a directory in the file's place is refused at once, never waited on.
TEST_F(SettingsFile, NoRegularFileIsADamagedFileAndIsNotWaitedOn) {
    const std::string fifo = Path("fifo");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, which nobody
    // does here. A loader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = Path("directory");
    std::filesystem::create_directory(directory);
    for (const std::string& path : {fifo, directory}) {
        for (int loader = 0; loader < 2; ++loader) {
            try {
                loader == 0 ? static_cast<void>(LoadLinkSettings(path))
                            : static_cast<void>(LoadWifiSettings(path));
                ADD_FAILURE() << "no error for " << path;
            } catch (const std::invalid_argument& e) {
                EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos)
                    << e.what();
            }
        }
    }
}

TEST_F(SettingsFile, LinkLoaderCases) {
    const struct {
        std::string content;
        LinkSettings expected;
    } cases[] = {
        // 1101 is LAN with a host name (d3 = 0, d4 = 1): line 5 stays text, even a dotted one.
        {"1101\r\nssid\r\npw\r\n50111\r\n192.0.2.10\r\ndns.example\r\npw2\r\n",
         {.wifiEnabled = 1,
          .remoteIsName = 1,
          .netPort = 50111,
          .remoteName = "192.0.2.10",
          .dnsAddress = "dns.example"}},
        // Internet with an address: the four bytes, the zero among them.
        {"1110\r\nssid\r\npw\r\n50111\r\n192.0.2.10\r\n",
         {.wifiEnabled = 1, .internet = 1, .netPort = 50111, .remoteAddr = Bytes({192, 0, 2, 10})}},
        // Three characters: d4 reads 0. A CR byte inside the address is kept too.
        {"111\r\n\r\n\r\n6000\r\n10.0.13.0\r\n",
         {.wifiEnabled = 1, .internet = 1, .netPort = 6000, .remoteAddr = Bytes({10, 0, 13, 0})}},
        {"1011\r\n\r\n\r\n 8080x\r\nhost.example\r\n",
         {.wifiEnabled = 1,
          .internet = 1,
          .remoteIsName = 1,
          .netPort = 8080,
          .remoteName = "host.example"}},
        {"0010\r\n\r\n\r\n\r\n300.1.1.1\r\n", {.internet = 1, .netPort = 0}},
        {"0010\r\n\r\n\r\nabc\r\n192.0.2\r\n", {.internet = 1, .netPort = 0}},
        // Only line 1: port 0, empty addresses.
        {"1101\r\n", {.wifiEnabled = 1, .remoteIsName = 1, .netPort = 0}},
        {"1110\r\n", {.wifiEnabled = 1, .internet = 1, .netPort = 0}},
        // A flag is the low four bits of its character.
        {"A1Q1\r\n\r\n\r\n-5\r\n",
         {.wifiEnabled = 1, .internet = 1, .remoteIsName = 1, .netPort = -5}},
    };
    for (const auto& c : cases) {
        WriteRaw(File(), c.content);
        EXPECT_EQ(Fields(LoadLinkSettings(File())), Fields(c.expected))
            << testing::PrintToString(c.content);
    }
}

TEST_F(SettingsFile, BareLineFeedsLoadTheSame) {
    const std::string crlf =
        "1210\r\nLab\r\nplain pw\r\n50112\r\n198.51.100.7\r\ndns\r\nplain dns\r\n";
    std::string lf;
    // The content has carriage returns only in its line ends, so dropping them all changes nothing
    // else.
    for (char c : crlf) {
        if (c != '\r') {
            lf += c;
        }
    }
    WriteRaw(File(), crlf);
    const WifiSettings a = LoadWifiSettings(File());
    const LinkSettings la = LoadLinkSettings(File());
    // Both loaders have read the first form by now; the second replaces it under the same name.
    WriteRaw(File(), lf);
    const WifiSettings b = LoadWifiSettings(File());
    const LinkSettings lb = LoadLinkSettings(File());
    EXPECT_EQ(Fields(a), Fields(b));
    EXPECT_EQ(a.wifiPassword, "plain pw");  // a line not in the protected form is the password
    EXPECT_EQ(b.dnsPassword, "plain dns");
    EXPECT_EQ(Fields(la), Fields(lb));
    EXPECT_EQ(lb.remoteAddr, Bytes({198, 51, 100, 7}));
}

TEST_F(SettingsFile, OnlyLineOneGivesEmptyTexts) {
    WriteRaw(File(), "0100");  // not even a line end
    const WifiSettings s = LoadWifiSettings(File());
    // The digits give the four named fields; the six lines that do not exist leave the others as
    // in a fresh WifiSettings.
    EXPECT_EQ(Fields(s), Fields(WifiSettings{
                             .wifiEnabled = 0, .security = 1, .network = 0, .remoteIsName = 0}));
}

TEST_F(SettingsFile, AnotherUserReadsEmptyPasswordsAndIsTold) {
    Save(Sample());
    // Only the key directory changes. The file is the same and can still be opened, so just the
    // protected passwords are lost, and the loader reports that in a flag instead of throwing.
    BecomeSecondUser();
    const WifiSettings s = LoadWifiSettings(File());
    EXPECT_TRUE(s.passwordUnreadable);
    EXPECT_EQ(s.wifiPassword, "");
    EXPECT_EQ(s.dnsPassword, "");
    EXPECT_EQ(s.ssid, "Lab Router");  // the rest of the file still loads
    EXPECT_EQ(s.dnsService, "members.dyndns.example");
    // LinkSettings has no passwords, so the other user's key does not matter to this loader.
    EXPECT_EQ(LoadLinkSettings(File()).netPort, 50111);
}

TEST_F(SettingsFile, SavingReplacesAnOlderLooserFile) {
    WriteRaw(File(), "0000\r\nold\r\n");
    // This makes the mode 0604. Rewriting the old file in place would keep it, so the 0600
    // expected below shows that saving sets the mode itself.
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write |
                                             std::filesystem::perms::others_read);
    Save(Sample());
    EXPECT_EQ(ModeOf(File()), 0600u);
    EXPECT_EQ(LoadWifiSettings(File()).ssid, "Lab Router");
}

TEST_F(SettingsFile, ValuesCannotBreakTheLineStructure) {
    WifiSettings s = Sample();
    s.security = -1;  // a combo box without a selection
    s.remoteIsName = 12;
    // Each text is cut at its first line end. Written whole, this one would add a line and move
    // the password and all that follows down by one; the remoteAddress check at the end shows that
    // nothing moved.
    s.ssid = "Lab\r\n0000";
    s.port = "50111\n";
    s.wifiPassword = "pw\nsecond";
    Save(s);
    const std::vector<std::string> lines = SplitCrLf(ReadRaw(File()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "1010");
    const WifiSettings back = LoadWifiSettings(File());
    EXPECT_EQ(back.ssid, "Lab");
    EXPECT_EQ(back.port, "50111");
    EXPECT_EQ(back.wifiPassword, "pw");
    EXPECT_EQ(back.remoteAddress, "kestiv.example.org");
}

TEST_F(SettingsFile, ReadOnlyDirectoryKeepsThePreviousFile) {
    Save(Sample());
    const std::string before = ReadRaw(File());
    WifiSettings changed = Sample();
    changed.ssid = "Other";
    changed.wifiPassword = "new-password";
    // Only the directory loses its write permission; the file stays writable for its owner.
    // Overwriting it in place would still work, so the expected failure calls for a save that
    // first makes a new entry in the directory.
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Root would ignore the directory's mode. The inner scope gives the capabilities back
        // before the directory is opened up again and checked.
        WithoutFileOverride asUser;
        if (!asUser.effective()) {
            GTEST_SKIP() << "running as root and cannot give up the file-permission override";
        }
        const SaveResult r = SaveWifiSettings(changed, File());
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(File()), std::string::npos) << r.error;
        // The error may be shown or logged, so it must not carry the password.
        EXPECT_EQ(r.error.find("new-password"), std::string::npos);
    }
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadRaw(File()), before);
    // A failed save has to remove its temporary file as well; a name with a leading dot would give
    // one away.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "left behind: " << e.path();
    }
}

TEST_F(SettingsFile, UnsaveableFileIsAnErrorResult) {
    // A missing directory comes back as a result with a text, not as an exception.
    const SaveResult missingDir = SaveWifiSettings(Sample(), Path("no/such/dir/WifiSettings.txt"));
    EXPECT_FALSE(missingDir.ok);
    EXPECT_FALSE(missingDir.error.empty());

    // Without a place for the key the passwords cannot be protected: nothing is written at all.
    Save(Sample());
    const std::string before = ReadRaw(File());
    WriteRaw(Path("plainfile"), "x");
    // No directory can be made below a plain file, not even by root, so this needs no change of
    // capabilities. The guard ends with the test body, before TearDown resets config_, so the two
    // values of the variable are restored in reverse order.
    quorvel::testing_support::ScopedEnv noKey("XDG_CONFIG_HOME", Path("plainfile"));
    const SaveResult r = SaveWifiSettings(Sample(), File());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadRaw(File()), before);
}

}  // namespace
