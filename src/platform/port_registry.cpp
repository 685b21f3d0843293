#include "platform/port_registry.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quorvel {
namespace {

bool EnumeratePortDir(const std::string& dir, std::vector<PortEntry>* ports) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return false;
    }
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        ports->push_back(PortEntry{name, dir + "/" + name});
    }
    closedir(d);
    std::sort(ports->begin(), ports->end(),
              [](const PortEntry& a, const PortEntry& b) { return a.portName < b.portName; });
    return true;
}

}  // namespace

int PortNumberOf(const std::string& portName) {
    if (portName.size() < 4) {
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) {
            return -1;
        }
    }
    long value = 0;
    for (std::size_t i = 3; i < portName.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(portName[i]);
        if (!std::isdigit(c)) {
            return -1;
        }
        value = std::min(value * 10 + (c - '0'), 0x7FFFFFFFL);
    }
    return static_cast<int>(value);
}

bool EnumeratePorts(std::vector<PortEntry>* ports) {
    ports->clear();
    if (const char* dir = std::getenv("QUORVEL_PORT_DIR"); dir != nullptr && *dir != '\0') {
        return EnumeratePortDir(dir, ports);
    }
    // The system's USB serial ports come with discovery.
    return true;
}

std::string DeviceForPort(int n) {
    std::vector<PortEntry> ports;
    if (!EnumeratePorts(&ports)) {
        return {};
    }
    for (const PortEntry& p : ports) {
        if (PortNumberOf(p.portName) == n) {
            return p.devicePath;
        }
    }
    return {};
}

}  // namespace quorvel
