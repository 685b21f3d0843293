// How much the window layer costs while the link waits and while pages poll:
//   - processor time spent by PumpMessages waits with nothing to do (should be next to none),
//   - how soon a message posted by another thread ends such a wait,
//   - the cost of one posted and one sent message, and of a timer tick.
#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr ui::UINT WM_PING = ui::WM_USER + 1;

class Target : public ui::Dialog {
public:
    Target() : Dialog(res::IDD_MODE) {
        Map(this)
            .Message(WM_PING, [this](ui::WPARAM, ui::LPARAM) { ++pings; })
            .Timer([this](ui::UINT_PTR) { ++ticks; });
    }
    std::atomic<long> pings{0};
    long ticks = 0;

protected:
    void OnOK() override {}
    void OnCancel() override {}
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::Dialog host(res::IDD_QUORVEL_DIALOG);
    host.Create(nullptr);
    Target target;
    target.Create(&host);

    // 1. Idle waits: two seconds of PumpMessages(50) with nothing arriving.
    {
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        int calls = 0;
        while (Since(t0) < 2.0) {
            ui::PumpMessages(50);
            ++calls;
        }
        const double wall = Since(t0);
        const double cpu = CpuSeconds() - cpu0;
        std::printf("idle PumpMessages(50): %d calls in %.2f s, processor %.1f ms (%.2f %%)\n",
                    calls, wall, cpu * 1e3, 100.0 * cpu / wall);
    }

    // 2. Wake-up: another thread posts while the window thread waits up to a second.
    {
        std::vector<double> latencies;
        for (int i = 0; i < 50; ++i) {
            const long before = target.pings;
            std::atomic<Clock::time_point::rep> postedAt{0};
            std::thread poster([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                postedAt = Clock::now().time_since_epoch().count();
                target.PostMessage(WM_PING);
            });
            while (target.pings == before) {
                ui::PumpMessages(1000);
            }
            const auto handled = Clock::now().time_since_epoch().count();
            poster.join();
            latencies.push_back(
                std::chrono::duration<double>(Clock::duration(handled - postedAt.load())).count());
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf(
            "posted from another thread to handled during a wait: median %.0f us, max %.0f us\n",
            latencies[latencies.size() / 2] * 1e6, latencies.back() * 1e6);
    }

    // 3. Dispatch costs.
    {
        constexpr int n = 200000;
        auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            target.SendMessage(WM_PING);
        }
        const double sent = Since(t0);
        t0 = Clock::now();
        for (int i = 0; i < n; ++i) {
            target.PostMessage(WM_PING);
        }
        while (ui::PumpWaitingMessages()) {
        }
        const double posted = Since(t0);
        std::printf("SendMessage: %.0f ns each; PostMessage and its dispatch: %.0f ns each\n",
                    sent / n * 1e9, posted / n * 1e9);
    }

    // 4. A 200 ms poll timer for two seconds: ticks and processor time.
    {
        target.SetTimer(ui::IDT_POLL, 200);
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        while (Since(t0) < 2.0) {
            ui::PumpMessages(100);
        }
        target.KillTimer(ui::IDT_POLL);
        std::printf("IDT_POLL at 200 ms: %ld ticks in 2 s, processor %.1f ms\n", target.ticks,
                    (CpuSeconds() - cpu0) * 1e3);
    }
    return 0;
}
