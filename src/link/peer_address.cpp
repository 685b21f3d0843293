// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "link/instrument_link.h"

// Asks the socket layer for the far end of a slot's connection and formats it as numeric text.
// Each step that fails gives an empty string.
std::string SlotPeerAddress(int nSlot) {
    const CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr || nSlot < 0 || nSlot >= kSlotCount) {
        return {};
    }
    const ConnectionSlot& slot = link->m_slots[nSlot];
    // Loaded once, so the check below and getpeername work on the same descriptor even if the slot
    // changes meanwhile.
    const int sock = slot.sock.load();
    if (slot.bInUse.load() == 0 || sock <= 0) {
        return {};
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    const void* address = nullptr;
    if (peer.ss_family == AF_INET) {
        address = &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr;
    } else if (peer.ss_family == AF_INET6) {
        address = &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    }
    // A family other than IPv4 or IPv6 leaves the address null and ends here.
    if (address == nullptr || inet_ntop(peer.ss_family, address, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}
