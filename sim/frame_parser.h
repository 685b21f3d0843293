#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestiv {

// How the utility's own acknowledges travel: over the serial line ACK and NAK are followed by a
// carriage return, over TCP they come alone.
enum class Wire { kSerial, kTcp };

// One message from the utility, as the instrument sees it.
struct Frame {
    enum Kind {
        kProbe,      // the port scan's single "e"
        kAck,        // the utility accepted a reply frame
        kNak,        // the utility rejected a reply frame
        kKeepAlive,  // network probe, to be echoed
        kCommand,    // code byte, payload, CR
        kOverflow,   // bytes that never reached a CR within the length bound; dropped
    };
    Kind kind = kCommand;
    std::uint8_t code = 0;
    std::string payload;  // bytes between the code and the CR
};

// Cuts the byte stream from the utility into frames. A command ends at the first CR after its code
// byte, so a code of 0x0D (Total Scaling) starts a frame rather than ending one. The remote
// address command 0xC3 may carry four raw address bytes, any of which may be 0x0D or 0x00: a CR
// right after four payload bytes always ends it; a CR earlier ends it only when no further byte
// follows within the settle time (the utility writes a whole frame at once, so the bytes of a
// raw address arrive together), because then it was a short host name.
class FrameParser {
public:
    static constexpr std::size_t kMaxPayload = 96;
    static constexpr int kSettleMs = 30;
    static constexpr std::size_t kRawAddressLength = 4;

    explicit FrameParser(Wire wire) : m_wire(wire) {}

    void Feed(std::string_view bytes) { m_buffer.append(bytes); }

    enum class Status {
        kFrame,     // *frame holds the next frame
        kNeedMore,  // wait for more bytes
        kSettle,    // a frame may be complete: call again with settled = true if nothing more
                    // arrives within kSettleMs
    };
    Status Next(Frame* frame, bool settled = false);

    bool Empty() const { return m_buffer.empty(); }

private:
    Wire m_wire;
    std::string m_buffer;
    bool m_skipCr = false;  // a serial ACK or NAK was seen; its CR may still come
};

}  // namespace kestiv
