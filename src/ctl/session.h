// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One run's link to the instruments, as the window utility has it: the name table DevicesDB.str
// and the settings WifiSettings.txt in the working directory, the ports of the system (or of
// QUORVEL_PORT_DIR), each port opened and locked by the same code as the window's.

#include <QString>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "link/device_db.h"
#include "platform/ui_seam.h"

class CInstrumentLink;

namespace ctl {

// What the core would show in a message box goes to standard error. While collecting, the texts
// are kept (each once) instead, so that a port asked several times is reported once.
class MessageSeam final : public quorvel::UiSeam {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    bool PumpMessages(int maxWaitMs) override;
    void SetWaitCursor(bool /*shown*/) override {}

    void Collect(bool collect);
    std::vector<std::string> TakeCollected();

private:
    std::mutex m_mutex;
    bool m_collect = false;
    std::vector<std::string> m_collected;
};

MessageSeam& Seam();

// An instrument found on a USB port.
struct UsbInstrument {
    QString port;  // its port name, "COM3"
    int portNumber = 0;
    std::string serial;
    int record = -1;  // in the name table
};

class Session {
public:
    Session();
    ~Session();  // signs off from an opened instrument and closes its port, stops the listener
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the name table and makes the link (which reads WifiSettings.txt). kDone or the exit
    // status, after a message.
    int Start();

    // The instruments on the USB ports, in the system's order; ports that did not answer are
    // left out, and what kept one from being asked (another program holds it) is in *problems.
    std::vector<UsbInstrument> Discover(std::vector<std::string>* problems);

    // Finds the instrument: a port name (only that port is asked), a serial number or a stored
    // name (every port is asked). kDone or the exit status, after a message.
    int Find(const QString& instrument, UsbInstrument* found);
    // Finds the instrument (a port name, a serial number or a stored name), opens its port and
    // makes it the current one. kDone or the exit status, after a message.
    int Open(const QString& instrument);
    // Start, then Open: what every command that works on one instrument does first.
    int StartAndOpen(const QString& instrument);

    CInstrumentLink& Link() { return *m_link; }
    DeviceTable& Names() { return m_names; }
    const UsbInstrument& Current() const { return m_current; }
    config::Identity Identity() const;
    // "Pump house (KV-10231, COM3)".
    QString Describe() const;

    // Starts the listener and the beacon as the window does under the saved settings; false
    // when Wi-Fi is off there.
    bool StartListener();

private:
    bool QuerySerial(int portNumber, std::string* serial, std::vector<std::string>* problems);

    DeviceTable m_names;
    std::unique_ptr<CInstrumentLink> m_link;
    UsbInstrument m_current;
    bool m_opened = false;
    bool m_listening = false;
};

// A record's name and serial number, as stored.
std::string RecordName(const DeviceTable& table, int record);
std::string RecordSerial(const DeviceTable& table, int record);

}  // namespace ctl
