#include "link/discovery.h"

#include <string>

#include "connection/device_db.h"
#include "connection/serial_number_query.h"
#include "link/instrument_link.h"
#include "platform/port_registry.h"

std::vector<InstrumentEntry> g_instruments;

namespace {

constexpr int kUsbQueries = 3;

void AddUsbInstruments(std::vector<InstrumentEntry>& list,
                       const std::vector<quorvel::PortEntry>& ports) {
    for (const quorvel::PortEntry& port : ports) {
        const int number = quorvel::PortNumberOf(port.portName);
        // Port 0 would make the link scan COM1 to COM9 instead of opening a port.
        if (number <= 0) {
            continue;
        }
        std::string serial;
        for (int i = 0; i < kUsbQueries && serial.empty(); ++i) {
            QuerySerialNumber(number, serial, 0);
        }
        if (serial.empty()) {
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
        std::string serial;
        QuerySerialNumber(slot, serial, 1);
        if (serial.empty()) {
            link.CloseSlot(slot);
            MarkSlotFailed(slot);
            continue;
        }
        const int index = FindOrAddDevice(serial);
        if (index < 0) {
            continue;
        }
        list.push_back(InstrumentEntry{1, index, slot});
        ++appended;
    }
}

}  // namespace

int EnumerateInstruments(std::vector<InstrumentEntry>& list) {
    list.clear();
    std::vector<quorvel::PortEntry> ports;
    if (!quorvel::EnumeratePorts(&ports)) {
        return 0;
    }
    {
        const quorvel::PortSnapshot listed(ports);
        AddUsbInstruments(list, ports);
    }
    if (g_pInstrumentLink != nullptr) {
        AddNetworkInstruments(list, *g_pInstrumentLink);
    }
    return 1;
}
