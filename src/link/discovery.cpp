#include "link/discovery.h"

#include <algorithm>
#include <string>
#include <utility>

#include "link/device_db.h"
#include "link/instrument_link.h"
#include "link/network_heard.h"
#include "link/serial_number_query.h"
#include "platform/port_registry.h"

std::vector<InstrumentEntry> g_instruments;

namespace {

constexpr int kUsbQueries = 3;

void (*g_betweenQuestions)() = nullptr;

// Printable single-byte text: a reply that carries control bytes is no serial number, and would
// only make a name record nobody can read.
bool WellFormedSerial(const std::string& serial) {
    return !serial.empty() && std::none_of(serial.begin(), serial.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// A port that cannot be opened is told once per discovery, not once per question.
class PortsToldOnce {
public:
    explicit PortsToldOnce(CInstrumentLink* link) : m_link(link) {
        if (m_link != nullptr) {
            m_link->m_bTellPortOnce = true;
            m_link->m_portsTold.clear();
        }
    }
    ~PortsToldOnce() {
        if (m_link != nullptr) {
            m_link->m_bTellPortOnce = false;
        }
    }
    PortsToldOnce(const PortsToldOnce&) = delete;
    PortsToldOnce& operator=(const PortsToldOnce&) = delete;

private:
    CInstrumentLink* m_link;
};

bool Ending() {
    return g_pInstrumentLink != nullptr && g_pInstrumentLink->m_bEnding;
}

// The USB entry a list had for this port, or null.
const InstrumentEntry* UsbEntryOf(const std::vector<InstrumentEntry>& before, int number) {
    const auto found = std::find_if(
        before.begin(), before.end(),
        [number](const InstrumentEntry& e) { return e.bNetwork == 0 && e.nPortOrSlot == number; });
    return found != before.end() ? &*found : nullptr;
}

void AddUsbInstruments(std::vector<InstrumentEntry>& list,
                       const std::vector<quorvel::PortEntry>& ports,
                       const std::vector<InstrumentEntry>& before, Rebuild what) {
    for (const quorvel::PortEntry& port : ports) {
        const int number = quorvel::PortNumberOf(port.portName);
        // Port 0 would make the link scan COM1 to COM9 instead of opening a port.
        if (number <= 0) {
            continue;
        }
        if (Ending()) {
            return;
        }
        const InstrumentEntry* known = UsbEntryOf(before, number);
        if (what == Rebuild::kNetwork) {
            if (known != nullptr) {
                list.push_back(*known);
            }
            continue;
        }
        // Each question is repeated on the line already: a port that answered before and is
        // silent now is asked once, not for seconds at every rebuild.
        const int queries = known != nullptr ? 1 : kUsbQueries;
        std::string serial;
        for (int i = 0; i < queries && serial.empty(); ++i) {
            QuerySerialNumber(number, serial, 0);
        }
        if (!WellFormedSerial(serial)) {
            if (known != nullptr) {
                list.push_back(*known);
            }
            continue;
        }
        const int index = FindOrAddDevice(serial);
        if (index >= 0) {
            list.push_back(InstrumentEntry{0, index, number});
        }
    }
}

void AddNetworkInstruments(std::vector<InstrumentEntry>& list, CInstrumentLink& link) {
    int appended = 0;
    for (int slot = 0; slot < kSlotCount && appended < link.m_nConnections.load(); ++slot) {
        if (link.m_slots[slot].bInUse.load() == 0) {
            continue;
        }
        KeepWindowAlive();  // between two questions, whatever the peers answer
        if (g_betweenQuestions != nullptr) {
            g_betweenQuestions();
        }
        if (link.m_bEnding) {
            return;
        }
        if (link.m_slots[slot].bInUse.load() == 0) {
            continue;
        }
        std::string serial;
        QuerySerialNumber(slot, serial, 1);
        if (link.m_bEnding) {
            return;  // no answer may have come only because the question was not asked
        }
        if (!WellFormedSerial(serial)) {
            // Marked for the next poll's rebuild, and closed here already.
            link.MarkFailed(slot);
            link.CloseSlot(slot);
            continue;
        }
        // Any peer can claim any serial number: its record is kept in the file only once the
        // instrument is made current or named (DeviceTable::Keep), so peers cannot fill the file.
        const int index = FindOrAddDevice(serial, false);
        if (index < 0) {
            continue;
        }
        list.push_back(InstrumentEntry{1, index, slot});
        ++appended;
        emit NetworkHeard::Get().serialHeard(slot, index, QString::fromLatin1(serial));
    }
}

}  // namespace

void SetBetweenQuestions(void (*hook)()) {
    g_betweenQuestions = hook;
}

int EnumerateInstruments(std::vector<InstrumentEntry>& list, Rebuild what) {
    const std::vector<InstrumentEntry> before = std::exchange(list, {});
    std::vector<quorvel::PortEntry> ports;
    if (!quorvel::EnumeratePorts(&ports)) {
        return 0;
    }
    {
        const quorvel::PortSnapshot listed(ports);
        const PortsToldOnce toldOnce(g_pInstrumentLink);
        AddUsbInstruments(list, ports, before, what);
    }
    if (g_pInstrumentLink != nullptr) {
        AddNetworkInstruments(list, *g_pInstrumentLink);
    }
    return 1;
}
