#include "link/serial_number_query.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "link/instrument_link.h"
#include "platform/clock.h"
#include "protocol/command_set.h"
#include "protocol/protocol.h"

namespace {

constexpr int kWaitMs = 200;
constexpr std::int64_t kGoneCheckMs = 10;
constexpr signed char kSerialReplyLength = cmd::kSerialFrameLength;

enum class Attempt { kReply, kRetry, kStop };

// The serial number in a reply, or false when it is no serial-number frame.
bool TakeSerial(const char* reply, std::string& serial) {
    if (reply == nullptr) {
        return false;
    }
    std::optional<std::string> decoded =
        cmd::DecodeSerialNumber(std::string_view(reply, kRxBufferSize));
    if (!decoded) {
        return false;
    }
    serial = std::move(*decoded);
    return true;
}

Attempt AskPort(CInstrumentLink& link, int nPort, std::string& serial) {
    if (link.m_hPort != nullptr) {
        link.ClosePort();
    }
    if (link.OpenPort(nPort) != nPort) {
        return Attempt::kRetry;  // OpenPort has told the operator
    }
    // The exchange goes where m_bNetwork points: while a network instrument is current the
    // question would reach that instrument instead of the port just opened.
    const int network = std::exchange(link.m_bNetwork, 0);
    const char* reply = link.Query(cmd::SerialNumberQuery(false), kSerialReplyLength);
    link.m_bNetwork = network;
    const bool ok = TakeSerial(reply, serial);
    link.ClosePort();
    return ok ? Attempt::kReply : Attempt::kRetry;
}

bool PeerGone(const ConnectionSlot& slot) {
    return slot.bFailed.load() != 0 || slot.bInUse.load() == 0;
}

// Waits for a slot's flag as WaitForFlag does, but ends as soon as the peer is gone: under
// connection churn most slots hold peers that have closed already, and a full wait for each held
// the polls of the instrument in use back for seconds.
bool WaitWhilePeerStays(const ConnectionSlot& slot, const std::atomic<int>& flag) {
    const std::int64_t end = quorvel::NowMs() + kWaitMs;
    for (;;) {
        // What came before the peer left still counts.
        if (flag.load(std::memory_order_acquire) != 0) {
            return true;
        }
        if (PeerGone(slot)) {
            return false;
        }
        const std::int64_t left = end - quorvel::NowMs();
        if (WaitForFlag(&flag, static_cast<int>(std::clamp<std::int64_t>(left, 0, kGoneCheckMs))) !=
            0) {
            return true;
        }
        if (left <= kGoneCheckMs) {
            return false;
        }
    }
}

Attempt AskSlot(CInstrumentLink& link, int nSlot, std::string& serial) {
    ConnectionSlot& slot = link.m_slots[nSlot];
    if (PeerGone(slot)) {
        serial.clear();
        return Attempt::kStop;  // closed with the failed slots, not asked
    }
    link.m_bHold = true;
    if (!WaitWhilePeerStays(slot, slot.bWritable)) {
        serial.clear();
        link.m_bHold = false;
        return Attempt::kStop;
    }
    slot.bDataReceived.store(0, std::memory_order_release);
    RxClear();
    const std::string query = cmd::SerialNumberQuery(true);
    // A peer that stopped reading must not hold the window thread: that is a failed send too.
    const ssize_t sent = ::send(slot.sock.load(std::memory_order_acquire), query.data(),
                                query.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent != static_cast<ssize_t>(query.size())) {
        link.m_bHold = false;
        link.MarkFailed(nSlot);
        return Attempt::kStop;
    }
    if (!WaitWhilePeerStays(slot, slot.bDataReceived)) {
        serial.clear();
        link.m_bHold = false;
        return Attempt::kStop;
    }
    slot.bDataReceived.store(0, std::memory_order_release);
    link.m_bHold = false;
    return TakeSerial(RxTake(), serial) ? Attempt::kReply : Attempt::kRetry;
}

}  // namespace

void QuerySerialNumber(int nPortOrSlot, std::string& serial, int bNetwork) {
    CInstrumentLink* link = g_pInstrumentLink;
    // A slot that is not in use holds no socket of ours any more: its number may belong to
    // another file by now.
    if (link == nullptr || link->m_bEnding ||
        (bNetwork != 0 && (nPortOrSlot < 0 || nPortOrSlot >= kSlotCount ||
                           link->m_slots[nPortOrSlot].bInUse.load() == 0))) {
        serial.clear();
        return;
    }
    for (int attempt = 0; attempt < cmd::kSerialNumberAttempts; ++attempt) {
        if (attempt > 0) {
            // A peer that answers with anything but its serial number must not freeze the window.
            PauseKeepingWindowAlive(cmd::kSerialNumberPauseMs);
            if (link != g_pInstrumentLink || link->m_bEnding) {
                serial.clear();
                return;
            }
        }
        const Attempt result = bNetwork != 0 ? AskSlot(*link, nPortOrSlot, serial)
                                             : AskPort(*link, nPortOrSlot, serial);
        if (result != Attempt::kRetry) {
            return;
        }
    }
    serial.clear();
}
