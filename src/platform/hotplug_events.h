#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the hot-plug sources report, turned into the device-change codes the main window gets.
// Pure: no device, no descriptor, so every rule is tested with tables of events.
namespace quorvel {

// One device event of udev's monitor or the kernel's own source, as its fields read. A field
// the event does not carry is empty.
struct DeviceEvent {
    std::string action;     // "add", "remove", "change", "bind", ...
    std::string subsystem;  // "tty", "usb", ...
    std::string devtype;    // "usb_device", "usb_interface", ...
};

// The codes that a batch of events read together means, in order: "add" is an arrival and
// "remove" a removal, of a tty or of a whole USB device (not its interfaces; the kernel source is
// not filtered by the socket); every other event means nothing. Repeated codes in a row are
// delivered once: a plug brings the USB device and its tty.
std::vector<unsigned> DeviceChangeCodes(std::span<const DeviceEvent> batch);

// The same for the events of inotify on the port directory, given by their masks: an entry
// created or moved in is an arrival, one deleted or moved out a removal.
std::vector<unsigned> PortDirChangeCodes(std::span<const std::uint32_t> masks);

}  // namespace quorvel
