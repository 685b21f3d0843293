// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct InstrumentEntry;

namespace live {

// How an instrument of the list is reached, for the Live view and the recordings: "USB COM5",
// or "Wi-Fi" with the peer's address ("Wi-Fi 192.168.1.20").
QString LinkName(const InstrumentEntry& entry);

}  // namespace live
