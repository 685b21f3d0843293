// The network listener thread, the beacon, the connection table's operations and the keep-alive.
#include "link/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include <QCoreApplication>

#include "link/network_heard.h"
#include "link/storm.h"
#include "platform/clock.h"
#include "platform/flag_wait.h"
#include "platform/ui_seam.h"
#include "platform/unique_fd.h"
#include "protocol/keep_alive.h"
#include "protocol/protocol.h"
#include "texts/string_table.h"

std::atomic<bool> g_bPeerConnected{false};
int g_nPingRetries = 0;
int g_nPingSlot = 0;

namespace {

// Instruments that connect together (after a power cut) must all find room in the queue: one that
// overflows it may believe itself connected while the connection was never queued here, and then
// waits for a first command forever. The system caps the value at its own maximum.
constexpr int kBacklog = SOMAXCONN;
// Each pass takes every queued connection, within a bound so one pass cannot run away.
constexpr int kAcceptsPerPass = 2 * kSlotCount;
constexpr int kMaxWaitSockets = 64;  // the most one wait may watch
constexpr int kPassWaitMs = 100;
constexpr int kFirstBeaconLeadMs = 5000;
constexpr int kStopPumpMs = 5;

// The network settings as they were when the listener was started. The window thread may rewrite
// the link's copies (the Wi-Fi dialog) while the listener runs; the new values apply next start.
struct ListenerSettings {
    std::uint16_t beaconPort = 0;
    std::uint16_t listenPort = 0;
    bool internet = false;
    bool remoteIsName = false;
    bool hasRemoteAddr = false;
    in_addr remoteAddr{};
};

ListenerSettings SnapshotSettings(const CInstrumentLink& link) {
    ListenerSettings s;
    const int netPort = link.m_nNetPort.load();
    s.beaconPort = static_cast<std::uint16_t>(netPort);
    s.listenPort = static_cast<std::uint16_t>(cmd::ListenPortFor(netPort));
    s.internet = link.m_bInternet != 0;
    s.remoteIsName = link.m_bRemoteIsName != 0;
    if (link.m_strRemoteAddr.size() == sizeof(in_addr)) {
        std::memcpy(&s.remoteAddr, link.m_strRemoteAddr.data(), sizeof(in_addr));
        s.hasRemoteAddr = true;
    }
    return s;
}

// The operator is told without the listener waiting for the answer: the other connections are
// served while the box is open.
void ShowBox(const std::string& text, unsigned style = quorvel::MB_OK) {
    quorvel::Ui().Notify(text, quorvel::kAppCaption, style);
}

void ShowBox(int stringId) {
    ShowBox(res::LoadString(stringId));
}

std::string PortTakenText(std::uint16_t listenPort, std::uint16_t basePort, int err) {
    const QString text =
        err == EADDRINUSE
            ? QCoreApplication::translate(
                  "Listener",
                  "Network instruments cannot connect: port %1 is already in use by another "
                  "program.\nChoose another port number in the Wi-Fi setup (now %2; Quorvel "
                  "also uses the next port), for example in the range 49152 to 65534, save it "
                  "in the instrument and start Quorvel again.")
                  .arg(listenPort)
                  .arg(basePort)
            : QCoreApplication::translate(
                  "Listener",
                  "Network instruments cannot connect: Quorvel cannot listen on port %1 (%2).\n"
                  "Choose another port number in the Wi-Fi setup (now %3; Quorvel also uses the "
                  "next port), for example in the range 49152 to 65534, save it in the "
                  "instrument and start Quorvel again.")
                  .arg(listenPort)
                  .arg(QString::fromLocal8Bit(std::strerror(err)))
                  .arg(basePort);
    return res::Latin1(text);
}

// Sockets that CloseSlot took from a running listener. The listener may still be watching such a
// descriptor in its current pass; were it closed at once, its number could be handed to a new
// file or socket that the listener would then read from. So the listener closes them between
// passes, and a slot is not reused before its old socket is gone.
struct RetiredSockets {
    std::atomic<const CInstrumentLink*> owner{nullptr};  // the link whose listener runs
    std::array<std::atomic<int>, kSlotCount> fd;

    RetiredSockets() {
        for (auto& f : fd) {
            f.store(-1);
        }
    }
};
RetiredSockets g_retired;

int TakeRetired(int nSlot) {
    return g_retired.fd[static_cast<std::size_t>(nSlot)].exchange(-1);
}

void CloseRetired(int nSlot) {
    const int fd = TakeRetired(nSlot);
    if (fd >= 0) {
        ::close(fd);
    }
}

bool HasRetired(int nSlot) {
    return g_retired.fd[static_cast<std::size_t>(nSlot)].load() >= 0;
}

void RetireSocket(const CInstrumentLink* link, int nSlot, int fd) {
    if (g_retired.owner.load() != link) {
        ::close(fd);
        return;
    }
    g_retired.fd[static_cast<std::size_t>(nSlot)].store(fd);
    // The listener may have ended and drained the table just before the store.
    if (g_retired.owner.load() != link) {
        CloseRetired(nSlot);
    }
}

// What one wait of a pass watches: the listening socket, the slots' sockets, the beacon socket.
constexpr int kListenEntry = -1;
constexpr int kBeaconEntry = -2;

struct WatchList {
    std::array<pollfd, kMaxWaitSockets> fds{};
    std::array<int, kMaxWaitSockets> slot{};  // slot index, or kListenEntry / kBeaconEntry
    int count = 0;

    // Adds fd unless the list is full or holds it already; with `retake`, an entry that holds the
    // same number (a descriptor closed and handed out again) now belongs to owner.
    void Add(int fd, int owner, bool retake = false) {
        for (int i = 0; i < count; ++i) {
            if (fds[static_cast<std::size_t>(i)].fd == fd) {
                if (retake) {
                    slot[static_cast<std::size_t>(i)] = owner;
                    fds[static_cast<std::size_t>(i)].revents = 0;  // it was about the old one
                }
                return;
            }
        }
        if (count >= kMaxWaitSockets) {
            return;
        }
        fds[static_cast<std::size_t>(count)] = pollfd{fd, 0, 0};
        slot[static_cast<std::size_t>(count)] = owner;
        ++count;
    }

    // Watches every entry for events; the entries for which skip() holds are left out of this one
    // wait (poll ignores a negative descriptor).
    template <typename Skip>
    int Wait(short events, int timeoutMs, Skip skip) {
        std::array<pollfd, kMaxWaitSockets> w{};
        int watched = 0;
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const bool skipped = skip(slot[k]);
            w[k] = pollfd{skipped ? -1 : fds[k].fd, events, 0};
            watched += skipped ? 0 : 1;
        }
        int r = 0;
        if (watched == 0 && timeoutMs == 0) {
            for (int i = 0; i < count; ++i) {
                fds[static_cast<std::size_t>(i)].revents = 0;
            }
            return 0;
        }
        do {
            r = ::poll(w.data(), static_cast<nfds_t>(count), timeoutMs);
        } while (r < 0 && errno == EINTR && timeoutMs == 0);
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            fds[k].revents = r > 0 ? w[k].revents : 0;
        }
        return r;
    }
};

// The first wait of a pass, which sets the listener's pace. Its interest set is kept from pass
// to pass: poll() would register and rescan every socket on each wait, and with 32 connections
// that cost lies on the way of every reply to the window thread.
class FirstWait {
public:
    FirstWait() : m_ep(::epoll_create1(EPOLL_CLOEXEC)) {}

    bool Ready() const { return m_ep.IsValid(); }

    // fd is about to be closed (which takes it out of the set): its number may come back as a
    // new socket that must be added afresh.
    void Forget(int fd) {
        for (int i = 0; i < m_count; ++i) {
            if (m_entries[static_cast<std::size_t>(i)].fd == fd) {
                Remove(i, false);
                return;
            }
        }
    }

    // Watches the list's entries, but those for which skip() holds, for `events`; fills in each
    // entry's revents as poll() would. Returns the number of sockets ready, or -1 (errno).
    template <typename Skip>
    int Wait(WatchList* list, std::uint32_t events, int timeoutMs, Skip skip) {
        for (int i = 0; i < m_count; ++i) {
            m_entries[static_cast<std::size_t>(i)].seen = false;
        }
        for (int i = 0; i < list->count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (!skip(list->slot[k])) {
                Watch(list->fds[k].fd, events);
            }
        }
        for (int i = m_count - 1; i >= 0; --i) {
            if (!m_entries[static_cast<std::size_t>(i)].seen) {
                Remove(i, true);
            }
        }
        for (int i = 0; i < list->count; ++i) {
            list->fds[static_cast<std::size_t>(i)].revents = 0;
        }
        std::array<epoll_event, kMaxWaitSockets> ready{};
        const int n = ::epoll_wait(m_ep.Get(), ready.data(), kMaxWaitSockets, timeoutMs);
        for (int e = 0; e < n; ++e) {
            const epoll_event& ev = ready[static_cast<std::size_t>(e)];
            for (int i = 0; i < list->count; ++i) {
                pollfd& p = list->fds[static_cast<std::size_t>(i)];
                if (p.fd == ev.data.fd) {
                    p.revents = static_cast<short>(((ev.events & EPOLLIN) != 0 ? POLLIN : 0) |
                                                   ((ev.events & EPOLLPRI) != 0 ? POLLPRI : 0) |
                                                   ((ev.events & EPOLLHUP) != 0 ? POLLHUP : 0) |
                                                   ((ev.events & EPOLLERR) != 0 ? POLLERR : 0));
                }
            }
        }
        return n;
    }

private:
    struct Entry {
        int fd;
        std::uint32_t events;
        bool seen;
    };

    void Watch(int fd, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        for (int i = 0; i < m_count; ++i) {
            Entry& e = m_entries[static_cast<std::size_t>(i)];
            if (e.fd == fd) {
                if (e.events != events && ::epoll_ctl(m_ep.Get(), EPOLL_CTL_MOD, fd, &ev) == 0) {
                    e.events = events;
                }
                e.seen = true;
                return;
            }
        }
        if (m_count >= kMaxWaitSockets) {
            return;
        }
        if (::epoll_ctl(m_ep.Get(), EPOLL_CTL_ADD, fd, &ev) != 0 &&
            (errno != EEXIST || ::epoll_ctl(m_ep.Get(), EPOLL_CTL_MOD, fd, &ev) != 0)) {
            return;
        }
        m_entries[static_cast<std::size_t>(m_count++)] = Entry{fd, events, true};
    }

    void Remove(int i, bool fromSet) {
        const auto k = static_cast<std::size_t>(i);
        if (fromSet) {
            ::epoll_ctl(m_ep.Get(), EPOLL_CTL_DEL, m_entries[k].fd, nullptr);
        }
        m_entries[k] = m_entries[static_cast<std::size_t>(--m_count)];
    }

    quorvel::UniqueFd m_ep;
    std::array<Entry, kMaxWaitSockets> m_entries{};
    int m_count = 0;
};

class Listener {
public:
    Listener(CInstrumentLink& link, const ListenerSettings& settings)
        : m_link(link), m_settings(settings) {}

    unsigned Run();

private:
    bool SetUp(unsigned* exitCode);
    void Pass();
    void SendBeaconIfDue();
    bool SlotFree(int nSlot) const {
        return m_link.m_slots[nSlot].bInUse.load() == 0 && !HasRetired(nSlot);
    }
    // The slot still holds the connection this pass watched: the window thread may close it.
    bool StillHeld(int nSlot, int fd) const {
        return m_link.m_slots[nSlot].bInUse.load() != 0 && m_link.m_slots[nSlot].sock.load() == fd;
    }
    void ReportExceptions(const WatchList& list);
    void Accept(WatchList* list);
    void TakeIntoSlot(WatchList* list, int free, int fd);
    void NoteWritable(const WatchList& list);
    void Receive(const WatchList& list);
    int PickReceiver(const std::array<int, kSlotCount>& ready, int count) const;
    void DrainBeaconSocket() const;
    void ShutDown();
    void DrainRetired();

    CInstrumentLink& m_link;
    const ListenerSettings m_settings;
    quorvel::UniqueFd m_udp;
    quorvel::UniqueFd m_tcp;
    FirstWait m_firstWait;
    sockaddr_in m_beaconTo{};
    std::int64_t m_lastBeaconMs = 0;

    // Listener-private state per slot, reset when the listener accepts into the slot.
    std::array<bool, kSlotCount> m_peerGone{};  // the peer closed: reads end-of-stream forever
    int m_lastServed = kSlotCount - 1;          // receiving takes turns from the slot after this

    // Each box is shown once per episode: while the condition holds pass after pass, the operator
    // has been told already.
    TroubleStorm m_storm;
    bool m_skipListenOnce = false;  // after a failed accept, let one wait pass without retrying
};

bool Listener::SetUp(unsigned* exitCode) {
    m_udp.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!m_udp.IsValid() || !m_firstWait.Ready()) {
        m_udp.Reset();
        *exitCode = 1;
        return false;
    }
    // The default interface carries the beacon; looped back, a simulator on this host hears it.
    const unsigned char loop = 1;
    ::setsockopt(m_udp.Get(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);

    m_beaconTo.sin_family = AF_INET;
    m_beaconTo.sin_port = htons(m_settings.beaconPort);
    ::inet_pton(AF_INET, cmd::kBeaconGroup, &m_beaconTo.sin_addr);
    if (m_settings.internet) {
        if (m_settings.remoteIsName) {
            ShowBox(res::IDS_NOT_YET_SUPPORTED);
        } else if (m_settings.hasRemoteAddr) {
            m_beaconTo.sin_addr = m_settings.remoteAddr;
        }
        // Internet without an address held: the group still reaches instruments on the LAN.
    }

    m_tcp.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!m_tcp.IsValid()) {
        m_udp.Reset();
        *exitCode = 1;
        return false;
    }
    // Lets a restart bind while the last run's connections linger in TIME_WAIT; it never lets us
    // share a port that another program listens on.
    const int reuse = 1;
    ::setsockopt(m_tcp.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(m_settings.listenPort);
    if (::bind(m_tcp.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::listen(m_tcp.Get(), kBacklog) != 0) {
        // Help 148 tells the operator to change the port when a conflict is indicated: so it is.
        ShowBox(PortTakenText(m_settings.listenPort, m_settings.beaconPort, errno),
                quorvel::MB_ICONWARNING);
        m_tcp.Reset();
        m_udp.Reset();
        *exitCode = 2;
        return false;
    }
    return true;
}

unsigned Listener::Run() {
    unsigned exitCode = 0;
    g_retired.owner.store(&m_link);
    if (SetUp(&exitCode)) {
        m_lastBeaconMs = quorvel::NowMs() - kFirstBeaconLeadMs;
        while (m_link.m_bListen.load() != 0) {
            Pass();
        }
        ShutDown();
    }
    const CInstrumentLink* self = &m_link;
    g_retired.owner.compare_exchange_strong(self, nullptr);
    for (int k = 0; k < kSlotCount; ++k) {
        CloseRetired(k);
    }
    return exitCode;
}

void Listener::SendBeaconIfDue() {
    const std::int64_t now = quorvel::NowMs();
    if (now - m_lastBeaconMs <= cmd::kBeaconPeriodMs) {
        return;
    }
    m_lastBeaconMs = now;
    // A beacon that could not go is simply tried again a second later.
    (void)::sendto(m_udp.Get(), cmd::kBeacon.data(), cmd::kBeacon.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&m_beaconTo),
                   sizeof m_beaconTo);
}

void Listener::Pass() {
    DrainRetired();
    SendBeaconIfDue();

    WatchList list;
    list.Add(m_tcp.Get(), kListenEntry);
    for (int k = 0; k < kSlotCount; ++k) {
        if (m_link.m_slots[k].bInUse.load() != 0) {
            list.Add(m_link.m_slots[k].sock.load(), k);
        }
    }
    list.Add(m_udp.Get(), kBeaconEntry);

    // The first wait sets the pace, so it must not return at once for a condition that lasts: a
    // connected socket is nearly always writable (writability is taken from the 0 ms check below),
    // and a peer that closed reads end-of-stream until the window thread closes its slot.
    const bool listenWatched = !m_skipListenOnce;
    m_skipListenOnce = false;
    const int r = m_firstWait.Wait(&list, EPOLLIN | EPOLLPRI, kPassWaitMs, [&](int owner) {
        if (owner == kListenEntry) {
            return !listenWatched;
        }
        return owner >= 0 && m_peerGone[static_cast<std::size_t>(owner)];
    });
    if (r < 0) {
        if (errno != EINTR) {
            m_link.MarkFailed(-1);
            // Keep the pace of a quiet pass rather than spin on a wait that keeps failing.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPassWaitMs));
        }
        return;
    }

    ReportExceptions(list);
    Accept(&list);
    NoteWritable(list);
    Receive(list);
}

void Listener::ReportExceptions(const WatchList& list) {
    bool any = false;
    for (int i = 0; i < list.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if ((list.fds[k].revents & POLLPRI) == 0) {
            continue;
        }
        any = true;
        // Take the urgent byte away, or the socket reports it again in every pass.
        char urgent;
        (void)::recv(list.fds[k].fd, &urgent, 1, MSG_OOB | MSG_DONTWAIT);
    }
    if (any && m_storm.Tell(TroubleStorm::kExceptions, quorvel::NowMs())) {
        ShowBox(res::IDS_EXCEPTION_RECEIVED);
    }
}

void Listener::Accept(WatchList* list) {
    if (list->count == 0 || list->slot[0] != kListenEntry || (list->fds[0].revents & POLLIN) == 0) {
        return;
    }
    // A slot the window thread freed during this pass is taken at once. Its old descriptor may
    // still be in this pass's list, but nothing below uses an entry whose slot no longer holds it.
    DrainRetired();
    for (int n = 0; n < kAcceptsPerPass; ++n) {
        const int fd = ::accept4(m_tcp.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;  // the queue is empty
            }
            // A connection that went away before we took it is no failure to tell anyone about.
            if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO) {
                continue;
            }
            if (m_storm.Tell(TroubleStorm::kAcceptFailures, quorvel::NowMs())) {
                ShowBox(res::IDS_INVALID_ACCEPT);
            }
            m_skipListenOnce = true;
            return;
        }
        int free = -1;
        for (int k = 0; k < kSlotCount && free < 0; ++k) {
            if (SlotFree(k)) {
                free = k;
            }
        }
        if (free < 0) {
            // Every slot is taken: closed at once, so the instrument sees it and tries again
            // later, rather than wait on a connection nobody will ever speak on.
            ::close(fd);
            continue;
        }
        TakeIntoSlot(list, free, fd);
    }
}

void Listener::TakeIntoSlot(WatchList* list, int free, int fd) {
    // Commands and probes are single small frames; none should wait for the previous to be acked.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);

    ConnectionSlot& slot = m_link.m_slots[free];
    m_peerGone[static_cast<std::size_t>(free)] = false;
    slot.bFailed.store(0);
    NoteAccepted(free);
    slot.sock.store(fd);
    slot.bInUse.store(1);
    m_link.m_nConnections.fetch_add(1);
    g_bPeerConnected.store(true);
    // The new connection is writable and may already hold data: let this pass's checks see it.
    list->Add(fd, free, true);
}

void Listener::NoteWritable(const WatchList& list) {
    // The flag is never cleared while the listener runs, so a slot once writable needs no check.
    WatchList w = list;
    const int r = w.Wait(POLLOUT, 0, [&](int owner) {
        return owner < 0 || m_link.m_slots[owner].bWritable.load() != 0;
    });
    if (r < 0) {
        m_link.MarkFailed(-1);
        return;
    }
    for (int i = 0; i < w.count && r > 0; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int owner = w.slot[k];
        if ((w.fds[k].revents & POLLOUT) != 0 && StillHeld(owner, w.fds[k].fd) &&
            m_link.m_slots[owner].bWritable.load() == 0) {
            quorvel::RaiseFlag(m_link.m_slots[owner].bWritable);
        }
    }
}

void Listener::DrainBeaconSocket() const {
    // Nothing should arrive on the beacon socket; whatever does is dropped so it cannot keep the
    // waits awake.
    char scrap[64];
    for (int i = 0; i < 16 && ::recv(m_udp.Get(), scrap, sizeof scrap, MSG_DONTWAIT) >= 0; ++i) {
    }
}

int Listener::PickReceiver(const std::array<int, kSlotCount>& ready, int count) const {
    // Turns go round from the slot after the last one served, so no instrument starves. A slot
    // whose announced data is not yet taken up is passed over for one that is awaiting a reply
    // (the window thread cleared its flag when it sent).
    int best = -1;
    int bestTurn = kSlotCount;
    bool bestAwaited = false;
    for (int i = 0; i < count; ++i) {
        const int k = ready[static_cast<std::size_t>(i)];
        const int turn = (k - m_lastServed - 1 + kSlotCount) % kSlotCount;
        const bool awaited = m_link.m_slots[k].bDataReceived.load() == 0;
        if (best < 0 || (awaited && !bestAwaited) || (awaited == bestAwaited && turn < bestTurn)) {
            best = k;
            bestTurn = turn;
            bestAwaited = awaited;
        }
    }
    return best;
}

void Listener::Receive(const WatchList& w) {
    // Readability comes from the first wait: only this thread reads, so what it reported is still
    // there, and what arrived since keeps the next pass's wait from sleeping. A fresh check here
    // would cost a round trip's worth of time for nothing.
    std::array<int, kSlotCount> ready{};
    std::array<int, kSlotCount> readyFd{};
    int count = 0;
    for (int i = 0; i < w.count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int owner = w.slot[k];
        if ((w.fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        if (owner == kBeaconEntry) {
            DrainBeaconSocket();
        } else if (owner >= 0 && StillHeld(owner, w.fds[k].fd) && count < kSlotCount) {
            ready[static_cast<std::size_t>(count)] = owner;
            readyFd[static_cast<std::size_t>(owner)] = w.fds[k].fd;
            ++count;
        }
    }
    if (count == 0) {
        return;
    }

    // One receive per pass, as there is one receive buffer; the others are served in the passes
    // that follow at once, since their sockets keep the first wait awake.
    const int k = PickReceiver(ready, count);
    const int fd = readyFd[static_cast<std::size_t>(k)];
    char data[kRxBufferSize];
    const ssize_t n = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
    if (n > 0) {
        RxStore(data, static_cast<int>(n));
        quorvel::RaiseFlag(m_link.m_slots[k].bDataReceived);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // The peer went away: the window thread closes the slot at its next poll, and the slot is
        // free for the instrument when it comes back.
        m_peerGone[static_cast<std::size_t>(k)] = true;
        m_link.MarkFailed(k);
    }
    m_lastServed = k;

    if (count > 1 && m_storm.Tell(TroubleStorm::kReceivers, quorvel::NowMs())) {
        ShowBox(res::IDS_TOO_MANY_RECEIVERS);
    }
}

void Listener::DrainRetired() {
    for (int k = 0; k < kSlotCount; ++k) {
        const int fd = TakeRetired(k);
        if (fd >= 0) {
            m_firstWait.Forget(fd);
            ::close(fd);
        }
    }
}

void Listener::ShutDown() {
    m_tcp.Reset();
    m_udp.Reset();
    for (ConnectionSlot& slot : m_link.m_slots) {
        if (slot.bInUse.exchange(0) != 0) {
            ::close(slot.sock.load());
        }
    }
}

// The listener thread's body, and its exit code: 0 after a normal stop, 1 when the sockets could
// not be set up, 2 when the listening port could not be bound.
unsigned RunListener(CInstrumentLink* link, const ListenerSettings& settings) {
    Listener listener(*link, settings);
    return listener.Run();
}

}  // namespace

int CInstrumentLink::StartListener() {
    if (m_pListenerThread != nullptr) {
        if (m_pListenerThread->GetExitCode() == ListenerThread::kStillActive) {
            return 1;  // one listener per link
        }
        if (m_pListenerThread->m_thread.joinable()) {
            m_pListenerThread->m_thread.join();
        }
    }
    m_bNetwork = 0;
    m_bListen.store(1);
    m_nConnections.store(0);
    for (ConnectionSlot& slot : m_slots) {
        slot.sock.store(0);
        slot.bInUse.store(0);
        slot.bWritable.store(0);
        slot.bDataReceived.store(0);
    }
    const ListenerSettings settings = SnapshotSettings(*this);
    auto thread = std::make_unique<ListenerThread>();
    ListenerThread* object = thread.get();
    m_pListenerThread = std::move(thread);
    object->m_thread = std::thread([this, settings, object] {
        object->m_nExitCode.store(RunListener(this, settings), std::memory_order_release);
    });
    return 1;
}

void CInstrumentLink::CloseSlot(int nSlot) {
    if (nSlot < 0 || nSlot >= kSlotCount) {
        return;
    }
    ConnectionSlot& slot = m_slots[nSlot];
    slot.bFailed.store(0);
    if (m_bNetwork != 0 && nSlot == m_nSlot) {
        m_bNetwork = 0;
    }
    if (slot.bInUse.exchange(0) == 0) {
        return;
    }
    const int fd = slot.sock.load();
    // The peer learns at once that we are gone, even while the descriptor waits to be closed.
    ::shutdown(fd, SHUT_RDWR);
    RetireSocket(this, nSlot, fd);
    if (m_nConnections.load() > 0) {
        m_nConnections.fetch_sub(1);
    }
}

int CInstrumentLink::PingSlot(int nSlot) {
    RxClear();
    if (m_bEnding || nSlot < 0 || nSlot >= kSlotCount || m_slots[nSlot].bInUse.load() == 0) {
        return 0;
    }
    // The listener receives for the slot: the echo is announced by its flag, in the shared buffer.
    class SlotLine final : public cmd::KeepAliveLine {
    public:
        SlotLine(CInstrumentLink& link, int nSlot)
            : m_link(link), m_nSlot(nSlot), m_slot(link.m_slots[nSlot]) {}

        bool WaitWritable(int timeoutMs) override {
            return WaitForFlag(&m_slot.bWritable, timeoutMs) != 0;
        }
        bool SendProbe() override {
            m_slot.bDataReceived.store(0);
            const char probe = static_cast<char>(cmd::KEEPALIVE);
            return ::send(m_slot.sock.load(), &probe, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
        }
        bool AwaitEcho(int timeoutMs) override {
            return WaitForFlag(&m_slot.bDataReceived, timeoutMs) != 0 &&
                   static_cast<unsigned char>(
                       std::atomic_ref<char>(g_rxBuffer[0]).load(std::memory_order_relaxed)) ==
                       cmd::KEEPALIVE;
        }
        bool Held() const override { return m_link.m_bHold; }
        void MarkFailed() override { m_link.MarkFailed(m_nSlot); }

    private:
        CInstrumentLink& m_link;
        int m_nSlot;
        ConnectionSlot& m_slot;
    };
    SlotLine line(*this, nSlot);
    return cmd::ProbeKeepAlive(line, g_nPingRetries);
}

void PingNextSlot() {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr || link->m_bWifiEnabled == 0 || link->m_nConnections.load() <= 0) {
        return;
    }
    if (g_nPingSlot < 0 || g_nPingSlot >= kSlotCount) {
        g_nPingSlot = 0;
    }
    link->m_bBusy = true;
    link->PingSlot(g_nPingSlot);
    link->m_bBusy = false;
    ++g_nPingSlot;
}

unsigned StopListener(CInstrumentLink& link) {
    ListenerThread* thread = link.m_pListenerThread.get();
    if (thread == nullptr) {
        return 0;
    }
    link.m_bListen.store(0);
    // No time-out: the thread ends after its current pass, which lasts as long as a box it shows.
    while (thread->GetExitCode() == ListenerThread::kStillActive) {
        quorvel::Ui().PumpMessages(kStopPumpMs);
    }
    if (thread->m_thread.joinable()) {
        thread->m_thread.join();
    }
    return thread->GetExitCode();
}
