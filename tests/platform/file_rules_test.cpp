// The one set of file rules (platform/private_file): what is read, what is written and what is
// left alone, each kind of thing at a path as a table case.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/private_file.h"
#include "scratch_dir.h"

namespace {

using quorvel::Links;

// What a path holds, made in a scratch directory.
enum class Kind {
    kMissing,
    kRegular,
    kDirectory,
    kFifo,
    kLinkToRegular,
    kLinkToFifo,
    kLinkToDevice,
    kDanglingLink,
    kDevice
};

std::string Make(const test_support::ScratchDir& dir, Kind kind) {
    const std::string path = dir / "target";
    const std::string other = dir / "other";
    switch (kind) {
        case Kind::kMissing:
            break;
        case Kind::kRegular:
            dir.Write("target", "old");
            break;
        case Kind::kDirectory:
            std::filesystem::create_directory(path);
            break;
        case Kind::kFifo:
            EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::kLinkToRegular:
            dir.Write("other", "old");
            std::filesystem::create_symlink(other, path);
            break;
        case Kind::kLinkToFifo:
            EXPECT_EQ(mkfifo(other.c_str(), 0600), 0);
            std::filesystem::create_symlink(other, path);
            break;
        case Kind::kLinkToDevice:
            std::filesystem::create_symlink("/dev/null", path);
            break;
        case Kind::kDanglingLink:
            std::filesystem::create_symlink(dir / "nowhere", path);
            break;
        case Kind::kDevice:
            return "/dev/null";  // never written: the rules must refuse it first
    }
    return path;
}

mode_t LinkMode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

struct ReadCase {
    const char* what;
    Kind kind;
    bool read;
};

// Item 2: nothing is opened in a way that can block, and only a regular file is read.
TEST(FileRules, ReadingOpensWithoutBlockingAndOnlyRegularFiles) {
    const std::vector<ReadCase> cases = {
        {"a regular file", Kind::kRegular, true},
        {"a link to a regular file", Kind::kLinkToRegular, true},
        {"a FIFO", Kind::kFifo, false},
        {"a link to a FIFO", Kind::kLinkToFifo, false},
        {"a character device", Kind::kDevice, false},
        {"a link to a character device", Kind::kLinkToDevice, false},
        {"a directory", Kind::kDirectory, false},
        {"nothing", Kind::kMissing, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::ScratchDir dir("rules");
        const std::string path = Make(dir, c.kind);
        std::string content;
        std::string error;
        EXPECT_EQ(quorvel::ReadRegularFile(path, 100, &content, &error), c.read) << error;
        if (c.read) {
            EXPECT_EQ(content, "old");
            // The descriptor blocks again, as a file's does.
            const quorvel::UniqueFd fd = quorvel::OpenRegularForReading(path);
            ASSERT_TRUE(fd.IsValid());
            EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
        } else if (c.kind != Kind::kMissing) {
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
            bool notRegular = false;
            EXPECT_FALSE(quorvel::OpenRegularForReading(path, &notRegular).IsValid());
            EXPECT_TRUE(notRegular);
        }
    }
    const test_support::ScratchDir dir("rules");
    dir.Write("big", std::string(101, 'x'));
    std::string content;
    std::string error;
    bool tooLarge = false;
    EXPECT_FALSE(quorvel::ReadRegularFile(dir / "big", 100, &content, &error, &tooLarge));
    EXPECT_TRUE(tooLarge);
}

struct WriteCase {
    const char* what;
    Kind kind;
    Links links;
    bool written;
    const char* says;  // in the refusal
};

// Item 1: a backup, a history entry, a settings file replace a regular file or nothing; a link
// is followed to a regular file only where a file dialog chose it, and never replaced.
TEST(FileRules, WritingReplacesOnlyARegularFileOrNothing) {
    const std::vector<WriteCase> cases = {
        {"nothing there", Kind::kMissing, Links::kRefuse, true, ""},
        {"a regular file", Kind::kRegular, Links::kRefuse, true, ""},
        {"a character device", Kind::kDevice, Links::kRefuse, false, "character device"},
        {"a character device, chosen in a dialog", Kind::kDevice, Links::kFollow, false,
         "character device"},
        {"a FIFO", Kind::kFifo, Links::kRefuse, false, "FIFO"},
        {"a directory", Kind::kDirectory, Links::kRefuse, false, "directory"},
        {"a link to a file, from a command line", Kind::kLinkToRegular, Links::kRefuse, false,
         "symbolic link"},
        {"a link to a file, chosen in a dialog", Kind::kLinkToRegular, Links::kFollow, true, ""},
        {"a link to a FIFO, chosen in a dialog", Kind::kLinkToFifo, Links::kFollow, false, "FIFO"},
        {"a link to a device, chosen in a dialog", Kind::kLinkToDevice, Links::kFollow, false,
         "character device"},
        {"a link that leads nowhere, chosen in a dialog", Kind::kDanglingLink, Links::kFollow,
         false, "leads nowhere"},
    };
    const mode_t old = umask(022);
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool replace : {true, false}) {
            SCOPED_TRACE(replace ? "ReplacePrivateFile" : "OpenPrivateForWriting");
            const test_support::ScratchDir dir("rules");
            const std::string path = Make(dir, c.kind);
            const bool link = c.kind == Kind::kLinkToRegular || c.kind == Kind::kLinkToFifo ||
                              c.kind == Kind::kLinkToDevice || c.kind == Kind::kDanglingLink;
            const mode_t before = c.kind == Kind::kMissing ? 0 : LinkMode(path);
            std::string error;
            bool written = false;
            if (replace) {
                written = quorvel::ReplacePrivateFile(path, "new", &error, c.links);
            } else {
                quorvel::UniqueFd fd = quorvel::OpenPrivateForWriting(path, c.links, &error);
                written = fd.IsValid() && write(fd.Get(), "new", 3) == 3;
            }
            EXPECT_EQ(written, c.written) << error;
            if (c.written) {
                // The file the path leads to holds the bytes, the user's only; a link stays one.
                const std::string file = link ? dir / "other" : path;
                EXPECT_EQ(dir.Read(link ? "other" : "target"), "new");
                struct stat st {};
                ASSERT_EQ(stat(file.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u);
            } else {
                EXPECT_NE(error.find(c.says), std::string::npos) << error;
            }
            if (c.kind != Kind::kMissing) {
                // What was there is still there, of the same kind: a link is never replaced.
                EXPECT_EQ(LinkMode(path) & S_IFMT, before & S_IFMT);
            }
            std::string why;
            EXPECT_EQ(quorvel::WritableTarget(path, c.links, &why).empty(), !c.written) << why;
        }
    }
    umask(old);
}

}  // namespace
