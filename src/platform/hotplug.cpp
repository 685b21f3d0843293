/*
 * Turns USB serial plug and unplug events into calls of one callback on the Qt event loop.
 * Register picks a source, either an inotify watch on a directory or a udev monitor, and puts a
 * socket notifier on its descriptor. When that fires, ReadEvents drains the queue, the functions
 * of hotplug_events reduce it to codes, and the callback gets them one by one. Unregister undoes
 * this and replaces a shared token, by which a delivery still running learns that it must stop.
 */
#include "platform/hotplug.h"

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hotplug_events.h"
#include "platform/unique_fd.h"

namespace quorvel {

struct HotplugMonitor::Impl {
    ~Impl() { Close(); }

    bool OpenPortDir(const char* dir) {
        inotifyFd.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!inotifyFd.IsValid()) {
            return false;
        }
        if (inotify_add_watch(inotifyFd.Get(), dir,
                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0) {
            Close();
            return false;
        }
        return true;
    }

    bool OpenUdev() {
        udevContext = udev_new();
        if (udevContext == nullptr) {
            return false;
        }
        // Without a daemon the "udev" source is accepted but never hears anything.
        const bool daemon = access("/run/udev/control", F_OK) == 0;
        // With a daemon, a udev source that fails at any step is released and the kernel source is
        // tried. The filters must come before udev_monitor_enable_receiving, which puts them on
        // the socket.
        for (const char* source : {daemon ? "udev" : "kernel", "kernel"}) {
            monitor = udev_monitor_new_from_netlink(udevContext, source);
            if (monitor != nullptr &&
                udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) >= 0 &&
                udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") >=
                    0 &&
                udev_monitor_enable_receiving(monitor) >= 0) {
                return true;
            }
            if (monitor != nullptr) {
                udev_monitor_unref(monitor);
                monitor = nullptr;
            }
        }
        Close();
        return false;
    }

    int Fd() const { return monitor != nullptr ? udev_monitor_get_fd(monitor) : inotifyFd.Get(); }

    // What is queued now, never a wait; bounded.
    std::vector<unsigned> ReadEvents() {
        if (monitor != nullptr) {
            std::vector<DeviceEvent> batch;
            // At most 256 events are taken in one call; what is left keeps the descriptor
            // readable, so the notifier fires again.
            for (int i = 0; i < 256; ++i) {
                udev_device* device = udev_monitor_receive_device(monitor);
                if (device == nullptr) {
                    break;
                }
                // udev's getters return null for a missing field, and a std::string must not be
                // built from null.
                const auto field = [](const char* text) {
                    return text != nullptr ? std::string(text) : std::string();
                };
                batch.push_back({field(udev_device_get_action(device)),
                                 field(udev_device_get_subsystem(device)),
                                 field(udev_device_get_devtype(device))});
                udev_device_unref(device);
            }
            return DeviceChangeCodes(batch);
        }
        std::vector<std::uint32_t> masks;
        alignas(inotify_event) char buffer[4096];
        for (int i = 0; i < 64; ++i) {
            const ssize_t n = read(inotifyFd.Get(), buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            const auto length = static_cast<std::size_t>(n);
            // Events vary in length: a header, then event.len bytes of padded name. With 16-byte
            // headers and two events of len 16, n is 64 and off goes 0, 32, 64, where the loop
            // ends. Only the mask is kept.
            for (std::size_t off = 0; off + sizeof(inotify_event) <= length;) {
                inotify_event event;
                std::memcpy(&event, buffer + off, sizeof event);
                masks.push_back(event.mask);
                off += sizeof(inotify_event) + event.len;
            }
        }
        return PortDirChangeCodes(masks);
    }

    void Close() {
        notifier.reset();
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
            monitor = nullptr;
        }
        if (udevContext != nullptr) {
            udev_unref(udevContext);
            udevContext = nullptr;
        }
        inotifyFd.Reset();
    }

    Callback callback;
    UniqueFd inotifyFd;
    udev* udevContext = nullptr;
    udev_monitor* monitor = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    // The number is never read; only its lifetime counts. This is the sole owner, so replacing or
    // destroying it expires the weak_ptr held by a running delivery.
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};

HotplugMonitor::HotplugMonitor() : m_impl(std::make_unique<Impl>()) {}

HotplugMonitor::~HotplugMonitor() {
    Unregister();
}

bool HotplugMonitor::Register(Callback callback) {
    // An earlier registration ends first, so a failed call leaves none.
    Unregister();
    Impl& impl = *m_impl;
    const char* dir = std::getenv("QUORVEL_PORT_DIR");
    const bool open = (dir != nullptr && *dir != '\0' && impl.OpenPortDir(dir)) || impl.OpenUdev();
    if (!open) {
        return false;
    }
    impl.callback = std::move(callback);
    impl.notifier = std::make_unique<QSocketNotifier>(impl.Fd(), QSocketNotifier::Read);
    QObject::connect(impl.notifier.get(), &QSocketNotifier::activated, [this] {
        // The callback may unregister or re-register; stop delivering once it has.
        const std::weak_ptr<int> alive = m_impl->generation;
        // A copy, because Unregister clears m_impl->callback while the callback may still be
        // running.
        const Callback deliver = m_impl->callback;
        for (const unsigned code : m_impl->ReadEvents()) {
            // With an arrival and a removal queued, a callback that unregisters on the arrival
            // never gets the removal.
            if (alive.expired()) {
                break;
            }
            deliver(code);
        }
    });
    return true;
}

void HotplugMonitor::Unregister() {
    if (m_impl->notifier == nullptr) {
        return;
    }
    // Disabled while its descriptor is still open, so the event loop never watches a closed number
    // that another file may since have taken.
    m_impl->notifier->setEnabled(false);
    // Deleting the notifier from inside its own signal must wait for the event loop.
    m_impl->notifier.release()->deleteLater();
    m_impl->Close();
    m_impl->callback = nullptr;
    m_impl->generation = std::make_shared<int>(0);
}

bool HotplugMonitor::IsRegistered() const {
    return m_impl->notifier != nullptr;
}

}  // namespace quorvel
