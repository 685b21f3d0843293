/*
 * Checks how a batch of hotplug events is reduced to arrival and removal codes, for two sources:
 * device events carrying an action, a subsystem and a device type, and inotify masks from a port
 * directory. Each table row passes one whole batch and compares the complete list of codes, order
 * included. In both, equal codes that follow each other merge into one, and an ignored event
 * neither gives a code nor ends such a run.
 */
#include "platform/hotplug_events.h"

#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hotplug.h"

namespace quorvel {
namespace {

constexpr unsigned A = kDeviceArrival;
constexpr unsigned R = kDeviceRemoveComplete;
using Codes = std::vector<unsigned>;

// The events a USB serial adapter brings when it is plugged in and pulled out, in the order
// udev's monitor reports them (the kernel's own source reports the same, unfiltered).
const std::vector<DeviceEvent> kPlug = {
    {"add", "usb", "usb_device"}, {"add", "usb", "usb_interface"},  {"add", "usb-serial", ""},
    {"add", "tty", ""},           {"bind", "usb", "usb_interface"}, {"bind", "usb", "usb_device"},
};
// The tty goes first and the USB device last. Both removals count, but no arrival lies between
// them, so the six events still give one code.
const std::vector<DeviceEvent> kUnplug = {
    {"remove", "tty", ""},
    {"remove", "usb-serial", ""},
    {"unbind", "usb", "usb_interface"},
    {"remove", "usb", "usb_interface"},
    {"unbind", "usb", "usb_device"},
    {"remove", "usb", "usb_device"},
};

// Appends the batches in order into a single one, so merging is also tested across the seam
// between a plug and a pull.
std::vector<DeviceEvent> Join(std::initializer_list<std::vector<DeviceEvent>> parts) {
    std::vector<DeviceEvent> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// An event counts only when it adds or removes a tty or a usb_device of the usb subsystem. For
// kPlug followed by kUnplug the counted events give A, A, R, R, which merge to {A, R}; two plugs
// in a row give four A and so a single one.
TEST(HotplugEvents, DeviceEventsBecomeOneCodePerChange) {
    const struct {
        const char* what;
        std::vector<DeviceEvent> batch;
        Codes codes;
    } cases[] = {
        {"nothing read", {}, {}},
        {"a plug: the device, its interface and its tty are one arrival", kPlug, {A}},
        {"a pull: one removal", kUnplug, {R}},
        {"plugged and pulled before the window read", Join({kPlug, kUnplug}), {A, R}},
        {"pulled and plugged again", Join({kUnplug, kPlug}), {R, A}},
        {"two adapters plugged together", Join({kPlug, kPlug}), {A}},
        {"a tty alone (its driver reloaded under a plugged device)",
         {{"add", "tty", ""}, {"remove", "tty", ""}},
         {A, R}},
        {"a USB device alone (its driver has no tty yet)", {{"add", "usb", "usb_device"}}, {A}},
        {"interfaces and other subsystems say nothing",
         {{"add", "usb", "usb_interface"},
          {"remove", "usb", "usb_interface"},
          {"add", "usb-serial", ""},
          {"add", "block", "disk"},
          {"add", "usb", ""},
          {"add", "", "usb_device"}},
         {}},
        {"only add and remove are changes",
         {{"change", "tty", ""},
          {"bind", "usb", "usb_device"},
          {"unbind", "usb", "usb_device"},
          {"move", "tty", ""},
          {"", "tty", ""},
          {"online", "usb", "usb_device"}},
         {}},
        {"names are matched exactly",
         {{"ADD", "tty", ""},
          {"add", "TTY", ""},
          {"add", "usb", "USB_DEVICE"},
          {"added", "tty", ""}},
         {}},
        {"an ignored event between two of a kind does not part them",
         {{"add", "usb", "usb_device"}, {"change", "tty", ""}, {"add", "tty", ""}},
         {A}},
        {"alternating kinds are each delivered",
         {{"add", "tty", ""}, {"remove", "tty", ""}, {"add", "tty", ""}, {"remove", "tty", ""}},
         {A, R, A, R}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceChangeCodes(c.batch), c.codes) << c.what;
    }
}

// Masks are bit sets: IN_CREATE | IN_ISDIR must still count as a creation, so comparing the whole
// mask for equality would miss it. Order is kept too: a rename over an entry gives R before A.
TEST(HotplugEvents, PortDirectoryEventsBecomeOneCodePerChange) {
    const struct {
        const char* what;
        std::vector<std::uint32_t> masks;
        Codes codes;
    } cases[] = {
        {"nothing read", {}, {}},
        {"an entry created (symlinked) or moved in", {IN_CREATE}, {A}},
        {"moved in", {IN_MOVED_TO}, {A}},
        {"deleted", {IN_DELETE}, {R}},
        {"moved out", {IN_MOVED_FROM}, {R}},
        {"a directory made in it counts as an entry", {IN_CREATE | IN_ISDIR}, {A}},
        {"two entries published together", {IN_CREATE, IN_MOVED_TO}, {A}},
        {"published and taken away", {IN_CREATE, IN_DELETE}, {A, R}},
        {"replaced by renaming over it", {IN_MOVED_FROM, IN_MOVED_TO}, {R, A}},
        {"the watch's own notices say nothing",
         {IN_IGNORED, IN_Q_OVERFLOW, IN_UNMOUNT, IN_DELETE_SELF, IN_ATTRIB, IN_MODIFY},
         {}},
        {"they do not part two of a kind", {IN_DELETE, IN_ATTRIB, IN_MOVED_FROM}, {R}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortDirChangeCodes(c.masks), c.codes) << c.what;
    }
}

}  // namespace
}  // namespace quorvel
