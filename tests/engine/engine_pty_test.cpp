// SPDX-License-Identifier: GPL-3.0-or-later
// The service's exchanges over a real pseudo-terminal, against the simulator: every acknowledge
// written reaches the instrument, even when the next poll follows at once.
#include <gtest/gtest.h>

#include <string>

#include "engine/connection.h"
#include "protocol/command_set.h"
#include "sim_client.h"

namespace {

const std::string kPoll = cmd::ReadingsPoll();
const std::string kAck = "\xA6\r";
const std::string kNak = "\xAA\r";

int Accepted(const engine::PollResult& r) {
    return static_cast<int>(r.rate.has_value()) + static_cast<int>(r.analogue.has_value()) +
           static_cast<int>(r.minimum.has_value()) + static_cast<int>(r.maximum.has_value()) +
           static_cast<int>(r.total.has_value());
}

// Polls back to back, as the service did when a poll outlasted the interval: the next poll's
// purge came right after the last acknowledge, which the instrument then never read. What the
// instrument must have received follows from what each poll accepted: the poll, an ACK per
// accepted frame, and a NAK when frames stopped coming before the fifth.
TEST(EngineOnAPseudoTerminal, PollsOneAfterAnotherLoseNoAcknowledge) {
    struct Case {
        const char* name;
        int delayMs;  // every answer this late
        int polls;
    };
    for (const Case c : {Case{"frames 100 ms late", 100, 12}, Case{"prompt frames", 0, 150}}) {
        SCOPED_TRACE(c.name);
        kestiv_sim::SimProcess sim({"--usb", "COM3:SN-L1"});
        sim.Ok("fault COM3 delay " + std::to_string(c.delayMs));
        engine::SerialConnection connection(engine::OpenInstrumentLine(sim.PortPath("COM3")),
                                            "COM3");
        std::string expected;
        int complete = 0;
        for (int i = 0; i < c.polls; ++i) {
            const int accepted = Accepted(engine::PollConnectionReadings(connection));
            expected += kPoll;
            for (int k = 0; k < accepted; ++k) {
                expected += kAck;
            }
            if (accepted > 0 && accepted < 5) {
                expected += kNak;
            }
            complete += accepted == 5 ? 1 : 0;
        }
        EXPECT_GT(complete, 0);  // the polls did exchange frames
        ASSERT_FALSE(connection.Failed());
        EXPECT_TRUE(sim.WaitReceived("COM3", expected.size(), 10000));
        EXPECT_EQ(kestiv_sim::Hex(sim.Received("COM3")), kestiv_sim::Hex(expected));
    }
}

}  // namespace
