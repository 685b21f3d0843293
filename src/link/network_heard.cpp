// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/network_heard.h"

#include <array>
#include <atomic>

// Keeps one process-wide signal object, built on first use, apart from the per-slot atomic accept
// counters, which any thread can raise without creating that object.
NetworkHeard& NetworkHeard::Get() {
    static NetworkHeard instance;
    return instance;
}

namespace {

std::array<std::atomic<unsigned>, kSlotCount> g_accepted{};

}  // namespace

void NoteAccepted(int slot) {
    if (slot >= 0 && slot < kSlotCount) {
        g_accepted[static_cast<std::size_t>(slot)].fetch_add(1);
    }
}

unsigned AcceptCount(int slot) {
    return slot >= 0 && slot < kSlotCount ? g_accepted[static_cast<std::size_t>(slot)].load() : 0;
}
