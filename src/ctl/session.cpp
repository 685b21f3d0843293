// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/session.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <optional>

#include "config/journal.h"
#include "ctl/ctl.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/serial_number_query.h"
#include "link/settings_file.h"
#include "platform/port_registry.h"
#include "protocol/command_set.h"
#include "texts/string_table.h"

namespace ctl {

// Finds instruments on the USB ports, opens the link to one, and passes the core's messages to the
// command line. Start must come first, as the other steps work on the table and the link that it
// sets up and publishes through globals. Find settles on one instrument, Open opens its port and
// makes it current, and the destructor signs off, closes and clears the globals. Serial queries
// switch the message seam to collecting, so that repeated attempts do not repeat their messages.
// The seam and the journal's recorder are single objects for the whole process, made at first use.
config::Recorder& Recorder() {
    static config::Recorder recorder(config::Journal::Get());
    return recorder;
}

namespace {

// As discovery asks each port.
constexpr int kSerialQueries = 3;

// The field may fill its array and have no terminating zero, so strnlen stops at the first zero or
// at size. In an array of four, K V 1 and a zero give three characters, and K V 1 2 gives four.
std::string Field(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

bool SameIgnoringCase(const QString& a, const std::string& b) {
    return a.compare(FromCore(b), Qt::CaseInsensitive) == 0;
}

// The window shows the limits of Division Factor and Max. Period as errors; here the write goes
// on with the limit, so they are warnings.
bool IsLimitMessage(const std::string& text) {
    // The seam is handed finished text with no message number, so the two are recognised by
    // comparing whole strings. The same text with anything added would be shown as an error.
    return text == res::LoadString(res::IDS_DIVISION_FACTOR_LIMIT) ||
           text == res::LoadString(res::IDS_MAX_PERIOD_LIMIT);
}

}  // namespace

// Stands in for a dialog and returns at once. The 0xF0 bits of style choose the icon and the low
// four bits the buttons: an error icon goes to Error, everything else and the limit messages to
// Warning. Collected texts are not sorted this way, but the return value follows the buttons in
// either case. The lock covers the flag, the list and the printing.
int MessageSeam::MessageBox(const std::string& text, const std::string& /*caption*/,
                            unsigned style) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_collect) {
        // The search drops a repeated text and keeps the others in the order they arrived.
        if (std::find(m_collected.begin(), m_collected.end(), text) == m_collected.end()) {
            m_collected.push_back(text);
        }
    } else if ((style & 0xF0) == quorvel::MB_ICONERROR && !IsLimitMessage(text)) {
        Error(FromCore(text));
    } else {
        Warning(FromCore(text));
    }
    // Nobody is asked behind the operator's back: a question counts as declined.
    return (style & 0xF) == quorvel::MB_YESNO ? quorvel::IDNO : quorvel::IDOK;
}

// processEvents returns as soon as no event is pending, even if maxWaitMs has not passed, so a
// caller that wants to wait must loop. The sleep of 1 ms keeps such a loop from using a whole
// processor.
bool MessageSeam::PumpMessages(int maxWaitMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxWaitMs);
    if (maxWaitMs > 0) {
        QThread::msleep(1);
    }
    return false;
}

// Switching off does not clear the list; the texts stay until TakeCollected fetches them.
void MessageSeam::Collect(bool collect) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_collect = collect;
}

// Hands the texts over and leaves an empty list under one lock, so none is lost or given twice.
std::vector<std::string> MessageSeam::TakeCollected() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_collected, {});
}

MessageSeam& Seam() {
    static MessageSeam seam;
    return seam;
}

// A refused index gives an empty text, so callers may pass a record without checking it. The
// length comes from sizeof, which is right only while szName is an array.
std::string RecordName(const DeviceTable& table, int record) {
    if (!table.m_devices.IsValid(record)) {
        return {};
    }
    const DeviceRecord& r = table.m_devices[record];
    return Field(r.szName, sizeof r.szName);
}

std::string RecordSerial(const DeviceTable& table, int record) {
    if (!table.m_devices.IsValid(record)) {
        return {};
    }
    const DeviceRecord& r = table.m_devices[record];
    return Field(r.szSerial, sizeof r.szSerial);
}

Session::Session() = default;

// The order matters: the sign-off needs the open port, and the listener is stopped while the link
// still exists. If Start failed before making the link, just the globals are reset.
Session::~Session() {
    if (m_link != nullptr) {
        // m_opened says that this session opened the port, g_bPortOpen that it is still open;
        // without both there is nobody to sign off from.
        if (m_opened && g_bPortOpen) {
            // The sign-off's purge lets the last acknowledge out first, so it may follow at once.
            // As the window ends a USB instrument's session: the sign-off, sent once.
            m_link->SendCommand(cmd::SignOff(), 1);
        }
        m_link->ClosePort();
        if (m_listening) {
            StopListener(*m_link);
        }
    }
    // Cleared before the link and the table are destroyed, so that the globals never point to dead
    // objects.
    g_pInstrumentLink = nullptr;
    g_pDeviceTable = nullptr;
    g_nCurrentDevice = -1;
    m_link.reset();
}

// The settings are loaded before the link because it is constructed from them. Open and
// StartListener use m_link without a check, so they may follow only a kDone from here. A second
// session alive at the same time would take over the globals.
int Session::Start() {
    g_pDeviceTable = &m_names;
    if (!m_names.LoadDevicesDB()) {
        return kFileError;  // the table has said which file
    }
    const std::optional<LinkSettings> settings = LoadLinkSettingsTelling();
    if (!settings) {
        return kFileError;  // the loader has said which file
    }
    m_link = std::make_unique<CInstrumentLink>(*settings);
    g_pInstrumentLink = m_link.get();
    return kDone;
}

// Asks up to three times and stops at the first answer. *serial must be empty on entry, or no
// query is sent and the old text counts as the answer. Messages are added to *problems even when a
// later attempt succeeds, without repeating those from earlier ports; with a null pointer they are
// dropped.
bool Session::QuerySerial(int portNumber, std::string* serial, std::vector<std::string>* problems) {
    Seam().Collect(true);
    for (int i = 0; i < kSerialQueries && serial->empty(); ++i) {
        QuerySerialNumber(portNumber, *serial, 0);
    }
    Seam().Collect(false);
    for (std::string& text : Seam().TakeCollected()) {
        if (problems != nullptr &&
            std::find(problems->begin(), problems->end(), text) == problems->end()) {
            problems->push_back(std::move(text));
        }
    }
    return !serial->empty();
}

std::vector<UsbInstrument> Session::Discover(std::vector<std::string>* problems) {
    std::vector<UsbInstrument> found;
    std::vector<quorvel::PortEntry> ports;
    if (!quorvel::EnumeratePorts(&ports)) {
        // Stored as Latin-1 like the core's own messages, since Find later passes all of them
        // through FromCore.
        problems->push_back(
            Text::tr("The list of USB serial ports is not available.").toLatin1().toStdString());
        return found;
    }
    for (const quorvel::PortEntry& port : ports) {
        const int number = quorvel::PortNumberOf(port.portName);
        if (number <= 0) {
            continue;  // no instrument port
        }
        UsbInstrument instrument;
        instrument.port = FromCore(port.portName);
        instrument.portNumber = number;
        if (!QuerySerial(number, &instrument.serial, problems)) {
            continue;
        }
        // An instrument that the table does not know yet is entered in it, so discovery can change
        // the table.
        instrument.record = FindOrAddDevice(instrument.serial);
        found.push_back(std::move(instrument));
    }
    return found;
}

// The text is compared with the port names first; when none matches, every instrument port is
// queried. *instrumentFound is written on success only.
int Session::Find(const QString& text, UsbInstrument* instrumentFound) {
    std::vector<std::string> problems;
    const auto tellProblems = [&problems] {
        for (const std::string& problem : problems) {
            Error(FromCore(problem));
        }
    };

    std::optional<UsbInstrument> chosen;
    std::vector<quorvel::PortEntry> ports;
    quorvel::EnumeratePorts(&ports);
    const auto byPort = std::find_if(ports.begin(), ports.end(), [&](const auto& port) {
        return SameIgnoringCase(text, port.portName);
    });
    if (byPort != ports.end()) {
        // A port name: only that port is asked.
        const int number = quorvel::PortNumberOf(byPort->portName);
        if (number <= 0) {
            Error(Text::tr("%1 is not an instrument port (only COM and a number are).").arg(text));
            return kNoInstrument;
        }
        UsbInstrument instrument;
        instrument.port = FromCore(byPort->portName);
        instrument.portNumber = number;
        if (!QuerySerial(number, &instrument.serial, &problems)) {
            tellProblems();
            // Messages from the query already explain the failure; the general text is for a port
            // that stayed silent.
            if (problems.empty()) {
                Error(Text::tr("The instrument on %1 did not answer.").arg(instrument.port));
            }
            return kNoAnswer;
        }
        instrument.record = FindOrAddDevice(instrument.serial);
        chosen = instrument;
    } else {
        const std::vector<UsbInstrument> found = Discover(&problems);
        // A serial number first: a name may look like another instrument's serial number.
        for (const UsbInstrument& i : found) {
            // Serial numbers must match exactly, names in any letter case. The test of chosen
            // makes the first match in port order win and keeps a name from replacing a serial
            // match.
            if (!chosen && text == FromCore(i.serial)) {
                chosen = i;
            }
        }
        for (const UsbInstrument& i : found) {
            if (!chosen && SameIgnoringCase(text, RecordName(m_names, i.record))) {
                chosen = i;
            }
        }
        if (!chosen) {
            // An instrument the name table knows may be behind a port that could not be asked.
            bool known = false;
            for (int r = 0; r < m_names.m_nDeviceCount; ++r) {
                known = known || text == FromCore(RecordSerial(m_names, r)) ||
                        SameIgnoringCase(text, RecordName(m_names, r));
            }
            Error(Text::tr("No instrument %1 is attached.").arg(text));
            tellProblems();
            // kNoAnswer needs both: the table knows the text, and some port reported a problem. A
            // known instrument with no such problem counts as not attached.
            return known && !problems.empty() ? kNoAnswer : kNoInstrument;
        }
    }

    *instrumentFound = *chosen;
    return kDone;
}

int Session::StartAndOpen(const QString& instrument) {
    const int status = Start();
    return status != kDone ? status : Open(instrument);
}

// The link is set to USB before the port is opened. m_opened is set only after success, so the
// destructor sends no sign-off to a port that this call failed to open.
int Session::Open(const QString& text) {
    UsbInstrument chosen;
    if (const int status = Find(text, &chosen); status != kDone) {
        return status;
    }
    m_link->m_bNetwork = 0;
    if (m_link->OpenPort(chosen.portNumber) != chosen.portNumber || !g_bPortOpen) {
        return kNoAnswer;  // OpenPort has said why
    }
    m_opened = true;
    m_current = chosen;
    g_nCurrentDevice = chosen.record;
    return kDone;
}

// Both texts come from the table, serial number first, and are empty if the record is not valid.
config::Identity Session::Identity() const {
    return {RecordSerial(m_names, m_current.record), RecordName(m_names, m_current.record)};
}

// A name equal to the serial number is not shown twice: the result is then "KV-10231 (COM3)".
QString Session::Describe() const {
    const QString name = FromCore(RecordName(m_names, m_current.record));
    const QString serial = FromCore(m_current.serial);
    return name == serial ? QStringLiteral("%1 (%2)").arg(serial, m_current.port)
                          : QStringLiteral("%1 (%2, %3)").arg(name, serial, m_current.port);
}

// m_listening is what makes the destructor stop the listener again.
bool Session::StartListener() {
    if (m_link->m_bWifiEnabled == 0) {
        return false;
    }
    m_link->StartListener();
    m_listening = true;
    return true;
}

}  // namespace ctl
