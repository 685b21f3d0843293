#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/port_registry.h"
#include "registry_support.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using registry_test::TempDir;
using registry_test::WriteFileBytes;

// A small sysfs: USB devices with their interfaces and ttys, and a tty without a USB parent.
class FakeSysfs {
public:
    FakeSysfs() { fs::create_directories(dir.path() / "class" / "tty"); }

    fs::path UsbDevice(const std::string& port, const std::string& vid, const std::string& pid,
                       const std::string& serial) {
        const fs::path device = dir.path() / "devices/pci0000:00/0000:00:14.0/usb1" / port;
        fs::create_directories(device);
        WriteFileBytes((device / "idVendor").string(), vid + "\n");
        WriteFileBytes((device / "idProduct").string(), pid + "\n");
        if (!serial.empty()) {
            WriteFileBytes((device / "serial").string(), serial + "\n");
        }
        return device;
    }

    // ttyUSB-style (tty below a port node) when viaPortNode, ttyACM-style otherwise.
    void Tty(const fs::path& device, const std::string& interface, const std::string& name,
             bool viaPortNode) {
        const fs::path iface = device / (device.filename().string() + ":1." + interface);
        fs::create_directories(iface);
        WriteFileBytes((iface / "bInterfaceNumber").string(), "0" + interface + "\n");
        Link(viaPortNode ? iface / name / "tty" / name : iface / "tty" / name, name);
    }

    void Link(const fs::path& node, const std::string& name) {
        fs::create_directories(node);
        fs::create_directory_symlink(fs::relative(node, dir.path() / "class" / "tty"),
                                     dir.path() / "class" / "tty" / name);
    }

    std::string Root() const { return dir.path().string(); }

    TempDir dir{"sysfs"};
};

TEST(UsbIdentityOfTty, ComesFromTheParentChainWithoutUdevProperties) {
    FakeSysfs sys;
    sys.Tty(sys.UsbDevice("1-1", "0403", "6001", "A1B2"), "0", "ttyUSB0", true);
    sys.Tty(sys.UsbDevice("1-2", "2341", "0043", ""), "0", "ttyACM0", false);
    const fs::path dual = sys.UsbDevice("1-3", "0403", "6010", "DUAL");
    sys.Tty(dual, "0", "ttyUSB1", true);
    sys.Tty(dual, "1", "ttyUSB2", true);
    // The first instrument, moved to another USB port.
    sys.Tty(sys.UsbDevice("1-4", "0403", "6001", "A1B2"), "0", "ttyUSB3", true);
    sys.Link(sys.dir.path() / "devices/platform/serial8250/tty/ttyS0", "ttyS0");

    struct Case {
        const char* tty;
        const char* identity;
    } cases[] = {
        {"ttyUSB0", "0403:6001#A1B2/00"},  // by its USB serial number
        {"ttyUSB3", "0403:6001#A1B2/00"},  // whichever port it is plugged into
        {"ttyACM0", "2341:0043@1-2/00"},   // no serial number: by the USB port
        {"ttyUSB1", "0403:6010#DUAL/00"},  // one device, two ports
        {"ttyUSB2", "0403:6010#DUAL/01"},
        {"ttyS0", ""},  // not USB
        {"ttyNONE", ""},
        {"../ttyUSB0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsbIdentityOfTty(sys.Root(), c.tty), c.identity) << c.tty;
    }
}

TEST(ComNumberForIdentity, NumbersFromFirstSightAndKeepsThemForTheProcess) {
    const int first = ComNumberForIdentity("test:a");
    const int second = ComNumberForIdentity("test:b");
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ComNumberForIdentity("test:a"), first);  // plugged in again
    EXPECT_EQ(ComNumberForIdentity("test:c"), second + 1);
}

}  // namespace
}  // namespace quorvel
