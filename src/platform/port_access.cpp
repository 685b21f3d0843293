#include "platform/port_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

// A hint in the interface's language; the path and group name are bytes as the system gives them.
std::string Hint(const char* text, const std::string& devicePath, const std::string& group = {}) {
    const QString hint = QCoreApplication::translate("PortAccess", text);
    const QString path = QString::fromLatin1(devicePath);
    // One pass for both, so that a '%' in the path is never taken for a place of the group.
    return (group.empty() ? hint.arg(path) : hint.arg(path, QString::fromLatin1(group)))
        .toLatin1()
        .toStdString();
}

std::string GroupNameOf(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->gr_name;
    }
    return std::to_string(gid);
}

// Whether the group database lists the user in the group, whatever this session's groups are.
bool UserListedIn(gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            return false;
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

bool SessionHas(gid_t gid) {
    if (getegid() == gid) {
        return true;
    }
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    return count > 0 && getgroups(count, groups.data()) == count &&
           std::find(groups.begin(), groups.end(), gid) != groups.end();
}

}  // namespace

std::string PortAccessHint(OpenFailure failure, const std::string& devicePath) {
    if (failure == OpenFailure::kBusy) {
        return Hint(QT_TRANSLATE_NOOP("PortAccess", "%1 is in use by another program."),
                    devicePath);
    }
    if (failure != OpenFailure::kPermissionDenied) {
        return {};
    }
    struct stat st {};
    const bool groupMayUse = stat(devicePath.c_str(), &st) == 0 && st.st_gid != 0 &&
                             (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    // Membership would not help when the group may not use it, or this session has it already.
    if (!groupMayUse || SessionHas(st.st_gid)) {
        return Hint(QT_TRANSLATE_NOOP("PortAccess", "Your user may not open %1."), devicePath);
    }
    const std::string name = GroupNameOf(st.st_gid);
    if (UserListedIn(st.st_gid)) {
        // Joined, but group membership only reaches new log-ins.
        return Hint(QT_TRANSLATE_NOOP("PortAccess",
                                      "Your user is in the group %2 that owns %1, but this "
                                      "session is not: log out and in again."),
                    devicePath, name);
    }
    return Hint(QT_TRANSLATE_NOOP("PortAccess",
                                  "To open %1 your user must be in the group %2 "
                                  "(log in again after joining it)."),
                devicePath, name);
}

}  // namespace quorvel
