#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/unique_fd.h"

namespace quorvel {

namespace {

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

}  // namespace

std::string WritePrivateTempFile(const std::string& path, std::string_view bytes,
                                 std::string* error) {
    const std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    std::string tmp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    UniqueFd file(mkostemp(tmp.data(), O_CLOEXEC));
    if (!file.IsValid()) {
        *error = path + ": " + std::strerror(errno);
        return {};
    }
    const int fd = file.Get();
    const bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const int writeError = errno;
    if (file.Close() != 0 || !written) {
        *error = path + ": " + std::strerror(written ? errno : writeError);
        unlink(tmp.c_str());
        return {};
    }
    return tmp;
}

bool ReplacePrivateFile(const std::string& path, std::string_view bytes, std::string* error) {
    const std::string tmp = WritePrivateTempFile(path, bytes, error);
    if (tmp.empty()) {
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = path + ": " + std::strerror(errno);
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace quorvel
