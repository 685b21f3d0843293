/*
 * Lists the serial ports that can be opened and turns a port number into a device path.
 * EnumeratePorts fills the list either from a directory named by the environment or from the
 * serial library, and in the second case each USB identity is mapped to a number held in a
 * process-wide table. DeviceForPort searches such a list by number; while a PortSnapshot lives it
 * searches the list given to that object and asks neither source. The table has a mutex, the
 * snapshot pointer has none, so snapshots and lookups belong on one thread.
 */
#include "platform/port_registry.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "platform/directory_listing.h"

namespace quorvel {
namespace {

bool EnumeratePortDir(const std::string& dir, std::vector<PortEntry>* ports) {
    bool readable = false;
    for (const std::string& name : ListedNames(dir, &readable)) {
        std::string device = dir;
        device.append("/").append(name);
        ports->push_back(PortEntry{name, std::move(device)});
    }
    // Names compare as plain text, so "COM10" comes before "COM2".
    std::sort(ports->begin(), ports->end(),
              [](const PortEntry& a, const PortEntry& b) { return a.portName < b.portName; });
    return readable;
}

// The first line of a sysfs attribute; empty when it is missing.
std::string ReadAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.pop_back();
    }
    return line;
}

bool EnumerateSystemPorts(std::vector<PortEntry>* ports) {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string location = info.systemLocation().toStdString();
        // The USB identity is preferred to the tty name, which can change when a device is plugged
        // in again.
        std::string identity = UsbIdentityOfTty("/sys", info.portName().toStdString());
        if (identity.empty()) {
            if (!info.hasVendorIdentifier()) {
                continue;  // not a USB device
            }
            // No sysfs chain to read: what the serial library knows, and the node.
            identity =
                QString::asprintf("%04x:%04x#", info.vendorIdentifier(), info.productIdentifier())
                    .toStdString() +
                info.serialNumber().toStdString() + "@" + location;
        }
        ports->push_back(
            PortEntry{"COM" + std::to_string(ComNumberForIdentity(identity)), location});
    }
    return true;
}

}  // namespace

std::string UsbIdentityOfTty(const std::string& sysRoot, const std::string& ttyName) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(sysRoot), ec);
    fs::path node = fs::canonical(fs::path(sysRoot) / "class" / "tty" / ttyName, ec);
    // A name with a slash could lead out of class/tty, and an empty one would resolve to the
    // directory itself.
    if (ec || ttyName.empty() || ttyName.find('/') != std::string::npos) {
        return {};
    }
    std::string interfaceNumber;
    // Climbs from the tty towards sysRoot. The interface directory lies below the device
    // directory, so its number is already known when idVendor turns up. A device 1234:5678 with
    // serial AB1 gives "1234:5678#AB1/00"; without a serial, plugged in at 1-2, it gives
    // "1234:5678@1-2/00".
    for (fs::path p = node; p.has_relative_path() && p != root; p = p.parent_path()) {
        if (interfaceNumber.empty() && fs::exists(p / "bInterfaceNumber", ec)) {
            interfaceNumber = ReadAttribute(p / "bInterfaceNumber");
        }
        if (fs::exists(p / "idVendor", ec)) {
            const std::string serial = ReadAttribute(p / "serial");
            std::string identity =
                ReadAttribute(p / "idVendor") + ":" + ReadAttribute(p / "idProduct");
            identity += serial.empty() ? '@' : '#';
            identity += serial.empty() ? p.filename().string() : serial;
            identity += '/';
            identity += interfaceNumber;
            return identity;
        }
    }
    return {};
}

int ComNumberForIdentity(const std::string& identity) {
    static std::mutex mutex;
    static std::map<std::string, int> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    // The size is read before the insertion, so the first identity gets 1 and the second 2. A
    // known identity keeps its entry and the computed number is dropped. Nothing is erased, which
    // keeps the numbers unique.
    const auto [it, added] = numbers.try_emplace(identity, static_cast<int>(numbers.size()) + 1);
    return it->second;
}

int PortNumberOf(const std::string& portName) {
    if (portName.size() < 4) {
        return -1;
    }
    for (std::size_t i = 0; i < 3; ++i) {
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
        // Clamped after each digit, so an overlong number ends at 2147483647. "COM12" goes through
        // 1 to 12, and "com012" gives 12 as well.
        value = std::min(value * 10 + (c - '0'), 0x7FFFFFFFL);
    }
    return static_cast<int>(value);
}

bool EnumeratePorts(std::vector<PortEntry>* ports) {
    ports->clear();
    if (const char* dir = std::getenv("QUORVEL_PORT_DIR"); dir != nullptr && *dir != '\0') {
        return EnumeratePortDir(dir, ports);
    }
    return EnumerateSystemPorts(ports);
}

namespace {
// Borrowed, not owned: the list must outlive the PortSnapshot that points to it.
const std::vector<PortEntry>* g_snapshot = nullptr;
}  // namespace

PortSnapshot::PortSnapshot(const std::vector<PortEntry>& ports)
    : m_previous(std::exchange(g_snapshot, &ports)) {}

PortSnapshot::~PortSnapshot() {
    // Puts back what the constructor found, so nested snapshots must end in reverse order of their
    // creation.
    g_snapshot = m_previous;
}

std::string DeviceForPort(int n) {
    std::vector<PortEntry> listed;
    // A live snapshot is used even when its list is empty; the system is not asked again.
    if (g_snapshot == nullptr && !EnumeratePorts(&listed)) {
        return {};
    }
    for (const PortEntry& p : g_snapshot != nullptr ? *g_snapshot : listed) {
        if (PortNumberOf(p.portName) == n) {
            return p.devicePath;
        }
    }
    return {};
}

}  // namespace quorvel
