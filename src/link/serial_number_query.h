#pragma once

#include <string>

// Asks one instrument for its serial number: the one on COM port n (bNetwork 0), or the one in
// network connection slot n (bNetwork 1). Up to four attempts, 50 ms apart; over the network an
// attempt that cannot send or gets no answer in time ends the query at once. Leaves the serial
// number in `serial`, or empty text when no valid answer came; when the network send itself
// fails the slot is marked failed and `serial` is left as the caller passed it.
//
// Over the serial port the port is opened for the query and closed afterwards, so a port that
// was open before is closed. Window thread only.
void QuerySerialNumber(int nPortOrSlot, std::string& serial, int bNetwork);
