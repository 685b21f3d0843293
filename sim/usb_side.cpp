#include "usb_side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "instrument.h"
#include "session.h"

namespace kestiv {
namespace {

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(fd, TCSANOW, &t);
    }
}

// An entry left behind by a simulator that died: a link to a pseudo-terminal that is gone.
bool IsStaleEntry(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return false;
    }
    char target[256] = {};
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    struct stat device {};
    return n > 0 && std::strncmp(target, "/dev/pts/", 9) == 0 && stat(path.c_str(), &device) != 0;
}

}  // namespace

UsbSide::UsbSide(Instrument& instrument, std::string portDir, std::string portName)
    : m_instrument(instrument), m_entry(std::move(portDir) + "/" + std::move(portName)) {}

UsbSide::~UsbSide() {
    Unplug();
}

std::string UsbSide::Plug() {
    if (Plugged()) {
        return "already plugged in";
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return Errno("posix_openpt");
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        std::string error = Errno("pseudo-terminal");
        close(master);
        return error;
    }
    // Raw before anyone can send a byte: a new pty starts in canonical mode with echo.
    const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::string error = Errno(name);
        close(master);
        return error;
    }
    MakeRaw(slave);
    MakeRaw(master);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    if (IsStaleEntry(m_entry)) {
        unlink(m_entry.c_str());
    }
    if (symlink(name, m_entry.c_str()) != 0) {
        std::string error = Errno(m_entry.c_str());
        close(slave);
        close(master);
        return error;
    }
    m_master = master;
    m_slave = slave;
    m_device = name;
    m_stop = false;
    m_channel = std::make_unique<Channel>(Wire::kSerial, m_master, m_waker, m_stop);
    m_thread = std::thread([this] { Run(); });
    return {};
}

void UsbSide::Unplug() {
    if (!Plugged()) {
        return;
    }
    // The entry goes first: a pty closed under a live entry leaves a dangling link and no event.
    unlink(m_entry.c_str());
    m_stop = true;
    m_waker.Raise();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_channel.reset();
    m_waker.Drain();
    close(m_master);
    close(m_slave);
    m_master = m_slave = -1;
    m_device.clear();
}

void UsbSide::Run() {
    // A session ends only when told to stop: the utility closing its side is no hang-up here.
    while (!m_stop) {
        Session session(m_instrument, *m_channel, 'u');
        session.Run();
        m_channel->Sleep(50);  // never spin on a line that keeps failing
    }
}

}  // namespace kestiv
