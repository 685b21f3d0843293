// kestiv-sim: simulated Kestiv-USB instruments (see --help).
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim_clock.h"
#include "simulator.h"
#include "wifi_side.h"

namespace {

using kestiv::Simulator;

// Keeps the ready line and the replies to stdin commands whole, as they are printed by different
// threads.
std::mutex g_stdoutMutex;

// The signal is blocked in the threads, so it stays pending until the sigwait in main takes it. A
// quit command thus shuts down along the same path as a SIGTERM from outside.
void RequestQuit() {
    kill(getpid(), SIGTERM);
}

struct Options {
    std::string portDir;
    std::string control;
    std::vector<std::string> usb;    // PORT:SERIAL
    std::vector<std::string> wifi;   // SERIAL[@TARGET]
    std::vector<std::string> crowd;  // N:PREFIX[@TARGET]
    std::string tell;                // a running simulator's control socket
    std::string command;             // what to tell it
    bool multicast = false;
    unsigned seed = 1;
};

// Exit status 2 marks a bad command line or failed setup, apart from the 1 that Tell returns.
// std::exit does not unwind main, so the destructors of its local objects do not run.
[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "kestiv-sim: %s\nTry kestiv-sim --help.\n", problem.c_str());
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options o;
    // The environment is read first so that --port-dir can override it.
    if (const char* dir = std::getenv("QUORVEL_PORT_DIR")) {
        o.portDir = dir;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by moving the loop's own index, so each call takes one more
        // argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Simulator::Help(), stdout);
            std::exit(0);
        } else if (arg == "--port-dir") {
            o.portDir = value();
        } else if (arg == "--control") {
            o.control = value();
        } else if (arg == "--usb") {
            o.usb.push_back(value());
        } else if (arg == "--wifi") {
            o.wifi.push_back(value());
        } else if (arg == "--crowd") {
            o.crowd.push_back(value());
        } else if (arg == "--multicast") {
            o.multicast = true;
        } else if (arg == "--tell") {
            o.tell = value();
            // Takes all remaining arguments as the command, joined with single blanks, so options
            // for this program must come before --tell.
            for (++i; i < argc; ++i) {
                o.command += (o.command.empty() ? "" : " ") + std::string(argv[i]);
            }
            if (o.command.empty()) {
                Usage("--tell wants a control command after the socket");
            }
        } else if (arg == "--seed") {
            // Text that is not a number gives seed 0 rather than an error.
            o.seed = static_cast<unsigned>(std::strtoul(value().c_str(), nullptr, 10));
        } else {
            Usage("unknown option " + arg);
        }
    }
    return o;
}

// Runs on a thread of its own per connection and owns fd, which it closes on both ways out.
// Commands are answered in order, one reply line for each line received.
void ServeConnection(Simulator* sim, int fd) {
    std::string buffer;
    char chunk[512];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        // One read may bring several lines or only part of one; the unfinished rest stays in
        // buffer for the next read.
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::string reply = sim->Execute(line) + "\n";
            if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) {
                close(fd);
                return;
            }
            // Checked after the send, so the client that asked to quit has been sent its reply
            // before shutdown starts.
            if (sim->QuitRequested()) {
                RequestQuit();
            }
        }
    }
    close(fd);
}

sockaddr_un ControlAddress(const std::string& path) {
    sockaddr_un address{};
    // The path must leave room for its terminating NUL, hence >= rather than >.
    if (path.size() >= sizeof address.sun_path) {
        Usage("control socket path too long: " + path);
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);  // fits: checked above
    return address;
}

// One control command to a running simulator; its reply goes to stdout.
int Tell(const std::string& path, const std::string& command) {
    const sockaddr_un address = ControlAddress(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "kestiv-sim: no simulator listens on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return 1;
    }
    const std::string line = command + "\n";
    std::string reply;
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char chunk[512];
        // A reply is one line, so reading stops at the first newline, or earlier if the simulator
        // closes the connection.
        while (reply.find('\n') == std::string::npos) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            reply.append(chunk, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    std::fputs(reply.c_str(), stdout);
    // Searching from position 0 makes this a prefix test. An empty reply, as after a failed send,
    // also gives exit status 1.
    return reply.rfind("ok", 0) == 0 ? 0 : 1;
}

int OpenControlSocket(const std::string& path) {
    const sockaddr_un address = ControlAddress(path);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path counts as no socket and is
    // left alone. An existing socket file has to go because bind refuses a path that exists.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            Usage(path + " exists and is no socket");
        }
        unlink(path.c_str());  // left by an earlier run
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mask applies to the whole process, so it is put back right after bind has created the
    // socket file.
    const mode_t old = umask(0077);  // only this user may drive the instruments
    const bool bound =
        fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || listen(fd, 8) != 0) {
        Usage("cannot listen on " + path + ": " + std::strerror(errno));
    }
    return fd;
}

// Adds an instrument given on the command line (flag and option name it); one the simulator
// refuses ends the program.
void AddInstrument(Simulator& sim, const char* flag, const std::string& option,
                   const std::string& line) {
    const std::string reply = sim.Execute(line);
    if (reply.rfind("ok", 0) != 0) {
        // Usage exits without running the destructor of sim, so instruments added earlier are
        // removed here by hand.
        sim.RemoveAll();
        Usage(std::string(flag) + " " + option + ": " + reply);
    }
}

}  // namespace

// Blocks the signals, builds the simulator, adds the instruments from the command line, opens the
// control inputs, prints the ready line and then sleeps until a signal arrives. With --tell it is
// only a client and does none of this.
int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    if (!options.tell.empty()) {
        return Tell(options.tell, options.command);
    }
    signal(SIGPIPE, SIG_IGN);
    // Every thread inherits the blocked set; main takes the signals with sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Must come before the first thread is started; a thread with these signals unblocked could be
    // killed by one, and the process with it, before main cleans up.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!options.portDir.empty() && mkdir(options.portDir.c_str(), 0755) != 0 && errno != EEXIST) {
        Usage("cannot make port directory " + options.portDir);
    }
    // The context holds plain pointers to hubs and events, so both are declared before it and
    // before the simulator that uses them.
    kestiv::BeaconHubs hubs(options.multicast);
    kestiv::EventBoard events;
    kestiv::SimContext context{options.portDir, options.multicast, &hubs, &events, kestiv::NowUs()};
    Simulator sim(context, options.seed);

    for (const std::string& option : options.usb) {
        const std::size_t colon = option.find(':');
        if (colon == std::string::npos) {
            Usage("--usb wants PORT:SERIAL, not " + option);
        }
        // "add usb PORT SERIAL": the option with a blank for its colon.
        std::string line = "add usb " + option;
        // Finds the colon by its distance from the end of the prefix. For "ttyS0:1234" the line
        // has 18 characters and the option 10, with its colon at 5, so index 13 is blanked.
        line[line.size() - option.size() + colon] = ' ';
        AddInstrument(sim, "--usb", option, line);
    }
    for (const std::string& option : options.wifi) {
        const std::size_t at = option.find('@');
        // "add wifi SERIAL[ TARGET]": the option with a blank for its '@'.
        std::string line = "add wifi " + option;
        if (at != std::string::npos) {
            line[line.size() - option.size() + at] = ' ';
        }
        AddInstrument(sim, "--wifi", option, line);
    }
    for (const std::string& option : options.crowd) {
        // "crowd N PREFIX[ TARGET]": the option with blanks for its ':' and '@'.
        const std::size_t colon = option.find(':');
        if (colon == std::string::npos) {
            Usage("--crowd wants N:PREFIX[@BASE|@ADDRESS:PORT], not " + option);
        }
        std::string rest = option.substr(colon + 1);
        // The '@' is sought only after the colon: "3:AB@5000" becomes "crowd 3 AB 5000", and
        // without a target nothing is replaced.
        if (const std::size_t at = rest.find('@'); at != std::string::npos) {
            rest[at] = ' ';
        }
        AddInstrument(sim, "--crowd", option, "crowd " + option.substr(0, colon) + " " + rest);
    }

    int control = -1;
    if (!options.control.empty()) {
        control = OpenControlSocket(options.control);
        // The detached threads refer to sim on main's stack. That holds because main does not
        // return once they run; it ends the process with _exit.
        std::thread([&sim, control] {
            for (;;) {
                const int fd = accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::thread(ServeConnection, &sim, fd).detach();
                } else if (errno != EINTR && errno != ECONNABORTED) {
                    return;
                }
            }
        }).detach();
    }
    // End of input ends only this thread, so the simulator keeps running with stdin closed.
    std::thread([&sim] {
        for (std::string line; std::getline(std::cin, line);) {
            const std::string reply = sim.Execute(line);
            {
                std::lock_guard<std::mutex> lock(g_stdoutMutex);
                std::printf("%s\n", reply.c_str());
                std::fflush(stdout);
            }
            if (sim.QuitRequested()) {
                RequestQuit();
            }
        }
    }).detach();

    {
        std::lock_guard<std::mutex> lock(g_stdoutMutex);
        // Printed once the instruments are added and the control socket listens, so a script that
        // waits for this line can connect straight away. The flush matters when stdout is a pipe,
        // which is buffered.
        std::printf("ready pid=%d control=%s port-dir=%s\n", static_cast<int>(getpid()),
                    options.control.empty() ? "-" : options.control.c_str(),
                    options.portDir.empty() ? "-" : options.portDir.c_str());
        std::fflush(stdout);
    }
    int received = 0;
    sigwait(&signals, &received);

    // Port entries go before anything else, so the utility never sees a dead one.
    sim.RemoveAll();
    if (control >= 0) {
        unlink(options.control.c_str());
    }
    // _exit does not flush stdio buffers, so this has to be done first.
    std::fflush(stdout);
    // Threads still blocked in reads of stdin or the control socket need no goodbye.
    _exit(0);
}
