#pragma once

// The keep-alive probe over one network connection, for the window's listener and the service's
// connections alike: send KEEPALIVE, wait for its echo, and after the forgiven misses take the
// connection as gone. What waiting, sending and failing mean is the transport's business.

namespace cmd {

class KeepAliveLine {
public:
    virtual ~KeepAliveLine() = default;

    // Whether the connection can take a byte within timeoutMs.
    virtual bool WaitWritable(int timeoutMs) = 0;
    // Sends the probe byte; false when it could not go whole.
    virtual bool SendProbe() = 0;
    // Whether the probe came back within timeoutMs as the first byte received.
    virtual bool AwaitEcho(int timeoutMs) = 0;
    // A poll holds the connection: a miss now is no evidence against the instrument.
    virtual bool Held() const = 0;
    virtual void MarkFailed() = 0;
};

// One probe: 1 when echoed, 0 otherwise. `misses` counts unanswered probes in a row and is kept
// by the caller between probes; a miss under hold gives up without counting or failing.
int ProbeKeepAlive(KeepAliveLine& line, int& misses);

}  // namespace cmd
