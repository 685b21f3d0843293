#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "link/instrument_link.h"
#include "link/serial_exchange.h"
#include "platform/clock.h"
#include "platform/flag_wait.h"
#include "platform/log.h"
#include "platform/serial_line.h"
#include "platform/ui_seam.h"

CInstrumentLink* g_pInstrumentLink = nullptr;
bool g_bPortOpen = false;
char g_rxBuffer[kRxBufferSize + 1] = {};
std::atomic<bool> g_bLinkError{false};
std::atomic<int> g_nFailedSlot{-1};

namespace {

using serial_exchange::kAckWaitMs;
using serial_exchange::kAckWritableWaitMs;
using serial_exchange::kQueryReplyMs;
using serial_exchange::kReadReplyMs;
using serial_exchange::kWritableWaitMs;
constexpr int kWaitCursorAfterMs = 500;
// How long WaitWhileBusy lets the window layer wait for a message before it looks again.
constexpr int kPumpSliceMs = 5;
constexpr int kIdleSliceMs = 10;
// A wait for a network reply lets the window run at least this often.
constexpr int kAliveSliceMs = 10;

int g_nLinkWaits = 0;  // window thread
// The window thread decodes a copy: a peer may send again while a reply is being read.
char g_rxReply[kRxBufferSize + 1] = {};

void RxStoreAt(int offset, const char* data, int nBytes) {
    for (int i = 0; i < nBytes && offset + i < kRxBufferSize; ++i) {
        std::atomic_ref<char>(g_rxBuffer[offset + i]).store(data[i], std::memory_order_relaxed);
    }
}

char RxFirstByte() {
    return std::atomic_ref<char>(g_rxBuffer[0]).load(std::memory_order_relaxed);
}

// The slot of the current network instrument, or null when it holds no connection.
ConnectionSlot* SlotInUse(CInstrumentLink& link) {
    if (link.m_nSlot < 0 || link.m_nSlot >= kSlotCount) {
        return nullptr;
    }
    ConnectionSlot& slot = link.m_slots[link.m_nSlot];
    return slot.bInUse.load() != 0 ? &slot : nullptr;
}

// The reply to this send must not be wiped by a clear that comes after the listener stored it,
// so the buffer and the flag are cleared together before the bytes go out.
ssize_t SendOnSlot(ConnectionSlot& slot, const char* data, std::size_t length) {
    RxClear();
    slot.bDataReceived.store(0);
    // Never block the window thread: a peer that stopped reading gives a short send, which marks
    // the slot failed like any other failed send.
    return ::send(slot.sock.load(), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The wire trace (quorvel.link.wire at debug): what went out, what came back.
void Trace(const CInstrumentLink& link, const char* direction, const char* data,
           std::size_t length) {
    if (!lcLinkWire().isDebugEnabled()) {
        return;
    }
    const QString where =
        link.m_bNetwork ? QStringLiteral("Wi-Fi slot %1").arg(link.m_nSlot) : QStringLiteral("USB");
    qCDebug(lcLinkWire).noquote() << where << direction
                                  << QString::fromStdString(quorvel::HexBytes(data, length));
}

void Trace(const CInstrumentLink& link, const char* direction, std::string_view data) {
    Trace(link, direction, data.data(), data.size());
}

}  // namespace

void RxClear() {
    for (int i = 0; i < kRxBufferSize; ++i) {
        std::atomic_ref<char>(g_rxBuffer[i]).store(0, std::memory_order_relaxed);
    }
}

const char* RxTake() {
    for (int i = 0; i < kRxBufferSize; ++i) {
        g_rxReply[i] = std::atomic_ref<char>(g_rxBuffer[i]).load(std::memory_order_relaxed);
    }
    return g_rxReply;
}

void RxStore(const char* data, int nBytes) {
    const int n = std::clamp(nBytes, 0, kRxBufferSize);
    RxStoreAt(0, data, n);
    for (int i = n; i < kRxBufferSize; ++i) {
        std::atomic_ref<char>(g_rxBuffer[i]).store(0, std::memory_order_relaxed);
    }
}

void CInstrumentLink::MarkFailed(int nSlot) {
    if (nSlot >= 0 && nSlot < kSlotCount) {
        m_slots[nSlot].bFailed.store(1);
    }
    g_nFailedSlot.store(nSlot);
    g_bLinkError.store(true);
}

int CInstrumentLink::CloseFailedSlots() {
    // Each slot's own mark, not g_nFailedSlot alone: that names only the last failure, and may
    // name a slot that was closed since and now holds a new connection.
    int closed = 0;
    for (int k = 0; k < kSlotCount; ++k) {
        if (m_slots[k].bFailed.exchange(0) != 0 && m_slots[k].bInUse.load() != 0) {
            CloseSlot(k);
            ++closed;
        }
    }
    return closed;
}

bool InLinkWait() {
    return g_nLinkWaits > 0;
}

void KeepWindowAlive() {
    const LinkWaitScope waiting;
    quorvel::Ui().PumpWithoutInput(0);
}

void PauseKeepingWindowAlive(int ms) {
    const LinkWaitScope waiting;
    const std::int64_t end = quorvel::NowMs() + ms;
    for (std::int64_t left = ms; left > 0; left = end - quorvel::NowMs()) {
        quorvel::SleepMs(std::min<std::int64_t>(left, kAliveSliceMs));
        quorvel::Ui().PumpWithoutInput(0);
    }
}

LinkWaitScope::LinkWaitScope() {
    ++g_nLinkWaits;
}

LinkWaitScope::~LinkWaitScope() {
    --g_nLinkWaits;
}

int WaitForFlag(const std::atomic<int>* flag, int nTimeoutMs) {
    const std::int64_t start = quorvel::NowMs();
    bool cursorShown = false;
    const LinkWaitScope waiting;
    for (;;) {
        const std::int64_t elapsed = quorvel::NowMs() - start;
        if (elapsed > kWaitCursorAfterMs && !cursorShown) {
            quorvel::Ui().SetWaitCursor(true);
            cursorShown = true;
        }
        if (flag->load(std::memory_order_acquire) != 0 || elapsed >= nTimeoutMs) {
            break;
        }
        std::int64_t until =
            std::min<std::int64_t>(start + nTimeoutMs, start + elapsed + kAliveSliceMs);
        if (!cursorShown) {
            until = std::min<std::int64_t>(until, start + kWaitCursorAfterMs + 1);
        }
        // A reply that comes at once costs no pump; a peer that keeps silent does not freeze the
        // window.
        if (!quorvel::WaitFlagUntil(*flag, until)) {
            quorvel::Ui().PumpWithoutInput(0);
        }
    }
    if (cursorShown) {
        quorvel::Ui().SetWaitCursor(false);
    }
    return flag->load(std::memory_order_acquire) != 0 ? 1 : 0;
}

int CInstrumentLink::WaitWhileBusy(int nTimeoutMs) {
    const std::int64_t start = quorvel::NowMs();
    bool first = true;
    do {
        // The first pass only dispatches what is already waiting, so a clear flag returns at once.
        const std::int64_t left = nTimeoutMs - (quorvel::NowMs() - start);
        quorvel::Ui().PumpMessages(
            first ? 0 : static_cast<int>(std::clamp<std::int64_t>(left, 1, kPumpSliceMs)));
        first = false;
        if (!m_bBusy) {
            break;
        }
    } while (quorvel::NowMs() - start < nTimeoutMs);
    return m_bBusy ? 0 : 1;
}

int CInstrumentLink::WaitAck(quorvel::SerialLine* port, int nTimeoutMs) {
    if (m_bNetwork) {
        ConnectionSlot* slot = SlotInUse(*this);
        return slot != nullptr && WaitForFlag(&slot->bDataReceived, nTimeoutMs) == 1 &&
                       static_cast<std::uint8_t>(RxFirstByte()) == cmd::ACK
                   ? 1
                   : 0;
    }
    return port != nullptr ? serial_exchange::WaitAck(*port, nTimeoutMs) : 0;
}

int CInstrumentLink::SendCommand(std::string_view command, int bWait) {
    if (m_bEnding) {
        return 0;
    }
    Trace(*this, "->", command);
    if (!m_bNetwork) {
        return m_hPort ? serial_exchange::SendCommand(*m_hPort, command, bWait != 0) : 0;
    }

    ConnectionSlot* slot = SlotInUse(*this);
    if (slot == nullptr || WaitForFlag(&slot->bWritable, kWritableWaitMs) == 0) {
        return 0;
    }
    if (SendOnSlot(*slot, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
        MarkFailed(m_nSlot);
        return 0;
    }
    return bWait ? WaitAck(nullptr, kAckWaitMs) : 1;
}

const char* CInstrumentLink::Query(std::string_view command, signed char nReplyLength) {
    // As a byte: a negative length reads as one beyond the buffer and is refused like it.
    const int length = static_cast<unsigned char>(nReplyLength);
    if (m_bEnding) {
        RxClear();
        return nullptr;
    }
    if (!m_bNetwork) {
        if (!m_hPort || length < 1 || length > kRxBufferSize) {
            return nullptr;
        }
        char reply[kRxBufferSize] = {};
        int got = 0;
        Trace(*this, "->", command);
        const serial_exchange::QueryOutcome outcome =
            serial_exchange::Query(*m_hPort, command, length, reply, &got);
        RxClear();
        if (outcome == serial_exchange::QueryOutcome::WriteFailed) {
            return nullptr;
        }
        Trace(*this, "<-", reply, static_cast<std::size_t>(got));
        RxStoreAt(0, reply, got);
        return RxTake();
    }

    RxClear();
    ConnectionSlot* slot = SlotInUse(*this);
    if (slot == nullptr) {
        return nullptr;
    }
    Trace(*this, "->", command);
    if (SendOnSlot(*slot, command.data(), command.size()) < 0) {
        MarkFailed(m_nSlot);
        return nullptr;
    }
    if (WaitForFlag(&slot->bDataReceived, kQueryReplyMs) != 1) {
        return nullptr;
    }
    const char* reply = RxTake();
    Trace(*this, "<-", reply, static_cast<std::size_t>(length));
    return reply;
}

const char* CInstrumentLink::ReadReply(int nBytes) {
    if (m_bEnding) {
        RxClear();
        return nullptr;
    }
    if (!m_bNetwork) {
        RxClear();
        if (!m_hPort || nBytes < 1 || nBytes > kRxBufferSize) {
            return nullptr;
        }
        char reply[kRxBufferSize] = {};
        const int got = serial_exchange::ReadReply(*m_hPort, nBytes, reply);
        Trace(*this, "<-", reply, static_cast<std::size_t>(std::max(got, 0)));
        RxStoreAt(0, reply, got);
        return got == nBytes ? RxTake() : nullptr;
    }

    // Over TCP the send before this read has cleared the buffer (see SendOnSlot).
    ConnectionSlot* slot = SlotInUse(*this);
    if (slot == nullptr) {
        RxClear();
        return nullptr;
    }
    if (WaitForFlag(&slot->bDataReceived, kReadReplyMs) != 1) {
        return nullptr;
    }
    const char* reply = RxTake();
    Trace(*this, "<-", reply, static_cast<std::size_t>(std::clamp(nBytes, 0, kRxBufferSize)));
    return reply;
}

void CInstrumentLink::ExchangeEnded() {
    if (!m_bNetwork && m_hPort) {
        m_hPort->ExchangeEnded();
    }
}

int CInstrumentLink::SendAck(int bAck) {
    const char code = static_cast<char>(bAck ? cmd::ACK : cmd::NAK);
    if (m_bEnding) {
        return 0;
    }
    Trace(*this, "->", &code, 1);
    if (!m_bNetwork) {
        return m_hPort ? serial_exchange::SendAck(*m_hPort, bAck != 0) : 0;
    }

    ConnectionSlot* slot = SlotInUse(*this);
    if (slot == nullptr || WaitForFlag(&slot->bWritable, kAckWritableWaitMs) == 0) {
        return 0;
    }
    if (SendOnSlot(*slot, &code, 1) != 1) {
        MarkFailed(m_nSlot);
        return 0;
    }
    return 1;
}
