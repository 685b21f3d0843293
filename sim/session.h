#pragma once

#include <deque>
#include <string>

#include "channel.h"
#include "frame_parser.h"

namespace kestiv {

class Instrument;

// The device side of the protocol on one connection: answers every command of the utility as
// the instrument does, with the faults that are switched on.
class Session {
public:
    static constexpr int kAckTimeoutMs = 500;  // a reading frame waits this long for ACK or NAK

    Session(Instrument& instrument, Channel& channel, char side);

    // Runs until the peer goes or the side is told to stop.
    void Run();

private:
    enum class Next { kFrame, kTimeout, kClosed };
    Next NextFrame(Frame* frame, std::int64_t deadlineMs);

    void Handle(const Frame& frame);
    void HandleCommand(const Frame& frame);
    void ReadingsPoll();
    bool AwaitAck();

    // Counts a command that expects an answer; false when the nth fault skips it.
    bool CountAnswer();
    enum class Answer { kAck, kFrame, kEcho };
    void Send(std::string bytes, Answer kind);
    void Ack() { Send(std::string(1, '\xA6'), Answer::kAck); }

    Instrument& m_instrument;
    Channel& m_channel;
    char m_side;
    FrameParser m_parser;
    std::deque<Frame> m_pending;  // frames read while waiting for an ACK, handled next
    bool m_closed = false;
};

}  // namespace kestiv
