#pragma once

#include <vector>

// One instrument the operator can choose: a USB instrument on a COM port, or a network
// instrument in a connection slot, with the index of its name record.
struct InstrumentEntry {
    int bNetwork;     // 1: reached over a network connection; 0: USB
    int nNameIndex;   // its record in the name table (g_pDeviceTable)
    int nPortOrSlot;  // COM port number, or connection slot 0-31

    bool operator==(const InstrumentEntry&) const = default;
};
static_assert(sizeof(InstrumentEntry) == 12, "three 32-bit integers");

// The instrument list, rebuilt whole by every discovery; a position from an earlier discovery
// means nothing afterwards.
extern std::vector<InstrumentEntry> g_instruments;

// Called between two questions to network peers while a list is built: asking silent peers
// holds the readings polls back, and whoever shows readings can say so meanwhile.
void SetBetweenQuestions(void (*hook)());

// What a rebuild asks again.
enum class Rebuild {
    kEverything,  // every USB port and every network connection
    // A network instrument came or went: only the network connections are asked; the USB
    // instruments listed before stay listed as they were while their ports are there, so a
    // silent USB instrument is not asked again at every network change.
    kNetwork,
};

// Rebuilds `list` (always g_instruments): first the USB ports in the order the system lists them,
// each asked for its serial number (up to three times) and listed when it answers, then the
// network connections in slot order. A port listed before that now keeps silent is asked once and
// stays listed under the serial number it had: its instrument is still plugged in, and a silent
// current instrument stays current. A network instrument that does not answer has its slot
// closed and marked failed, and is not listed. Each serial number finds or gets its name record.
// Returns 0 when the system's device list is not available (the list is then empty), 1 otherwise.
//
// A port's "PortName" comes from the port registry (quorvel::EnumeratePorts): there is no device
// registry to read it from here. Only "COM" followed by digits names an instrument port.
int EnumerateInstruments(std::vector<InstrumentEntry>& list, Rebuild what = Rebuild::kEverything);
