/*
 * Plays the device end of the protocol on one channel. Run takes frames from NextFrame one at a
 * time and passes them to Handle, which acknowledges, echoes or goes on to HandleCommand. A
 * readings poll turns the flow round: ReadingsPoll sends a frame, then AwaitAck itself reads from
 * NextFrame until the peer answers. Replies leave through Send, where the switched-on faults drop,
 * alter or delay them. Settings, readings and faults belong to the shared instrument and are
 * touched under its mutex, which is released before anything is sent or waited for.
 */
#include "session.h"

#include <algorithm>

#include "instrument.h"
#include "protocol/command_set.h"
#include "sim_clock.h"

namespace kestiv {
namespace {

// Also cuts a serial number written by the peer, so a stored one fits a later TCP reply.
constexpr std::size_t kSerialMaxLength = 29;  // what one network receive can carry
// Running out of this wait ends nothing: Run simply starts the next one.
constexpr std::int64_t kIdleWaitMs = 60000;

}  // namespace

Session::Session(Instrument& instrument, Channel& channel, char side)
    : m_instrument(instrument), m_channel(channel), m_side(side), m_parser(channel.wire()) {}

void Session::Run() {
    while (!m_closed) {
        Frame frame;
        const Next next = NextFrame(&frame, NowMs() + kIdleWaitMs);
        if (next == Next::kClosed) {
            return;
        }
        if (next == Next::kFrame) {
            Handle(frame);
        }
    }
}

// Looks in three places in order: the frame left over by AwaitAck, what the parser can make of
// bytes it already holds, then the channel. Several frames that came in one receive are thus
// handed out one per call before more is read. The deadline is an absolute NowMs time, so bytes
// that trickle in do not extend it.
Session::Next Session::NextFrame(Frame* frame, std::int64_t deadlineMs) {
    if (!m_pending.empty()) {
        *frame = std::move(m_pending.front());
        m_pending.pop_front();
        return Next::kFrame;
    }
    for (;;) {
        const FrameParser::Status status = m_parser.Next(frame);
        if (status == FrameParser::Status::kFrame) {
            return Next::kFrame;
        }
        std::int64_t until = deadlineMs;
        // Worked out anew on each pass, so newly received bytes start the quiet time again.
        const std::int64_t settleAt = NowMs() + FrameParser::kSettleMs;
        if (status == FrameParser::Status::kSettle) {
            until = std::min(until, settleAt);
        }
        std::string bytes;
        switch (m_channel.Receive(&bytes, until)) {
            case Channel::Rx::kData:
                m_instrument.LogRx(m_side, bytes);
                m_parser.Feed(bytes);
                break;
            case Channel::Rx::kTimeout:
                // The quiet time has passed without new bytes, so the parser is asked again with
                // true to decide on what it holds. If the caller's deadline came before settleAt,
                // that question is not put.
                if (status == FrameParser::Status::kSettle && NowMs() >= settleAt &&
                    m_parser.Next(frame, true) == FrameParser::Status::kFrame) {
                    return Next::kFrame;
                }
                if (NowMs() >= deadlineMs) {
                    return Next::kTimeout;
                }
                break;
            case Channel::Rx::kClosed:
            // An interrupted wait ends the session just as a closed peer does.
            case Channel::Rx::kInterrupted:
                m_closed = true;
                return Next::kClosed;
        }
    }
}

bool Session::CountAnswer() {
    std::lock_guard<std::mutex> lock(m_instrument.mutex);
    // With nth at 3 the count goes 1, 2, 3 and the third command is answered, then the sixth. At 1
    // or below each one is. The count goes up in both cases, and setting the fault starts it from
    // 0.
    const int nth = m_instrument.state.faults.nth;
    ++m_instrument.state.answerCount;
    return nth <= 1 || m_instrument.state.answerCount % static_cast<unsigned>(nth) == 0;
}

void Session::Send(std::string bytes, Answer kind) {
    Faults faults;
    {
        // Faults are copied so that the delay and the channel write below run without the lock.
        std::lock_guard<std::mutex> lock(m_instrument.mutex);
        faults = m_instrument.state.faults;
    }
    // Withholding comes before altering: with both noAck and nak on, nothing is sent in place of
    // an ACK.
    if (faults.silence || faults.silentSide == m_side || (kind == Answer::kAck && faults.noAck)) {
        return;
    }
    if (kind == Answer::kAck && faults.nak) {
        bytes[0] = static_cast<char>(cmd::NAK);
    }
    if (kind == Answer::kFrame && faults.wrongCode >= 0) {
        bytes[0] = static_cast<char>(faults.wrongCode);
    }
    // Garbage goes in after the code byte was replaced, or wrongCode would overwrite the garbage
    // instead of the frame's first byte. Keep-alive echoes get none, though silence and delay hold
    // for them too.
    if (kind != Answer::kEcho) {
        bytes.insert(0, faults.garbage);
    }
    if (faults.delayMs > 0 && !m_channel.Sleep(faults.delayMs)) {
        return;
    }
    if (!m_channel.Send(bytes)) {
        m_closed = true;
    }
}

void Session::Handle(const Frame& frame) {
    switch (frame.kind) {
        case Frame::kProbe:
            if (CountAnswer()) {
                Ack();
            }
            return;
        // Not counted by CountAnswer, so keep-alives do not shift which command the nth fault lets
        // through.
        case Frame::kKeepAlive:
            Send(std::string(1, static_cast<char>(cmd::KEEPALIVE)), Answer::kEcho);
            return;
        case Frame::kAck:  // an acknowledge nobody waits for
        case Frame::kNak:
        case Frame::kOverflow:
            return;
        case Frame::kCommand:
            HandleCommand(frame);
            return;
    }
}

// Queries are dealt with first and return, so the refuse fault further down touches writes and
// orders alone. A command that is malformed or unknown gets no reply and is not counted for the
// nth fault.
void Session::HandleCommand(const Frame& frame) {
    const std::uint8_t code = frame.code;
    const std::string& payload = frame.payload;
    Instrument& in = m_instrument;

    // The whole poll counts as one answer, however many frames it sends.
    if (code == cmd::kReadingsPoll) {
        if (CountAnswer()) {
            ReadingsPoll();
        }
        return;
    }
    if (code == cmd::kSerialNumberQuery) {
        if (!CountAnswer()) {
            return;
        }
        std::string serial;
        {
            std::lock_guard<std::mutex> lock(in.mutex);
            serial = in.state.serial;
        }
        // Over TCP the frame is as long as the serial number: one receive, no padding needed.
        const int length = m_channel.wire() == Wire::kSerial
                               ? cmd::kSerialFrameLength
                               : 1 + static_cast<int>(std::min(serial.size(), kSerialMaxLength));
        // Over TCP a serial number of 6 characters makes a frame of 7 bytes, code byte included;
        // one of 40 is cut to 29 and makes 30.
        Send(cmd::EncodeSerialNumber(serial, length), Answer::kFrame);
        return;
    }
    if (code == cmd::kModeQuery) {
        if (!CountAnswer()) {
            return;
        }
        cmd::ModeSetting mode;
        {
            std::lock_guard<std::mutex> lock(in.mutex);
            mode = {in.state.mode.output, in.state.mode.input, in.state.mode.sensitivity};
        }
        Send(cmd::EncodeMode(mode), Answer::kFrame);
        return;
    }
    if (code == cmd::kFactorQuery) {
        if (payload.size() != 1 || payload[0] < '0' || payload[0] > '9' || !CountAnswer()) {
            return;  // no such factor: an instrument has nothing to say
        }
        const int index = payload[0] - '0';
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(in.mutex);
            // The fault changes just the echoed index, wrapping 9 to 0; the text is still that of
            // the factor asked for.
            const int echoed = in.state.faults.wrongIndex ? (index + 1) % kFactorCount : index;
            reply = cmd::EncodeFactor(echoed, FactorText(in.state.factors, index));
        }
        Send(reply, Answer::kFrame);
        return;
    }

    // Everything else is a write or an order, acknowledged once carried out.
    {
        // Tested before CountAnswer, so a refused write leaves the count for the nth fault alone.
        std::lock_guard<std::mutex> lock(in.mutex);
        if (static_cast<int>(code) == in.state.faults.refuseCode) {
            return;  // refused: nothing changes and no acknowledge comes
        }
    }
    if (code == cmd::kModeWrite) {
        if (payload.size() < 3) {
            return;
        }
        // The low four bits turn the digit '3' (0x33) into 3. They can give up to 15, hence the
        // range test below.
        const int output = payload[0] & 0x0F;
        const int input = payload[1] & 0x0F;
        const int sensitivity = cmd::ParseInteger(std::string_view(payload).substr(2));
        if (output > 5 || input > 2 || sensitivity < 0 || sensitivity > 63) {
            return;  // not a mode this instrument has: left unacknowledged
        }
        if (!CountAnswer()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(in.mutex);
            in.state.mode = Mode{output, input, sensitivity};
        }
        Ack();
        return;
    }
    const cmd::FactorInfo* written = cmd::FactorByWriteCode(code);
    const int factor = written ? written->queryIndex : -1;
    // Relies on the Wi-Fi codes being consecutive from kWifiSsid to kWifiFlags.
    const bool wifi = code >= cmd::kWifiSsid && code <= cmd::kWifiFlags;
    const bool known = factor >= 0 || wifi || code == cmd::kStatisticsReset ||
                       code == cmd::kSerialNumberWrite || code == cmd::kSignOff;
    if (!known || !CountAnswer()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(in.mutex);
        InstrumentState& st = in.state;
        if (factor >= 0) {
            st.factors[static_cast<std::size_t>(factor)] = cmd::ParseSingle(payload);
        } else if (code == cmd::kStatisticsReset) {
            in.readings.Reset(NowMs());
        } else if (code == cmd::kSerialNumberWrite) {
            st.serial = payload.substr(0, kSerialMaxLength);
        } else if (code == cmd::kSignOff) {
            ++st.signOffs;
        } else {
            // The code's distance from kWifiSsid picks the field, so this order must follow the
            // order of the codes; a new code in that range needs its entry here.
            std::string* fields[] = {&st.wifi.ssid,   &st.wifi.password,   &st.wifi.port,
                                     &st.wifi.remote, &st.wifi.dnsService, &st.wifi.dnsPassword,
                                     &st.wifi.flags};
            *fields[code - cmd::kWifiSsid] = payload;
        }
    }
    // The flags complete the Wi-Fi settings: they take effect before the acknowledge, so whoever
    // saw it finds the instrument configured.
    if (code == cmd::kWifiFlags) {
        in.ApplyWifiSettings();
    }
    Ack();
}

void Session::ReadingsPoll() {
    std::vector<std::pair<std::uint8_t, std::string>> frames;
    {
        // The frames are gathered under one lock and from one Sample, so the five values belong to
        // the same moment. Sending happens after the lock is gone, as each frame may wait
        // kAckTimeoutMs for its answer.
        std::lock_guard<std::mutex> lock(m_instrument.mutex);
        const InstrumentState& st = m_instrument.state;
        if (st.scriptedFrames) {
            frames = *st.scriptedFrames;
        } else {
            const ReadingTexts t =
                m_instrument.readings.Sample(NowMs(), st.factors, st.mode.output);
            frames = {{cmd::kRate, t.rate},
                      {cmd::kAnalogue, t.analogue},
                      {cmd::kMinimum, t.minimum},
                      {cmd::kMaximum, t.maximum},
                      {cmd::kTotal, t.total}};
        }
    }
    // The next frame goes out only after an ACK for the one before. A NAK, a timeout or another
    // command drops the rest; nothing is repeated.
    for (const auto& [code, text] : frames) {
        Send(cmd::EncodeReading(code, text), Answer::kFrame);
        if (m_closed || !AwaitAck()) {
            return;
        }
    }
}

bool Session::AwaitAck() {
    // Fixed once before the loop, so keep-alives answered meanwhile do not lengthen the wait.
    const std::int64_t deadline = NowMs() + kAckTimeoutMs;
    for (;;) {
        Frame frame;
        if (NextFrame(&frame, deadline) != Next::kFrame) {
            return false;
        }
        switch (frame.kind) {
            case Frame::kAck:
                return true;
            case Frame::kNak:
                return false;
            case Frame::kKeepAlive:
                Handle(frame);
                continue;
            default:
                // The utility moved on: this poll is over and the frame is its next command.
                m_pending.push_back(std::move(frame));
                return false;
        }
    }
}

}  // namespace kestiv
