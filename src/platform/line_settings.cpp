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
    return true;
}

bool TerminalSettings::Write(int fd) {
    termios2 t = Load(m_settings);
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

bool TerminalSettings::MakeRaw(int fd) {
    termios2 t = Load(m_settings);
    // As cfmakeraw does.
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    std::memcpy(m_settings, &t, sizeof t);
    return Write(fd);
}

bool TerminalSettings::SetLine(int fd, std::int32_t baud) {
    termios2 t = Load(m_settings);
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT) | CSIZE | PARENB | CSTOPB);
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CS8 | CLOCAL | CREAD;
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    std::memcpy(m_settings, &t, sizeof t);
    return Write(fd);
}

}  // namespace quorvel
