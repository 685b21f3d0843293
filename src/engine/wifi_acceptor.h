// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service's side of the Wi-Fi instruments: the beacon "KVhello" once a second to the group
// 224.1.2.51 (or to the remote address of an Internet setting) on the base port, and the TCP
// listener on the base port plus one, as the window utility runs them under the saved Wi-Fi
// settings. Accepted connections are handed over whole: each instrument then receives on its
// own socket, so two instruments answering at the same moment are both heard.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "link/settings_file.h"

namespace engine {

class WifiAcceptor {
public:
    // fd: the accepted socket (the handler owns it); peer: "address:port".
    using Handler = std::function<void(int fd, const std::string& peer)>;
    // Whether another connection may be taken; one beyond is closed at once.
    using Capacity = std::function<bool()>;

    WifiAcceptor(LinkSettings settings, Handler handler, Capacity hasRoom);
    ~WifiAcceptor();
    WifiAcceptor(const WifiAcceptor&) = delete;
    WifiAcceptor& operator=(const WifiAcceptor&) = delete;

    // Binds and starts the thread; false with the reason when the port cannot be had.
    bool Start(std::string* error);
    void Stop();

    int ListenPort() const { return m_listenPort; }

private:
    void Run();
    // Takes every connection waiting in the queue; false when accepting failed.
    bool AcceptPending();

    LinkSettings m_settings;
    Handler m_handler;
    Capacity m_hasRoom;
    int m_udp = -1;
    int m_tcp = -1;
    int m_listenPort = 0;
    bool m_acceptFailing = false;  // told once until an accept works again
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};

}  // namespace engine
