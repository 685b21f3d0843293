/*
 * Reduces a batch of raw hot-plug events to arrival and removal codes. Both public functions map
 * each event with their overload of CodeOf, which gives nothing for an event of no interest, and
 * pass the result to Append, which builds the list.
 */
#include "platform/hotplug_events.h"

#include <sys/inotify.h>

#include <optional>

#include "platform/hotplug.h"

namespace quorvel {

namespace {

// Only neighbours merge: add, add, remove, add gives arrival, removal, arrival. An empty code is
// skipped without ending a run, so add, bind, add is one arrival.
void Append(std::vector<unsigned>& codes, std::optional<unsigned> code) {
    if (code && (codes.empty() || codes.back() != *code)) {
        codes.push_back(*code);
    }
}

std::optional<unsigned> CodeOf(const DeviceEvent& event) {
    const bool wanted =
        event.subsystem == "tty" || (event.subsystem == "usb" && event.devtype == "usb_device");
    if (!wanted) {
        return std::nullopt;
    }
    if (event.action == "add") {
        return kDeviceArrival;
    }
    if (event.action == "remove") {
        return kDeviceRemoveComplete;
    }
    return std::nullopt;
}

std::optional<unsigned> CodeOf(std::uint32_t mask) {
    // Bits are tested, not the whole value, since inotify may set IN_ISDIR beside them.
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        return kDeviceArrival;
    }
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        return kDeviceRemoveComplete;
    }
    return std::nullopt;
}

}  // namespace

std::vector<unsigned> DeviceChangeCodes(std::span<const DeviceEvent> batch) {
    std::vector<unsigned> codes;
    for (const DeviceEvent& event : batch) {
        Append(codes, CodeOf(event));
    }
    return codes;
}

std::vector<unsigned> PortDirChangeCodes(std::span<const std::uint32_t> masks) {
    std::vector<unsigned> codes;
    for (const std::uint32_t mask : masks) {
        Append(codes, CodeOf(mask));
    }
    return codes;
}

}  // namespace quorvel
