#pragma once

#include <string>
#include <vector>

namespace quorvel {

// One present USB serial port as the system lists it.
struct PortEntry {
    std::string portName;    // its "PortName" value, e.g. "COM3" (any text: "com12", "LPT1", ...)
    std::string devicePath;  // what to open
};

// The present USB serial ports in enumeration order. When the environment variable
// QUORVEL_PORT_DIR names a directory, its entries are the ports: the file name is the PortName and
// the entry (usually a symlink to a tty or pseudo-terminal) is the device, in file-name order.
// Otherwise the system's USB serial ports, each named "COMn" for the life of the process.
// Returns false when the system's device list is not available.
bool EnumeratePorts(std::vector<PortEntry>* ports);

// The number that a PortName names: "COM" in any letter case followed only by one or more decimal
// digits; -1 for any other value ("COM", "COM1A", "LPT1").
int PortNumberOf(const std::string& portName);

// The device of the present port whose PortName names port n; empty when there is none.
std::string DeviceForPort(int n);

// While one lives, DeviceForPort looks ports up in the list it was given instead of asking the
// system again: a discovery opens each port it has just listed, and listing the system's ports
// costs more than a port's whole exchange. On the window thread; the innermost one counts.
class PortSnapshot {
public:
    explicit PortSnapshot(const std::vector<PortEntry>& ports);
    ~PortSnapshot();
    PortSnapshot(const PortSnapshot&) = delete;
    PortSnapshot& operator=(const PortSnapshot&) = delete;

private:
    const std::vector<PortEntry>* m_previous;
};

// How the system's USB serial ports get their numbers (exposed for tests).
//
// The identity of the USB serial port behind a tty, read from its parent chain under sysRoot
// ("/sys"), so that it does not depend on a udev database: vendor and product, then the USB serial
// number or, for devices without one, the USB port path the device is plugged into, then the
// interface. Empty when the tty has no USB parent.
std::string UsbIdentityOfTty(const std::string& sysRoot, const std::string& ttyName);

// The COM number of a device identity: numbered from 1 in order of first sight and kept for the
// life of the process, so an instrument that is plugged in again gets its number back.
int ComNumberForIdentity(const std::string& identity);

}  // namespace quorvel
