// How long discovery takes per instrument, against the floor of one serial-number exchange per
// instrument: 1, 4 and 16 USB instruments, and 8 Wi-Fi instruments.
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/listener/private_network.h"
#include "connection/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "pages/command_set.h"
#include "platform/clock.h"
#include "sim_client.h"

namespace {

constexpr int kRounds = 40;

// A shared machine is noisy: the median says what is typical, the best what is possible.
struct Timing {
    double median = 0;
    double best = 0;
};

Timing Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return Timing{v[v.size() / 2], v.front()};
}

double ElapsedUs(std::int64_t startUs) {
    return static_cast<double>(quorvel::NowUs() - startUs);
}

struct Figures {
    double coldUs = 0;  // first discovery: every name is new and saved
    Timing discovery;   // later ones, names known
    Timing exchange;    // one serial-number exchange on an open port or slot
    Timing query;       // USB: open, exchange, close, as a serial query must do them
    int listed = 0;
};

void Report(const char* what, int n, const Figures& f) {
    const auto ratio = [&](const Timing& floor) {
        return std::to_string(f.discovery.median / n / floor.median).substr(0, 4) + " (best " +
               std::to_string(f.discovery.best / n / floor.best).substr(0, 4) + ")";
    };
    std::printf("%-6s %2d instruments, %2d listed: discovery %.0f us (best %.0f, first %.0f)\n",
                what, n, f.listed, f.discovery.median, f.discovery.best, f.coldUs);
    std::printf("       per instrument %.0f us (best %.0f); exchange %.0f us (best %.0f): x%s\n",
                f.discovery.median / n, f.discovery.best / n, f.exchange.median, f.exchange.best,
                ratio(f.exchange).c_str());
    if (f.query.median > 0) {
        std::printf("       open+exchange+close %.0f us (best %.0f): x%s\n", f.query.median,
                    f.query.best, ratio(f.query).c_str());
    }
}

Figures Discover(std::vector<InstrumentEntry>& list) {
    Figures f;
    std::int64_t start = quorvel::NowUs();
    EnumerateInstruments(list);
    f.coldUs = ElapsedUs(start);
    std::vector<double> times;
    for (int r = 0; r < kRounds; ++r) {
        g_pDeviceTable->LoadDevicesDB();  // as every list rebuild does
        start = quorvel::NowUs();
        EnumerateInstruments(list);
        times.push_back(ElapsedUs(start));
    }
    f.discovery = Summarise(times);
    f.listed = static_cast<int>(list.size());
    return f;
}

// The floor for n instruments, measured as discovery is: rounds of n serial-number exchanges,
// per instrument. Without ports, the exchanges go to the port or slot that is already open; with
// them, each exchange goes to the next of ports 1 to n, opened before and closed after it, as a
// serial query must. (Comparing rounds with rounds keeps the machine's occasional stalls, which
// a round of many exchanges nearly always meets, on both sides.)
Timing ExchangeFloor(CInstrumentLink& link, int n, bool ports) {
    std::vector<double> times;
    for (int r = 0; r < kRounds; ++r) {
        const std::int64_t start = quorvel::NowUs();
        for (int i = 1; i <= n; ++i) {
            if (ports) {
                link.OpenPort(i);
            }
            const char* reply =
                link.Query(cmd::SerialNumberQuery(link.m_bNetwork != 0), cmd::kSerialFrameLength);
            if (ports) {
                link.ClosePort();
            }
            if (reply == nullptr || !cmd::DecodeSerialNumber(std::string_view(reply, 30))) {
                std::fprintf(stderr, "no serial number in the floor exchange\n");
            }
        }
        times.push_back(ElapsedUs(start) / n);
    }
    return Summarise(times);
}

// A fresh name table and a link, registered as the main window and the Connection page do.
struct Stage {
    explicit Stage(const std::string& dir) : table(dir + "/DevicesDB.str") {
        std::filesystem::remove(table.Path());
        table.LoadDevicesDB();
        g_pDeviceTable = &table;
        g_pInstrumentLink = &link;
    }
    ~Stage() {
        g_pInstrumentLink = nullptr;
        g_pDeviceTable = nullptr;
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    DeviceTable table;
    CInstrumentLink link;
};

void BenchUsb(int n, const std::string& dir) {
    std::vector<std::string> args;
    for (int i = 1; i <= n; ++i) {
        args.insert(args.end(), {"--usb", "COM" + std::to_string(i) + ":SN" + std::to_string(i)});
    }
    kestiv_sim::SimProcess sim(args);
    setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    Stage stage(dir);
    CInstrumentLink& link = stage.link;

    std::vector<InstrumentEntry> list;
    Figures f = Discover(list);
    link.OpenPort(1);
    f.exchange = ExchangeFloor(link, n, false);
    link.ClosePort();
    f.query = ExchangeFloor(link, n, true);
    Report("USB", n, f);
}

void BenchWifi(int n, const std::string& dir) {
    setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);  // no USB ports: the directory has none
    Stage stage(dir);
    CInstrumentLink& link = stage.link;
    // Only ever started inside a private network namespace (see main): the multicast beacon
    // stays on its loopback. (A unicast beacon to a port nobody listens on would come back as
    // an error that makes the beacon socket readable.)
    link.StartListener();
    {
        const std::string target = "@127.0.0.1:" + std::to_string(link.m_nNetPort.load() + 1);
        std::vector<std::string> args;
        for (int i = 1; i <= n; ++i) {
            args.insert(args.end(), {"--wifi", "WIFI" + std::to_string(i) + target});
        }
        kestiv_sim::SimProcess sim(args);
        if (!kestiv_sim::WaitUntil([&] { return link.m_nConnections.load() == n; }, 10000)) {
            std::fprintf(stderr, "only %d of %d Wi-Fi instruments connected\n",
                         link.m_nConnections.load(), n);
        }
        std::vector<InstrumentEntry> list;
        Figures f = Discover(list);
        link.m_bNetwork = 1;
        link.m_nSlot = list.empty() ? 0 : list.front().nPortOrSlot;
        f.exchange = ExchangeFloor(link, n, false);
        link.m_bNetwork = 0;
        Report("Wi-Fi", n, f);
    }
    StopListener(link);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setenv("QUORVEL_SIM", KESTIV_SIM_PATH, 0);
    char pattern[] = "/tmp/quorvel-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    for (const int n : {1, 4, 16}) {
        BenchUsb(n, dir);
    }
    if (listener_test::OnlyLoopback()) {
        BenchWifi(8, dir);
    } else {
        std::printf("Wi-Fi part skipped: run inside tests/support/netns-run.sh\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
