// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <mutex>

namespace quorvel {
namespace {

struct Listing {
    timespec changed{};
    bool trusted = false;
    std::vector<std::string> names;
};

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::vector<std::string> ListedNames(const std::string& dir, bool* readable) {
    static std::mutex mutex;
    static std::map<std::string, Listing> listings;
    if (readable != nullptr) {
        *readable = false;
    }
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        return {};
    }
    std::lock_guard<std::mutex> lock(mutex);
    Listing& listing = listings[dir];
    if (listing.trusted && SameTime(listing.changed, info.st_mtim)) {
        if (readable != nullptr) {
            *readable = true;
        }
        return listing.names;
    }
    listing.names.clear();
    listing.trusted = false;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return {};
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            listing.names.push_back(name);
        }
    }
    ::closedir(d);
    // A directory's time has a coarse grain: a listing made in the same moment as the last
    // change could miss a name added in that moment too, so it is trusted only later.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t sinceChangeMs =
        (now.tv_sec - info.st_mtim.tv_sec) * 1000 + (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
    listing.changed = info.st_mtim;
    listing.trusted = sinceChangeMs > 1000;
    if (readable != nullptr) {
        *readable = true;
    }
    return listing.names;
}

}  // namespace quorvel
