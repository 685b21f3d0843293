// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quorvel {

// A terminal's settings as the kernel keeps them, read once and then only written, and only when
// they change: raw mode, and any baud rate the driver can make (not only the standard ones), each
// with one call.
class TerminalSettings {
public:
    // Reads the settings of fd; false when it is no terminal.
    bool Read(int fd);
    // Raw: no echo, no line editing, no character translation, reads return what is there;
    // receiver on, modem lines ignored.
    bool MakeRaw(int fd);
    // baud, 8 data bits, no parity, one stop bit.
    bool SetLine(int fd, std::int32_t baud);
    // Whether the last MakeRaw or SetLine had to change the terminal's settings.
    bool Changed() const;

private:
    bool Write(int fd);

    // The kernel's termios2, whose header cannot meet the C library's <termios.h>.
    alignas(8) unsigned char m_settings[64] = {};
    // What the terminal holds: read, or last written.
    alignas(8) unsigned char m_applied[64] = {};
    bool m_bChanged = false;
};

}  // namespace quorvel
