#include "protocol/keep_alive.h"

#include "protocol/protocol.h"

namespace cmd {

int ProbeKeepAlive(KeepAliveLine& line, int& misses) {
    bool writable = line.WaitWritable(kKeepAliveWaitMs);
    while (writable) {
        // A peer that has stopped reading until its buffer is full is as good as gone.
        if (!line.SendProbe()) {
            line.MarkFailed();
            return 0;
        }
        if (line.AwaitEcho(kKeepAliveWaitMs)) {
            misses = 0;
            return 1;
        }
        if (line.Held()) {
            return 0;
        }
        if (++misses > kKeepAliveMissesForgiven) {
            misses = 0;
            line.MarkFailed();
            return 0;
        }
        writable = line.WaitWritable(kKeepAliveWaitMs);
    }
    if (!line.Held()) {
        line.MarkFailed();
    }
    return 0;
}

}  // namespace cmd
