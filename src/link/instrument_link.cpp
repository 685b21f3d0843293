/*
 * Opens, finds and closes the serial port that the link's exchanges use when no network instrument
 * is current. A port, whether asked for by number or found by the scan, is first held in a local
 * pointer and moves into m_hPort only once it is ready, after ClosePort has released the one
 * before. A failed open or an empty scan therefore leaves the earlier port in use. g_bPortOpen
 * follows m_hPort through these steps.
 */
#include "link/instrument_link.h"

#include <algorithm>
#include <string>

#include "link/serial_exchange.h"
#include "link/settings_file.h"
#include "platform/port_access.h"
#include "platform/port_registry.h"
#include "platform/serial_line.h"
#include "platform/ui_seam.h"
#include "texts/string_table.h"

namespace {

constexpr int kPortUnavailable = 1000;
constexpr int kLastScannedPort = 9;
constexpr int kProbeAttempts = 3;
constexpr int kProbeAckMs = 10;
constexpr std::int32_t kScanBaud = 128000;

// Reads never wait while probing, so a silent port costs only the acknowledge waits.
constexpr quorvel::SerialTimeouts kScanTimeouts{quorvel::SerialTimeouts::kForever, 0, 0, 0, 0};

}  // namespace

ListenerThread::~ListenerThread() {
    // Destroying a std::thread that is still joinable ends the program, so a finished thread must
    // be joined too. The join blocks until the listener loop has seen m_bListen at 0.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

CInstrumentLink::CInstrumentLink(const LinkSettings& settings)
    : m_nNetPort(settings.netPort),
      m_strRemoteAddr(settings.remoteAddr),
      m_strRemoteName(settings.remoteName),
      m_strDnsAddress(settings.dnsAddress),
      m_bInternet(settings.internet),
      m_bRemoteIsName(settings.remoteIsName),
      m_bWifiEnabled(settings.wifiEnabled) {
    g_bPortOpen = false;
}

CInstrumentLink::~CInstrumentLink() {
    ClosePort();
    // The thread works on this link's slots, which as later members would be destroyed before
    // m_pListenerThread; resetting it here joins the thread while they still exist.
    m_pListenerThread.reset();
}

int CInstrumentLink::OpenPort(int nPort) {
    if (nPort != 0) {
        // PortNumberOf gives -1 for names that are no COM port, so a negative number must not
        // reach the registry.
        const std::string device = nPort > 0 ? quorvel::DeviceForPort(nPort) : std::string();
        quorvel::OpenFailure failure = quorvel::OpenFailure::kNotFound;
        std::unique_ptr<quorvel::SerialLine> port;
        if (!device.empty()) {
            port = quorvel::OpenSerialLine(device, &failure);
        }
        if (port == nullptr) {
            // With the flag set, two failures on port 3 show one box, yet both return 1000.
            if (m_bTellPortOnce) {
                if (std::find(m_portsTold.begin(), m_portsTold.end(), nPort) != m_portsTold.end()) {
                    return kPortUnavailable;
                }
                m_portsTold.push_back(nPort);
            }
            // On Linux the usual cause is a missing group membership or another program: say so.
            std::string text = res::LoadString(res::IDS_PORT_UNAVAILABLE);
            if (!device.empty()) {
                if (const std::string hint = quorvel::PortAccessHint(failure, device);
                    !hint.empty()) {
                    text += "\n" + hint;
                }
            }
            quorvel::Ui().MessageBox(text, quorvel::kAppCaption, quorvel::MB_OK);
            return kPortUnavailable;
        }
        serial_exchange::SetInstrumentLine(*port);
        port->Purge();
        port->ClearErrorBits();
        // ClosePort clears g_bPortOpen, so it must run before the flag is set again below.
        ClosePort();
        m_hPort = std::move(port);
        g_bPortOpen = true;
        return nPort;
    }

    for (int k = 1; k <= kLastScannedPort; ++k) {
        const std::string device = quorvel::DeviceForPort(k);
        if (device.empty()) {
            continue;
        }
        quorvel::OpenFailure failure = quorvel::OpenFailure::kNone;
        std::unique_ptr<quorvel::SerialLine> port = quorvel::OpenSerialLine(device, &failure);
        if (port == nullptr) {
            continue;
        }
        port->SetLine(kScanBaud);
        port->SetTimeouts(kScanTimeouts);
        port->Purge();
        if (port->ClearErrorBits() != 0) {
            continue;
        }
        for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
            port->TransmitChar(static_cast<char>(cmd::kProbe));
            // WaitAck listens on the port passed in only while m_bNetwork is 0. A silent port
            // costs about 3 x 10 ms before the scan moves on.
            if (WaitAck(port.get(), kProbeAckMs) == 1) {
                ClosePort();
                m_hPort = std::move(port);
                g_bPortOpen = true;
                return k;
            }
        }
    }
    return 0;
}

int CInstrumentLink::ClosePort() {
    // With no port open this changes nothing, so repeated calls are harmless.
    if (m_hPort) {
        m_hPort->Purge();
        m_hPort->ClearErrorBits();
        m_hPort->Close();
        m_hPort.reset();
        g_bPortOpen = false;
    }
    return 1;
}
