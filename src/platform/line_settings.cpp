// SPDX-License-Identifier: GPL-3.0-or-later
// The kernel's own terminal structure (termios2) carries any rate and is set with one call; the
// C library's tcsetattr reads the settings back around every write.
#include "platform/line_settings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace quorvel {
namespace {

static_assert(sizeof(termios2) <= 64);

termios2 Load(const unsigned char* bytes) {
    termios2 t{};
    std::memcpy(&t, bytes, sizeof t);
    return t;
}

}  // namespace

bool TerminalSettings::Read(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        return false;
    }
    std::memcpy(m_settings, &t, sizeof t);
    std::memcpy(m_applied, &t, sizeof t);
    m_bChanged = false;
    return true;
}

bool TerminalSettings::Write(int fd) {
    // A port opened again mostly has the settings it was left with: nothing to tell the driver.
    m_bChanged = false;
    if (std::memcmp(m_settings, m_applied, sizeof(termios2)) == 0) {
        return true;
    }
    termios2 t = Load(m_settings);
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        return false;
    }
    std::memcpy(m_applied, &t, sizeof t);
    m_bChanged = true;
    return true;
}

bool TerminalSettings::MakeRaw(int fd) {
    termios2 t = Load(m_settings);
    // As cfmakeraw does, but for the minimum count and time: the port is read without blocking,
    // where they mean nothing, and leaving them as another program set them spares a write.
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    std::memcpy(m_settings, &t, sizeof t);
    return Write(fd);
}

bool TerminalSettings::SetLine(int fd, std::int32_t baud) {
    termios2 t = Load(m_settings);
    const auto rate = static_cast<speed_t>(baud);
    constexpr auto kFraming = static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    // A rate already set, in whichever of the kernel's two codes, is left as it is.
    const bool rateSet = t.c_ospeed == rate && t.c_ispeed == rate;
    if (!rateSet) {
        t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
        t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
        t.c_ispeed = rate;
        t.c_ospeed = rate;
    }
    t.c_cflag &= ~kFraming;
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    std::memcpy(m_settings, &t, sizeof t);
    return Write(fd);
}

bool TerminalSettings::Changed() const {
    return m_bChanged;
}

}  // namespace quorvel
