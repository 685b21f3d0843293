#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "channel.h"

namespace kestiv {

class Instrument;

// The instrument on USB: a pseudo-terminal whose slave is published as an entry of the port
// directory while the instrument is plugged in.
class UsbSide {
public:
    UsbSide(Instrument& instrument, std::string portDir, std::string portName);
    ~UsbSide();  // unplugs
    UsbSide(const UsbSide&) = delete;
    UsbSide& operator=(const UsbSide&) = delete;

    std::string Plug();  // empty on success, else the error
    void Unplug();
    bool Plugged() const { return m_master >= 0; }
    const std::string& DevicePath() const { return m_device; }

private:
    void Run();

    Instrument& m_instrument;
    std::string m_entry;
    std::string m_device;
    int m_master = -1;
    int m_slave = -1;  // kept open so the pty does not hang up when the utility closes its side
    Waker m_waker;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Channel> m_channel;
    std::thread m_thread;
};

}  // namespace kestiv
