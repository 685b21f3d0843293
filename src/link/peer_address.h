// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// The address of the instrument connected in network slot nSlot of the link, as the operator
// reads it ("192.168.1.20"); empty when the slot holds no connection or no link exists.
std::string SlotPeerAddress(int nSlot);
