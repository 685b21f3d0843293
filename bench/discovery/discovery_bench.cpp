// How long discovery takes per USB instrument (1, 4 and 16 of them), against its floor: for each
// port a hand-written open, line set-up, serial-number exchange and close, with the system's own
// calls and nothing of the project's. Discovery rounds and floor rounds take turns, so a change
// of machine load meets both alike; each run gives the ratio of the medians per instrument, and
// the summary min/median/max over the runs. Then 8 Wi-Fi instruments against one exchange on an
// open connection.
//
//   discovery_bench [runs] [rounds per run]      (default 3 and 100)
// The Wi-Fi part starts the listener: run inside tests/support/netns-run.sh to have it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/listener/private_network.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/settings_file.h"
#include "protocol/command_set.h"
#include "sim_client.h"

namespace {

int g_runs = 3;
int g_rounds = 100;

double NowUs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<double>(ns) / 1e3;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Summary(const std::string& what, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-34s ratio min/median/max %.2f / %.2f / %.2f over %zu runs (target <= 1.5)\n",
                what.c_str(), ratios.front(), ratios[ratios.size() / 2], ratios.back(),
                ratios.size());
}

// The floor of one USB instrument: open, 115200 8N1 raw, the serial-number question, its reply
// (each wait bounded by 50 ms), close.
bool BareSerialQuery(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B115200);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
    const std::string query = cmd::SerialNumberQuery(false);
    bool ok = ::write(fd, query.data(), query.size()) == static_cast<ssize_t>(query.size());
    char reply[cmd::kSerialFrameLength];
    std::size_t got = 0;
    while (ok && got < sizeof reply) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            ok = false;
            break;
        }
        const ssize_t n = ::read(fd, reply + got, sizeof reply - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return ok && cmd::DecodeSerialNumber(std::string_view(reply, sizeof reply)).has_value();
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
    CInstrumentLink link{LinkSettings{}};
};

void BenchUsb(int n, const std::string& dir) {
    std::vector<std::string> args;
    std::vector<std::string> devices;
    for (int i = 1; i <= n; ++i) {
        args.insert(args.end(), {"--usb", "COM" + std::to_string(i) + ":SN" + std::to_string(i)});
    }
    kestiv_sim::SimProcess sim(args);
    for (int i = 1; i <= n; ++i) {
        devices.push_back(sim.PortPath("COM" + std::to_string(i)));
    }
    setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    Stage stage(dir);
    std::vector<InstrumentEntry> list;
    EnumerateInstruments(list);  // the first one saves every new name: not what is measured

    std::vector<double> ratios;
    for (int run = 0; run < g_runs; ++run) {
        std::vector<double> discovery;
        std::vector<double> floor;
        for (int r = 0; r < g_rounds; ++r) {
            g_pDeviceTable->LoadDevicesDB();  // as every list rebuild does
            double t0 = NowUs();
            EnumerateInstruments(list);
            discovery.push_back((NowUs() - t0) / n);
            if (static_cast<int>(list.size()) != n) {
                std::fprintf(stderr, "discovery listed %zu of %d\n", list.size(), n);
            }
            t0 = NowUs();
            for (const std::string& device : devices) {
                if (!BareSerialQuery(device)) {
                    std::fprintf(stderr, "no serial number in the floor exchange\n");
                }
            }
            floor.push_back((NowUs() - t0) / n);
        }
        ratios.push_back(Median(discovery) / Median(floor));
        std::printf(
            "USB %2d, run %d: per instrument discovery %7.1f us, floor %7.1f us, "
            "ratio %.2f\n",
            n, run + 1, Median(discovery), Median(floor), ratios.back());
        std::fflush(stdout);
    }
    Summary("USB discovery, " + std::to_string(n) + " instruments", ratios);
}

void BenchWifi(int n, const std::string& dir) {
    setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);  // no USB ports: the directory has none
    Stage stage(dir);
    CInstrumentLink& link = stage.link;
    // Only ever started inside a private network namespace (see main): the multicast beacon
    // stays on its loopback.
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
        EnumerateInstruments(list);
        std::vector<double> ratios;
        for (int run = 0; run < g_runs; ++run) {
            std::vector<double> discovery;
            std::vector<double> exchange;
            for (int r = 0; r < g_rounds; ++r) {
                double t0 = NowUs();
                EnumerateInstruments(list);
                discovery.push_back((NowUs() - t0) / n);
                link.m_bNetwork = 1;
                link.m_nSlot = list.empty() ? 0 : list.front().nPortOrSlot;
                t0 = NowUs();
                for (int i = 0; i < n; ++i) {
                    link.Query(cmd::SerialNumberQuery(true), cmd::kSerialFrameLength);
                }
                exchange.push_back((NowUs() - t0) / n);
                link.m_bNetwork = 0;
            }
            ratios.push_back(Median(discovery) / Median(exchange));
            std::printf(
                "Wi-Fi %d, run %d: per instrument discovery %7.1f us, exchange %7.1f us, "
                "ratio %.2f\n",
                n, run + 1, Median(discovery), Median(exchange), ratios.back());
        }
        Summary("Wi-Fi discovery, " + std::to_string(n) + " instruments", ratios);
    }
    StopListener(link);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    g_rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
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
