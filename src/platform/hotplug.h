#pragma once

#include <functional>
#include <memory>

namespace quorvel {

// Device-change event codes, as the main window receives them.
inline constexpr unsigned kDeviceArrival = 0x8000;
inline constexpr unsigned kDeviceRemoveComplete = 0x8004;

// Tells the window thread when USB serial devices come and go. Events are delivered by the Qt
// event loop of the thread that called Register, so the callback runs on that thread.
//
// The source, in order of preference:
// - QUORVEL_PORT_DIR set: inotify on that directory (an entry created, symlinked or moved in is
//   an arrival; one deleted or moved out is a removal);
// - a udev daemon runs (/run/udev/control): udev's monitor, tty and USB devices, after its rules
//   have run (so the node's permissions are final);
// - otherwise (containers, no daemon): the kernel's own device events, which udev's monitor would
//   never pass on there.
// Several events of one kind that arrive together (a plug brings the USB device and its tty) are
// delivered once.
class HotplugMonitor {
public:
    using Callback = std::function<void(unsigned eventCode)>;

    HotplugMonitor();
    ~HotplugMonitor();
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;

    // Starts delivering events to callback. Returns false only when no source could be set up.
    bool Register(Callback callback);
    void Unregister();
    bool IsRegistered() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace quorvel
