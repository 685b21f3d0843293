#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/instrument_exchange.h"
#include "protocol/command_codes.h"

namespace quorvel {
class SerialLine;
}
struct LinkSettings;

// The listener's thread object: it outlives the thread and reports the exit code, or
// kStillActive while the thread runs.
class ListenerThread {
public:
    static constexpr unsigned kStillActive = 259;

    ListenerThread() = default;
    ~ListenerThread();  // the owner has stopped the thread before
    ListenerThread(const ListenerThread&) = delete;
    ListenerThread& operator=(const ListenerThread&) = delete;

    unsigned GetExitCode() const { return m_nExitCode.load(std::memory_order_acquire); }

    std::thread m_thread;
    std::atomic<unsigned> m_nExitCode{kStillActive};
};

// One entry of the network connection table. The listener writes sock before bInUse, and the
// received bytes before bDataReceived.
struct ConnectionSlot {
    std::atomic<int> sock{0};
    std::atomic<int> bInUse{0};
    std::atomic<int> bWritable{0};
    std::atomic<int> bDataReceived{0};
    // Raised with the failure marks for this slot (by the listener when the peer went away): the
    // window thread closes every slot so raised, however many failed before it got to them.
    std::atomic<int> bFailed{0};
};

inline constexpr int kSlotCount = 32;
inline constexpr int kDefaultNetPort = 50111;

// The one object through which the utility reaches an instrument, over the serial port or a
// network connection slot. Operations report failure by their result, never by an exception.
class CInstrumentLink : public InstrumentExchange {
public:
    // Takes the network settings it is handed; the caller loads them (see wifi/settings_file.h).
    explicit CInstrumentLink(const LinkSettings& settings);
    // Closes the port as ClosePort does and deletes the listener's thread object; the caller has
    // stopped the listener before.
    ~CInstrumentLink() override;
    CInstrumentLink(const CInstrumentLink&) = delete;
    CInstrumentLink& operator=(const CInstrumentLink&) = delete;

    // Serial transport.
    int OpenPort(int nPort);  // n > 0: that port, n on success, 1000 on failure; 0: scan COM1-9
    // While set (a discovery runs), a port that cannot be opened is told to the operator only the
    // first time; the ports told so far are in m_portsTold.
    bool m_bTellPortOnce = false;
    std::vector<int> m_portsTold;
    int ClosePort();  // always 1

    // Command exchange over the serial port or slot m_nSlot, as m_bNetwork says. Commands are
    // written by length, so a frame may carry zero bytes.
    int SendCommand(std::string_view command, int bWait) override;
    const char* Query(std::string_view command, signed char nReplyLength) override;
    const char* ReadReply(int nBytes) override;
    int SendAck(int bAck) override;
    bool PollHeld() const override { return m_bHold; }
    // A readings poll is over and window work follows (see SerialLine::ExchangeEnded).
    void ExchangeEnded();
    int WaitAck(quorvel::SerialLine* port, int nTimeoutMs);
    int WaitWhileBusy(int nTimeoutMs);

    // Network listener and connection table.
    int StartListener();
    // Closing the current instrument's slot leaves no network instrument current (m_bNetwork 0):
    // its slot may be handed to the next peer that connects.
    void CloseSlot(int nSlot);
    int PingSlot(int nSlot);
    // Sets the failure marks for a slot (-1: no slot to blame), from either thread.
    void MarkFailed(int nSlot);
    // Window thread, on the failure marks: closes every slot marked failed; returns how many.
    int CloseFailedSlots();

    std::unique_ptr<quorvel::SerialLine> m_hPort;  // null: no port open
    std::unique_ptr<ListenerThread> m_pListenerThread;
    std::atomic<int> m_bListen{0};
    bool m_bBusy = false;  // window thread only
    bool m_bHold = false;  // window thread only
    // End was asked for: no exchange starts any more (window thread only). Shut-down clears it for
    // the sign-off alone.
    bool m_bEnding = false;
    int m_nSlot = 0;
    std::atomic<int> m_nNetPort{kDefaultNetPort};
    std::string m_strRemoteAddr;  // four bytes in network order when set
    std::string m_strRemoteName;
    std::string m_strDnsAddress;
    int m_bInternet = 0;
    int m_bRemoteIsName = 0;
    int m_bNetwork = 0;
    int m_bWifiEnabled = 0;
    ConnectionSlot m_slots[kSlotCount];
    std::atomic<int> m_nConnections{0};
};

// The keep-alive step that ends every page's poll: probes the next slot in turn.
void PingNextSlot();

// Waits up to nTimeoutMs for *flag to become nonzero, sleeping meanwhile; shows the wait cursor
// after 500 ms. On the window thread the window stays alive meanwhile: every few milliseconds it
// repaints, answers the desktop and runs its timers and posted messages (not the operator's
// input). Returns 1 when the flag is nonzero at the end.
int WaitForFlag(const std::atomic<int>* flag, int nTimeoutMs);

extern CInstrumentLink* g_pInstrumentLink;  // window thread
extern bool g_bPortOpen;                    // window thread

// Receive buffer shared by both transports: 30 bytes and a terminating zero that is never
// written. The listener stores into it only through RxStore, before raising the flag that
// announces the bytes; readers look at it after they saw that flag, through RxTake.
inline constexpr int kRxBufferSize = 30;
extern char g_rxBuffer[kRxBufferSize + 1];
void RxClear();
void RxStore(const char* data, int nBytes);
// A window-thread copy of the buffer, zero-terminated, valid until the next RxTake.
const char* RxTake();

extern std::atomic<bool> g_bLinkError;
extern std::atomic<int> g_nFailedSlot;
extern std::atomic<bool> g_bPeerConnected;
extern int g_nPingRetries;  // window thread
extern int g_nPingSlot;     // window thread

// The waits for a network reply keep the window alive (see UiSeam::PumpWithoutInput): what they
// dispatch must not start an exchange of its own. Window thread only.
bool InLinkWait();
// Lets the window run once, or for ms (sleeping in short steps), as the waits above do.
void KeepWindowAlive();
void PauseKeepingWindowAlive(int ms);
class LinkWaitScope {
public:
    LinkWaitScope();
    ~LinkWaitScope();
    LinkWaitScope(const LinkWaitScope&) = delete;
    LinkWaitScope& operator=(const LinkWaitScope&) = delete;
};
