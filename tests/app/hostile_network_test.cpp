// The window against hostile network peers, and End while one of the listener's boxes is open.
// The listener runs: this test runs only inside a private network namespace.

#include "app_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/quorvel_app.h"
#include "app/signal_bridge.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

constexpr int kPeerMs = 15000;
constexpr std::uint16_t kListenPort = 50112;
const char* const kConnected = "Connected to SN7001 (Wi-Fi, 127.0.0.1)";
// Internet with a host name: the listener says "Not yet supported!" as it starts.
const char* const kHostNameSettings = "1011\r\n\r\n\r\n50111\r\nexample.invalid\r\n\r\n\r\n";

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A connection to the listener, made without waiting (a full listen queue must not hold us).
int ConnectToListener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kListenPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

enum class Hostile { Silent, Churn, Chatty, Spoofing };

// Peers of one kind on a thread of their own, for durationMs at most (and a bounded number of
// connections):
//   Silent    40 connections that never answer anything;
//   Churn     connect and close again, as fast as it goes;
//   Chatty    one connection that sends a byte every millisecond;
//   Spoofing  60 connections one after the other, each claiming a serial number of its own and
//             answering keep-alives, for a while each.
class PeerLoad {
public:
    PeerLoad(Hostile kind, int durationMs)
        : m_thread(
              [this, kind, durationMs](std::stop_token stop) { Run(kind, durationMs, stop); }) {}
    int Made() const { return m_made.load(); }

private:
    struct Conn {
        int fd;
        std::int64_t since;
        int index;
    };

    void Run(Hostile kind, int durationMs, const std::stop_token& stop) {
        std::vector<Conn> conns;
        const std::int64_t end = SteadyMs() + durationMs;
        std::int64_t lastOpen = 0;
        int made = 0;
        while (!stop.stop_requested() && SteadyMs() < end) {
            const std::int64_t now = SteadyMs();
            switch (kind) {
                case Hostile::Silent:
                    while (made < 40) {
                        conns.push_back({ConnectToListener(), now, made++});
                    }
                    break;
                case Hostile::Churn:
                    for (int i = 0; i < 5 && made < 3000; ++i, ++made) {
                        ::close(ConnectToListener());
                    }
                    break;
                case Hostile::Chatty:
                    if (conns.empty()) {
                        conns.push_back({ConnectToListener(), now, made++});
                    }
                    if (::send(conns[0].fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                        errno != EAGAIN && errno != ENOTCONN && errno != EWOULDBLOCK) {
                        ::close(conns[0].fd);  // closed on the far side: come again
                        conns.clear();
                    }
                    break;
                case Hostile::Spoofing:
                    if (made < 60 && now - lastOpen >= 40) {
                        conns.push_back({ConnectToListener(), now, made++});
                        lastOpen = now;
                    }
                    for (auto it = conns.begin(); it != conns.end();) {
                        if (now - it->since > 1500) {
                            ::close(it->fd);
                            it = conns.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    break;
            }
            m_made = made;
            Serve(kind, &conns);
        }
        for (const Conn& c : conns) {
            ::close(c.fd);
        }
    }

    // Waits a millisecond for what the utility sends; the spoofing peers answer it.
    static void Serve(Hostile kind, std::vector<Conn>* conns) {
        std::vector<pollfd> fds;
        for (const Conn& c : *conns) {
            fds.push_back(pollfd{c.fd, POLLIN, 0});
        }
        if (fds.empty() || ::poll(fds.data(), fds.size(), 1) <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            char buffer[64];
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0 || kind != Hostile::Spoofing) {
                continue;
            }
            const std::string got(buffer, static_cast<std::size_t>(n));
            if (got.find('$') != std::string::npos) {
                const std::string claim =
                    "\x0c"
                    "SPOOF" +
                    std::to_string((*conns)[i].index) + std::string(1, '\0');
                (void)::send(fds[i].fd, claim.data(), claim.size(), MSG_NOSIGNAL);
            } else if (got.find('\xbd') != std::string::npos) {
                (void)::send(fds[i].fd, "\xbd", 1, MSG_NOSIGNAL);
            }
        }
    }

    std::atomic<int> m_made{0};
    std::jthread m_thread;
};

// The longest time between two ticks of a 10 ms timer on the window thread while it lives: how
// long the window went without answering anyone. Beside it a thread that only sleeps in 10 ms
// steps measures what the busy machine itself delays any thread by.
class Responsiveness {
public:
    Responsiveness()
        : m_control([this](std::stop_token stop) {
              std::int64_t last = SteadyMs();
              while (!stop.stop_requested()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  const std::int64_t now = SteadyMs();
                  m_controlWorst = std::max(m_controlWorst.load(), now - last);
                  last = now;
              }
          }) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_worst = std::max(m_worst, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 WorstGapMs() const { return m_worst; }
    // The machine's own delay, beyond the 10 ms step.
    std::int64_t SchedulingDelayMs() const {
        return std::max<std::int64_t>(0, m_controlWorst - 10);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
    std::atomic<std::int64_t> m_controlWorst{0};
    std::jthread m_control;
};

class HostileNetwork : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        OpenWithWifiInstrument();
        ASSERT_TRUE(PumpUntil([&] { return Status() == kConnected; }, kPeerMs));
    }

    // The real instrument is current and its readings are polled.
    bool PolledAgain() {
        if (!PumpUntil([&] { return Status() == kConnected; }, kPeerMs)) {
            ADD_FAILURE() << "status: " << Status();
            return false;
        }
        if (ShownPage() != CMyTabControl::kReadings) {
            ClickTab(CMyTabControl::kReadings);
        }
        Sim().ClearReceived("SN7001");
        const bool polled = PumpUntil(
            [&] { return Sim().Received("SN7001").find("\x27\x0d") != std::string::npos; },
            kPeerMs);
        if (!polled) {
            ADD_FAILURE() << "not polled: page " << ShownPage() << ", hold "
                          << g_pInstrumentLink->m_bHold << ", network "
                          << g_pInstrumentLink->m_bNetwork;
        }
        return polled;
    }
};

TEST_F(HostileNetwork, TheWindowAnswersAndTheInstrumentIsPolledAgain) {
    struct Case {
        const char* name;
        Hostile kind;
    };
    const Case cases[] = {
        {"silent peers", Hostile::Silent},
        {"churn", Hostile::Churn},
        {"a chatty peer", Hostile::Chatty},
        {"spoofed serial numbers", Hostile::Spoofing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 worst = 0;
        std::int64_t machine = 0;
        {
            const Responsiveness window;
            {
                const PeerLoad load(c.kind, 4000);
                test_support::PumpFor(4500);
            }
            worst = window.WorstGapMs();
            machine = window.SchedulingDelayMs();
        }
        // A window that stops answering (a blocking send or accept, a wait that does not let it
        // run) is held for seconds by these peers; a busy machine delays a busy thread by tens of
        // milliseconds more than a sleeping one. The pace of the waits themselves is checked in
        // virtual time (wait_test).
        EXPECT_LT(worst, 400 + machine)
            << "the window thread held for " << worst << " ms (machine delay " << machine << ")";
        EXPECT_TRUE(PolledAgain());
        // Only an instrument the operator worked with is kept by name; the boxes a peer can
        // raise come at most once.
        EXPECT_EQ(ParseDevicesDb(Work().Read("DevicesDB.str")),
                  (NameRecords{{"SN7001", "SN7001"}}));
        for (const char* text : {"Too many receivers", "Exception received"}) {
            const auto records = m_boxes->Records();
            EXPECT_LE(std::count_if(records.begin(), records.end(),
                                    [&](const auto& r) { return r.text == text; }),
                      1)
                << text;
        }
        m_boxes->Clear();
    }
}

// Kinds in turn, as a long storm: churn that makes several peers talk at once, then silent peers
// long enough for a pause of that trouble alone, then churn again. The box comes once, answered
// as an operator would, with a look every second.
TEST_F(HostileNetwork, AStormOfKindsInTurnIsToldOnce) {
    const ui::MessageBoxHook recorder = ui::SetMessageBoxHook({});
    std::vector<std::string> answered;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible()) {
                answered.push_back(box->text().toStdString());
                box->close();
            }
        }
    });
    answer.start(1000);
    const std::pair<Hostile, int> turns[] = {
        {Hostile::Churn, 3000}, {Hostile::Silent, 12000}, {Hostile::Churn, 3000}};
    for (const auto& [kind, ms] : turns) {
        const PeerLoad load(kind, ms);
        test_support::PumpFor(ms);
    }
    test_support::PumpFor(1500);
    EXPECT_TRUE(PolledAgain());
    for (const char* text : {"Too many receivers", "Exception received"}) {
        EXPECT_LE(std::count(answered.begin(), answered.end(), std::string(text)), 1) << text;
    }
}

// While the current instrument is away, one connect-and-close (a port probe) must not leave
// discovery stopped: the instrument that comes back is found and polled again.
TEST_F(HostileNetwork, AnInstrumentThatComesBackAfterAProbeIsFoundAgain) {
    Sim().Ok("wifi SN7001 off");
    ASSERT_TRUE(Sim().WaitConnected("SN7001", false, kPeerMs));
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Disconnected"; }, kPeerMs));
    ::close(ConnectToListener());
    test_support::PumpFor(1500);
    EXPECT_EQ(g_pInstrumentLink->m_bNetwork, 0) << "no network instrument is current";

    Sim().Ok("wifi SN7001 50111");
    EXPECT_TRUE(PolledAgain());
    EXPECT_EQ(g_pInstrumentLink->m_bNetwork, 1);
}

// ---- End while a box of the listener's is open ----

class EndWhileListenerBox : public AppTest {
protected:
    // A visible box with this text in it.
    static QMessageBox* OpenBox(const std::string& text) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() &&
                box->text().contains(QString::fromStdString(text))) {
                return box;
            }
        }
        return nullptr;
    }
};

TEST_F(EndWhileListenerBox, EndsWithinTwoSecondsWhicheverBoxIsOpen) {
    enum class Cause { HostName, PortTaken, UrgentByte, TwoTalking };
    enum class How { End, Sigterm };
    struct Case {
        const char* name;
        Cause cause;
        const char* text;
        How how;
    };
    const Case cases[] = {
        {"not yet supported, End", Cause::HostName, "Not yet supported!", How::End},
        {"not yet supported, SIGTERM", Cause::HostName, "Not yet supported!", How::Sigterm},
        {"port taken", Cause::PortTaken, "is already in use", How::End},
        {"exception", Cause::UrgentByte, "Exception received", How::End},
        {"too many receivers", Cause::TwoTalking, "Too many receivers", How::Sigterm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Real boxes, as the operator sees them: nobody answers them.
        const ui::MessageBoxHook recorder = ui::SetMessageBoxHook({});
        Work().Write("WifiSettings.txt",
                     c.cause == Cause::HostName ? kHostNameSettings : kLanWifiSettings);
        int taken = -1;
        if (c.cause == Cause::PortTaken) {
            taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Earlier connections may linger on the port; a listener is what takes it.
            const int on = 1;
            ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(kListenPort);
            at.sin_addr.s_addr = htonl(INADDR_ANY);
            ASSERT_EQ(::bind(taken, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
            ASSERT_EQ(::listen(taken, 1), 0);
        }
        StartSim({});
        OpenWindow();
        std::vector<int> peers;
        if (c.cause == Cause::UrgentByte) {
            // At once: a peer that does not say its serial number is closed within a poll or two.
            peers.push_back(ConnectToListener());
            pollfd connected{peers[0], POLLOUT, 0};
            ASSERT_EQ(::poll(&connected, 1, kPeerMs), 1);
            (void)::send(peers[0], "!", 1, MSG_OOB | MSG_NOSIGNAL);
        }
        std::unique_ptr<PeerLoad> talking[2];
        if (c.cause == Cause::TwoTalking) {
            talking[0] = std::make_unique<PeerLoad>(Hostile::Chatty, 8000);
            talking[1] = std::make_unique<PeerLoad>(Hostile::Chatty, 8000);
        }
        ASSERT_TRUE(PumpUntil([&] { return OpenBox(c.text) != nullptr; }, kPeerMs));

        const SignalBridge bridge(&CQuorvelApp::RequestEnd);
        QElapsedTimer clock;
        clock.start();
        if (c.how == How::End) {
            ClickEnd();
        } else {
            raise(SIGTERM);
        }
        EXPECT_TRUE(PumpUntil([&] { return Main().HasEnded(); }, 2000));
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_EQ(g_pInstrumentLink, nullptr);
        EXPECT_TRUE(PumpUntil([&] { return OpenBox(c.text) == nullptr; }, 2000));

        talking[0].reset();
        talking[1].reset();
        for (int fd : peers) {
            ::close(fd);
        }
        if (taken >= 0) {
            ::close(taken);
        }
        m_window.reset();
        m_sim.reset();
        g_nCurrentDevice = -1;
        ui::SetMessageBoxHook(recorder);
    }
}

}  // namespace
}  // namespace apptest
