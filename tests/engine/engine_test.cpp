// SPDX-License-Identifier: GPL-3.0-or-later
// The service's per-connection exchanges: the same bytes as the window's link, over a scripted
// serial line in virtual time and over a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/connection.h"
#include "fake_serial_line.h"
#include "protocol/command_set.h"

namespace {

using fakeline::Answer;
using fakeline::FakePorts;

// Built byte by byte so that a zero is kept: Bytes({0x24, 0x0D, 0x00}) is three bytes long, where
// a string made from a plain literal would end before the zero.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

const std::string kPoll = Bytes({0x27, 0x0D});
// On the serial line an answer is two bytes, the code and 0x0D. The socket tests expect the code
// alone, so kAck and kNak fit only the serial tests, while kPoll is the same on both.
const std::string kAck = Bytes({0xA6, 0x0D});
const std::string kNak = Bytes({0xAA, 0x0D});

// Answers the poll and each answer to a frame with the next of `frames` (nothing once they are
// used up).
fakeline::Script Frames(std::vector<std::string> frames) {
    // The position is shared by pointer: copies of the script then advance one counter, and the
    // lambda, whose captures are const, can still change it.
    auto next = std::make_shared<std::size_t>(0);
    return [frames, next](const std::string&, int) -> Answer {
        if (*next >= frames.size()) {
            return {};
        }
        return fakeline::Reply(frames[(*next)++]);
    };
}

// The order of the members matters: ports must exist before the device is added to it, and the
// connection opens a path inside the directory of ports. Destruction runs the other way, so the
// connection goes first.
struct SerialFixture {
    FakePorts ports;
    fakeline::FakeDevice& device = ports.Add("COM3");
    engine::SerialConnection connection{engine::OpenInstrumentLine(ports.Dir() + "/COM3"), "COM3"};
};

struct PollCase {
    const char* name;
    std::vector<std::string> frames;
    std::string written;
    bool answered;
    const char* rate;   // nullptr: none
    const char* total;  // nullptr: none
};

TEST(EngineSerialPoll, FramesAnswersAndResultAsTheReadingsPageHasThem) {
    const std::string five[] = {
        cmd::EncodeReading(cmd::kRate, "12.50"), cmd::EncodeReading(cmd::kAnalogue, "4.20"),
        cmd::EncodeReading(cmd::kMinimum, "1.00"), cmd::EncodeReading(cmd::kMaximum, "20.00"),
        cmd::EncodeReading(cmd::kTotal, "345")};
    const std::string ignored = cmd::EncodeReading(0x15, "x");
    // The expected bytes follow these rules: each accepted frame gets an ACK, Total ends the poll
    // even when it comes first, and a NAK goes out only if the poll breaks off after a frame was
    // accepted. Rate then silence therefore gives poll, ACK, NAK, but silence from the start gives
    // the bare poll. Code 0x15 is passed over without an answer, while 0x18 breaks the poll off.
    const PollCase cases[] = {
        {"five frames",
         {five[0], five[1], five[2], five[3], five[4]},
         kPoll + kAck + kAck + kAck + kAck + kAck,
         true,
         "12.50",
         "345"},
        {"total first ends the poll", {five[4], five[0]}, kPoll + kAck, true, nullptr, "345"},
        {"rate then silence", {five[0]}, kPoll + kAck + kNak, true, "12.50", nullptr},
        {"silence", {}, kPoll, false, nullptr, nullptr},
        // They come unanswered, so all five follow the poll at once.
        {"five ignored codes",
         {ignored + ignored + ignored + ignored + ignored},
         kPoll,
         false,
         nullptr,
         nullptr},
        {"a code above 0x17 after a frame",
         {five[0], cmd::EncodeReading(0x18, "9")},
         kPoll + kAck + kNak,
         true,
         "12.50",
         nullptr},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialFixture f;
        f.device.SetScript(Frames(c.frames));
        const engine::PollResult result = engine::PollConnectionReadings(f.connection);
        EXPECT_EQ(f.device.Received(), c.written);
        EXPECT_EQ(result.answered, c.answered);
        // A dash stands for "no reading" on both sides, so a missing value and an unexpected one
        // fail in the same comparison.
        EXPECT_EQ(result.rate.value_or("-"), c.rate != nullptr ? c.rate : "-");
        EXPECT_EQ(result.total.value_or("-"), c.total != nullptr ? c.total : "-");
        EXPECT_FALSE(f.connection.Failed());
    }
}

TEST(EngineSerialPoll, AnUnpluggedInstrumentFailsTheConnection) {
    SerialFixture f;
    // Unplugged only after the fixture has opened the line, so the failure has to be noticed
    // during the exchange and not while opening.
    f.device.Unplug();
    engine::PollConnectionReadings(f.connection);
    EXPECT_TRUE(f.connection.Failed());
}

TEST(EngineSerialNumber, SilentInstrumentIsAskedFourTimesFiftyMsApart) {
    SerialFixture f;
    const std::int64_t start = f.ports.Clock().ElapsedMs();
    EXPECT_EQ(engine::QuerySerialNumber(f.connection), "");
    // Four queries of five attempts each, every one the two bytes 0x24 0x0D.
    EXPECT_EQ(f.device.CountOnly(Bytes({0x24, 0x0D})), 20);
    const std::vector<fakeline::Written>& w = f.device.Writes();
    // Has to stop the test on a mismatch, since the loop below indexes into the writes.
    ASSERT_EQ(w.size(), 20u);
    // Writes 0 to 4 are the first query and 5 to 9 the second, so the pairs compared are 5 with 4,
    // 10 with 9 and 15 with 14: the first attempt of a query and the last of the one before.
    for (std::size_t query = 1; query < 4; ++query) {
        // The pause between two queries comes on top of the last attempt's time-outs.
        EXPECT_GE(w[query * 5].atMs - w[query * 5 - 1].atMs, 50) << query;
    }
    // Three pauses lie between four queries, hence at least 3 * 50 = 150 ms.
    EXPECT_GE(f.ports.Clock().ElapsedMs() - start, 150);
}

TEST(EngineSerialNumber, AnswerEndsTheQuery) {
    SerialFixture f;
    // The first attempt stays unanswered, so the number can only come from a repeat; the count of
    // 2 shows that nothing more is sent after it.
    f.device.SetScript(
        fakeline::AnswerFrom(2, Bytes({0x24, 0x0D}), cmd::EncodeSerialNumber("SN77")));
    EXPECT_EQ(engine::QuerySerialNumber(f.connection), "SN77");
    EXPECT_EQ(f.device.CountOnly(Bytes({0x24, 0x0D})), 2);
}

TEST(EngineSignOff, SentOnceWithAcknowledge) {
    for (const bool acknowledges : {true, false}) {
        SCOPED_TRACE(acknowledges);
        SerialFixture f;
        if (acknowledges) {
            f.device.SetScript(fakeline::AnswerEvery(Bytes({0xA6})));
        }
        EXPECT_EQ(engine::SignOff(f.connection), acknowledges);
        // The same two bytes in both cases: a missing acknowledge changes the return value but
        // does not cause a repeat.
        EXPECT_EQ(f.device.Received(), Bytes({0x26, 0x0D}));
    }
}

// ---- Wi-Fi: a socket pair stands for the accepted connection.

struct SocketFixture {
    // fds[0] is handed to the connection and left to it; fds[1] stays with the test as the
    // instrument's end.
    int fds[2] = {-1, -1};
    std::unique_ptr<engine::SocketConnection> connection;
    SocketFixture() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        connection = std::make_unique<engine::SocketConnection>(fds[0], "peer");
    }
    ~SocketFixture() {
        connection.reset();
        ::close(fds[1]);
    }
    // Reads what the instrument got within ms.
    std::string Got(int ms = 50) {
        std::string all;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Runs for the full time even after bytes have come, so that a surplus byte is caught too.
        // What is read is gone, so each call returns only what came since the last one.
        while (std::chrono::steady_clock::now() < until) {
            char buf[64];
            const ssize_t n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                all.append(buf, static_cast<std::size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return all;
    }
    void Send(const std::string& bytes) const {
        ASSERT_EQ(::send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
};

// The instrument's side: answers each received chunk in turn with the next of `answers`.
std::thread Peer(int fd, std::vector<std::string> answers, bool echoProbes = false) {
    return std::thread([fd, answers, echoProbes] {
        std::size_t next = 0;
        // Ends after the last answer is sent, or after 200 empty reads of 5 ms, about a second, so
        // that join() cannot hang on a silent connection.
        for (int idle = 0; idle < 200 && (next < answers.size() || echoProbes);) {
            char buf[64];
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // The cast is needed because a byte above 0x7F is negative where char is signed and
            // would not equal the code.
            if (echoProbes && static_cast<unsigned char>(buf[0]) == cmd::KEEPALIVE) {
                ::send(fd, buf, 1, MSG_NOSIGNAL);
            } else if (next < answers.size()) {
                const std::string& a = answers[next++];
                ::send(fd, a.data(), a.size(), MSG_NOSIGNAL);
            }
            if (echoProbes) {
                return;
            }
        }
    });
}

TEST(EngineSocket, PollAnswersWithSingleBytesAndTheSerialQueryCarriesAZero) {
    SocketFixture f;
    std::thread peer = Peer(
        f.fds[1], {cmd::EncodeReading(cmd::kRate, "7.5"), cmd::EncodeReading(cmd::kTotal, "9")});
    // The peer answers the poll with Rate and the ACK for Rate with Total, then ends. The ACK for
    // Total is left unread in the socket for Got() to find.
    const engine::PollResult result = engine::PollConnectionReadings(*f.connection);
    peer.join();
    EXPECT_EQ(result.rate.value_or("-"), "7.5");
    EXPECT_EQ(result.total.value_or("-"), "9");
    EXPECT_EQ(f.Got(), Bytes({0xA6}));  // the answer to Total, one byte over TCP

    std::thread serial = Peer(f.fds[1], {cmd::EncodeSerialNumber("W-1")});
    EXPECT_EQ(engine::QuerySerialNumber(*f.connection), "W-1");
    serial.join();
}

TEST(EngineSocket, BytesOnTheWire) {
    SocketFixture f;
    f.Send(cmd::EncodeReading(cmd::kRate, "1"));  // stale: dropped before the poll goes out
    EXPECT_EQ(f.connection->SendCommand(cmd::ReadingsPoll(), 0), 1);
    EXPECT_EQ(f.Got(), kPoll);
    EXPECT_EQ(f.connection->SendAck(1), 1);
    EXPECT_EQ(f.connection->SendAck(0), 1);
    EXPECT_EQ(f.Got(), Bytes({0xA6, 0xAA}));
    EXPECT_EQ(f.connection->Query(cmd::SerialNumberQuery(true), cmd::kSerialFrameLength),
              nullptr);  // nobody answers within 200 ms: no failure
    // A single copy: the unanswered query is not repeated here.
    EXPECT_EQ(f.Got(), Bytes({0x24, 0x0D, 0x00}));
    EXPECT_FALSE(f.connection->Failed());
}

TEST(EngineSocket, KeepAlive) {
    {
        SCOPED_TRACE("echoed");
        SocketFixture f;
        std::thread peer = Peer(f.fds[1], {}, true);
        EXPECT_EQ(f.connection->Ping(), 1);
        // Joined before the fixture goes, because the thread still uses its descriptor.
        peer.join();
        EXPECT_FALSE(f.connection->Failed());
    }
    {
        SCOPED_TRACE("unanswered twice");
        SocketFixture f;
        EXPECT_EQ(f.connection->Ping(), 0);
        EXPECT_TRUE(f.connection->Failed());
        EXPECT_EQ(f.Got(), Bytes({0xBD, 0xBD}));
    }
    {
        SCOPED_TRACE("unanswered while held");
        SocketFixture f;
        // With the hold set, one unanswered probe is the end of it and the connection stays
        // usable. Ping() returns 0 here as it does above, so only Failed() tells the two apart.
        f.connection->SetHold(true);
        EXPECT_EQ(f.connection->Ping(), 0);
        EXPECT_FALSE(f.connection->Failed());
        EXPECT_EQ(f.Got(), Bytes({0xBD}));
    }
}

TEST(EngineSocket, APeerThatClosedFailsTheConnection) {
    SocketFixture f;
    ::shutdown(f.fds[1], SHUT_WR);
    engine::PollConnectionReadings(*f.connection);
    EXPECT_TRUE(f.connection->Failed());
    // Only the peer's sending side is shut and it could still receive, yet a failed connection
    // refuses to send.
    EXPECT_EQ(f.connection->SendCommand(cmd::ReadingsPoll(), 0), 0);
}

}  // namespace
