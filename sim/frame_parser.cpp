/*
 * Takes one frame per call off the front of the buffer that Feed fills. Single-byte messages are
 * recognised by their first byte; what is left is a command that runs to a CR. One Feed can bring
 * several frames, so Next has to be repeated until it returns something other than kFrame. The
 * fields of *frame are written before the end of a command is known, so they count only with
 * kFrame.
 */
#include "frame_parser.h"

#include "protocol/command_codes.h"

namespace kestiv {

FrameParser::Status FrameParser::Next(Frame* frame, bool settled) {
    for (;;) {
        if (m_buffer.empty()) {
            return Status::kNeedMore;
        }
        const auto first = static_cast<std::uint8_t>(m_buffer[0]);
        // The flag outlives the call because the CR may arrive later than its ACK or NAK; left in
        // the buffer, it would start a command with code 0x0D.
        if (m_skipCr) {
            m_skipCr = false;
            if (first == cmd::kCR) {
                m_buffer.erase(0, 1);
                continue;
            }
        }
        // Over TCP the serial-number query carries a trailing NUL; no command starts with one.
        if (first == 0x00) {
            m_buffer.erase(0, 1);
            continue;
        }
        frame->payload.clear();
        frame->code = first;
        switch (first) {
            case cmd::kProbe:
                frame->kind = Frame::kProbe;
                m_buffer.erase(0, 1);
                return Status::kFrame;
            case cmd::ACK:
            case cmd::NAK:
                frame->kind = first == cmd::ACK ? Frame::kAck : Frame::kNak;
                m_buffer.erase(0, 1);
                m_skipCr = m_wire == Wire::kSerial;
                return Status::kFrame;
            case cmd::KEEPALIVE:
                frame->kind = Frame::kKeepAlive;
                m_buffer.erase(0, 1);
                return Status::kFrame;
            default:
                break;
        }
        frame->kind = Frame::kCommand;
        const std::size_t cr = m_buffer.find(static_cast<char>(cmd::kCR), 1);
        std::size_t end = cr;  // index of the CR that ends the frame
        if (first == cmd::kWifiRemoteAddress) {
            const std::size_t rawCr = 1 + kRawAddressLength;
            if (m_buffer.size() > rawCr && static_cast<std::uint8_t>(m_buffer[rawCr]) == cmd::kCR) {
                end = rawCr;
            } else if (cr != std::string::npos && cr < rawCr && m_buffer.size() <= rawCr &&
                       !settled) {
                return Status::kSettle;
            }
        }
        if (end == std::string::npos) {
            if (m_buffer.size() > 1 + kMaxPayload) {
                frame->kind = Frame::kOverflow;
                frame->payload = m_buffer.substr(1);
                m_buffer.clear();
                return Status::kFrame;
            }
            return Status::kNeedMore;
        }
        frame->payload = m_buffer.substr(1, end - 1);
        m_buffer.erase(0, end + 1);
        return Status::kFrame;
    }
}

}  // namespace kestiv
