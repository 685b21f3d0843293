/*
 * Opens, reads and replaces files under one set of rules about what may stand at a path. Reading
 * goes through OpenRegularForReading, which checks the file type before and after opening;
 * ReadRegularFile adds a size limit. Writing starts at WritableTarget, which decides the path that
 * may be written. OpenPrivateForWriting then empties that file in place, while ReplacePrivateFile
 * fills a temporary file beside it and renames it over the target, so a failure before the rename
 * leaves the old content.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace quorvel {

namespace {

// Callers wrap their literals in QT_TRANSLATE_NOOP because the translation tools cannot extract a
// text that arrives here as a variable. The context there must stay "PrivateFile" to match this
// lookup.
std::string Tr(const char* text) {
    return QCoreApplication::translate("PrivateFile", text).toLocal8Bit().toStdString();
}

// The argument is decoded from the local 8-bit encoding because Tr, whose results are passed in
// here, encodes to it.
std::string Arg(const char* text, const std::string& a) {
    return QCoreApplication::translate("PrivateFile", text)
        .arg(QString::fromLocal8Bit(a.c_str()))
        .toLocal8Bit()
        .toStdString();
}

// What a file that is not a regular one is, as the messages name it.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a directory"));
    }
    if (S_ISFIFO(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a FIFO"));
    }
    if (S_ISCHR(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a character device"));
    }
    if (S_ISBLK(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a block device"));
    }
    if (S_ISSOCK(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a socket"));
    }
    if (S_ISLNK(mode)) {
        return Tr(QT_TRANSLATE_NOOP("PrivateFile", "a symbolic link"));
    }
    return Tr(QT_TRANSLATE_NOOP("PrivateFile", "not a regular file"));
}

std::string NotReplaced(mode_t mode) {
    return Arg(QT_TRANSLATE_NOOP("PrivateFile", "not a regular file but %1, which is not replaced"),
               KindOf(mode));
}

std::string SystemError(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// One write may take fewer bytes than offered: if 4096 of 10000 are accepted, the view shrinks to
// the remaining 5904 and the loop goes on. A signal only repeats the call; a result of zero counts
// as failure, which keeps the loop from spinning.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t w = write(fd, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

// Clears O_NONBLOCK on a regular file's descriptor: reads and writes then behave as usual.
bool Blocking(int fd) {
    // F_SETFL sets the status flags as a whole, so the current ones are read first and only
    // O_NONBLOCK is taken out.
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

UniqueFd OpenRegularForReading(const std::string& path, bool* notRegular, std::string* error) {
    if (notRegular != nullptr) {
        *notRegular = false;
    }
    const auto refuse = [&](mode_t mode) {
        if (notRegular != nullptr) {
            *notRegular = true;
        }
        if (error != nullptr) {
            *error =
                Arg(QT_TRANSLATE_NOOP("PrivateFile", "not a regular file but %1"), KindOf(mode));
        }
        // Set last, since building the message may change errno.
        errno = EINVAL;
        return UniqueFd();
    };
    // Looked at before it is opened: opening a device can already act on it.
    struct stat st {};
    // stat follows links, so a link to a regular file passes. If stat fails, the open below is
    // left to report the reason.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return refuse(st.st_mode);
    }
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsValid()) {
        const int e = errno;
        if (error != nullptr) {
            *error = std::strerror(e);
        }
        errno = e;
        return file;
    }
    // And again once open: something else may have taken its place in between.
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return refuse(st.st_mode);
    }
    if (!Blocking(file.Get())) {
        const int e = errno;
        if (error != nullptr) {
            *error = std::strerror(e);
        }
        // The descriptor is dropped before errno is restored, because closing may change it.
        file.Reset();
        errno = e;
    }
    return file;
}

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string* content,
                     std::string* error, bool* tooLarge) {
    if (tooLarge != nullptr) {
        *tooLarge = false;
    }
    // From here on *content is assigned only after the whole file has been read, so a failure
    // leaves the caller's string as it was.
    const UniqueFd file = OpenRegularForReading(path, nullptr, error);
    if (!file.IsValid()) {
        return false;
    }
    const auto large = [&] {
        if (tooLarge != nullptr) {
            *tooLarge = true;
        }
        *error =
            Arg(QT_TRANSLATE_NOOP("PrivateFile", "larger than %1 bytes"), std::to_string(maxBytes));
        return false;
    };
    struct stat st {};
    // Spares reading a file that is already too large. The limit is inclusive: with maxBytes 100,
    // a file of 100 bytes is accepted and one of 101 refused.
    if (fstat(file.Get(), &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        return large();
    }
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = read(file.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = std::strerror(errno);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
        // Checked again while reading, as the file may grow after fstat or report a size smaller
        // than its content. At most one buffer beyond the limit is held.
        if (text.size() > maxBytes) {
            return large();
        }
    }
    *content = std::move(text);
    return true;
}

std::string WritableTarget(const std::string& path, Links links, std::string* error) {
    struct stat st {};
    // lstat looks at the link itself; stat would hide it and the link rules below could not apply.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return path;  // a new file; a missing folder is reported when it is written
        }
        *error = std::strerror(errno);
        return {};
    }
    if (S_ISREG(st.st_mode)) {
        return path;
    }
    if (!S_ISLNK(st.st_mode)) {
        *error = NotReplaced(st.st_mode);
        return {};
    }
    if (links == Links::kRefuse) {
        *error = Tr(QT_TRANSLATE_NOOP("PrivateFile",
                                      "a symbolic link, which is not replaced by a file (name the "
                                      "file it leads to, or another one)"));
        return {};
    }
    struct stat target {};
    // stat follows the link to its end, so it fails for a dangling link or a loop.
    if (stat(path.c_str(), &target) != 0) {
        *error = Arg(QT_TRANSLATE_NOOP("PrivateFile",
                                       "a symbolic link that leads nowhere (%1), which is not "
                                       "replaced by a file"),
                     std::strerror(errno));
        return {};
    }
    if (!S_ISREG(target.st_mode)) {
        *error = Arg(QT_TRANSLATE_NOOP("PrivateFile",
                                       "a symbolic link to %1, not to a regular file: nothing is "
                                       "written there"),
                     KindOf(target.st_mode));
        return {};
    }
    char resolved[PATH_MAX];
    // Callers get the final file's own path: a rename onto the link's name would replace the link,
    // and the O_NOFOLLOW open would refuse it.
    if (realpath(path.c_str(), resolved) == nullptr) {
        *error = std::strerror(errno);
        return {};
    }
    return resolved;
}

UniqueFd OpenPrivateForWriting(const std::string& path, Links links, std::string* error) {
    const std::string target = WritableTarget(path, links, error);
    if (target.empty()) {
        return {};
    }
    // O_NOFOLLOW: the link, if any, was followed above; a link put in between is refused.
    // Not truncated on opening: only once it is known to be a regular file.
    UniqueFd file(open(target.c_str(),
                       O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0600));
    if (!file.IsValid()) {
        *error = std::strerror(errno);
        return file;
    }
    struct stat st {};
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = NotReplaced(st.st_mode);
        return {};
    }
    // Emptied only now that the type is known. The mode is changed only when group or others have
    // a bit set: 0644 & 077 is 044, so it becomes 0600, while a file already at 0600 skips the
    // call.
    if (!Blocking(file.Get()) || ftruncate(file.Get(), 0) != 0 ||
        ((st.st_mode & 077) != 0 && fchmod(file.Get(), 0600) != 0)) {
        *error = std::strerror(errno);
        return {};
    }
    return file;
}

std::string WritePrivateTempFile(const std::string& path, std::string_view bytes,
                                 std::string* error) {
    const std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    // A bare file name has no parent path; without this the temporary name would start at the root
    // directory.
    if (dir.empty()) {
        dir = ".";
    }
    // The same directory means the same file system, which rename needs. For "conf/a.ini" the
    // pattern is "conf/.a.ini.XXXXXX"; mkostemp requires the six X at the end and overwrites them
    // in place with the name it created.
    std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd file(mkostemp(tmp.data(), O_CLOEXEC));
    if (!file.IsValid()) {
        *error = SystemError(path, errno);
        return {};
    }
    const int fd = file.Get();
    // The chain stops at the first failure, so errno belongs to that step. fsync puts the bytes on
    // disk before a caller renames the file over the old one.
    const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const int writeError = errno;
    // Close stands first so that it runs whether or not writing succeeded; its own failure counts
    // too, since a late write error can show up there. The earlier errno was saved because closing
    // may overwrite it.
    if (file.Close() != 0 || !written) {
        *error = SystemError(path, written ? errno : writeError);
        unlink(tmp.c_str());
        return {};
    }
    return tmp;
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes, std::string* error,
                        Links links) {
    std::string why;
    const std::string target = WritableTarget(path, links, &why);
    if (target.empty()) {
        *error = path + ": " + why;
        return false;
    }
    // An error from this step already begins with a path, while the reason from WritableTarget
    // does not and gets its prefix above. On success the temporary file is this function's to
    // rename or remove.
    const std::string tmp = WritePrivateTempFile(target, bytes, error);
    if (tmp.empty()) {
        return false;
    }
    // rename swaps the name in one step, so a reader opening the path finds either the old file or
    // the complete new one. It acts on target, so a followed link stays in place.
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        *error = SystemError(path, errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace quorvel
