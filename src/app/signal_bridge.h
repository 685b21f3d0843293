#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

// Turns SIGINT and SIGTERM into a call on the window thread. The signal handler only writes a
// byte into a pipe; the call runs from the event loop. After the first signal the default
// disposition is back, so a second Ctrl+C ends a utility that no longer answers.
class SignalBridge {
public:
    explicit SignalBridge(std::function<void()> onSignal);
    ~SignalBridge();  // restores the default dispositions
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    bool IsInstalled() const { return m_notifier != nullptr; }

private:
    void Drain();

    std::function<void()> m_onSignal;
    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
