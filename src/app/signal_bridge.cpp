#include "app/signal_bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

volatile sig_atomic_t g_writeFd = -1;

extern "C" void OnTerminationSignal(int /*signal*/) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t n = write(g_writeFd, &byte, 1);
    errno = saved;
}

void SetHandler(int signal, void (*handler)(int), unsigned flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // The SA_ constants are unsigned (SA_RESETHAND is the top bit); sa_flags holds the same bits.
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal, &action, nullptr);
}

}  // namespace

SignalBridge::SignalBridge(std::function<void()> onSignal) : m_onSignal(std::move(onSignal)) {
    if (pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    g_writeFd = m_fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
    for (const int signal : {SIGINT, SIGTERM}) {
        SetHandler(signal, OnTerminationSignal, SA_RESTART | SA_RESETHAND);
    }
}

SignalBridge::~SignalBridge() {
    if (m_notifier == nullptr) {
        return;
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        SetHandler(signal, SIG_DFL, 0);
    }
    g_writeFd = -1;
    m_notifier.reset();
    close(m_fds[0]);
    close(m_fds[1]);
}

void SignalBridge::Drain() {
    char buffer[64];
    bool any = false;
    // Bounded by the pipe's size; the descriptor never blocks.
    while (read(m_fds[0], buffer, sizeof buffer) > 0) {
        any = true;
    }
    if (any && m_onSignal) {
        m_onSignal();
    }
}
