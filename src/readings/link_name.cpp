// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/link_name.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "link/discovery.h"
#include "link/instrument_link.h"
#include "readings/schema.h"

namespace live {

// Names the way to an instrument: a USB entry by its COM number, a network entry by the IPv4
// address its slot's socket is connected to. When that address can't be had, the Wi-Fi name is
// made with an empty one.
QString LinkName(const InstrumentEntry& entry) {
    if (entry.bNetwork == 0) {
        return UsbLink(QStringLiteral("COM%1").arg(entry.nPortOrSlot));
    }
    const CInstrumentLink* link = g_pInstrumentLink;
    if (link != nullptr && entry.nPortOrSlot >= 0 && entry.nPortOrSlot < kSlotCount) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        // Loaded once, so the check and the query below use the same descriptor.
        const int sock = link->m_slots[entry.nPortOrSlot].sock.load();
        char text[INET_ADDRSTRLEN] = {};
        if (sock > 0 && ::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET &&
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) != nullptr) {
            return WifiLink(QString::fromLatin1(text));
        }
    }
    return WifiLink({});
}

}  // namespace live
