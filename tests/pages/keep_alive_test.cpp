/*
 * Drives ProbeKeepAlive against a scripted transport and checks its result, its effect on the
 * caller's miss count and the virtual time it spends. A probe waits until the line is writable,
 * sends, then awaits the echo; without a hold, a first miss leads to another round. Scripts hold
 * one answer for each call expected, so both a surplus call and a skipped one fail the test. The
 * last test carries line and count over several probes, because the count outlives a single one.
 */
#include "protocol/keep_alive.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>

#include "protocol/protocol.h"

namespace cmd {
namespace {

// A transport that answers from a script and keeps the time in virtual milliseconds: a wait that
// comes up empty costs its whole time-out, one that is answered costs nothing.
class ScriptedLine final : public KeepAliveLine {
public:
    // Answers for WaitWritable, SendProbe and AwaitEcho, used up from the front, one for each
    // call.
    std::deque<bool> writable, sent, echoed;
    bool held = false;
    int probes = 0;
    // Counts calls instead of keeping a flag, so marking the connection twice within one probe
    // would show.
    int marks = 0;
    int elapsedMs = 0;

    bool WaitWritable(int timeoutMs) override { return Wait(writable, timeoutMs); }
    bool SendProbe() override {
        ++probes;
        return Next(sent);
    }
    bool AwaitEcho(int timeoutMs) override { return Wait(echoed, timeoutMs); }
    bool Held() const override { return held; }
    void MarkFailed() override { ++marks; }

private:
    // An exhausted script fails the test but still returns, since front() on an empty deque is
    // undefined. The answer false stands for a transport that does not respond.
    static bool Next(std::deque<bool>& script) {
        if (script.empty()) {
            ADD_FAILURE() << "the probe asked the transport more than the script holds";
            return false;
        }
        const bool value = script.front();
        script.pop_front();
        return value;
    }
    // Charges the full time-out for a false answer, so elapsedMs tells how many waits came up
    // empty: a missed echo followed by an unwritable line costs 2 * W.
    bool Wait(std::deque<bool>& script, int timeoutMs) {
        const bool ready = Next(script);
        elapsedMs += ready ? 0 : timeoutMs;
        return ready;
    }
};

TEST(KeepAlive, ProbeOutcomeFollowsTheTransportTheHoldAndEarlierMisses) {
    constexpr int W = kKeepAliveWaitMs;
    struct Case {
        const char* name;
        // An initializer_list does not own its elements. They live as long as the cases array, and
        // the loop copies them into the line's deques.
        std::initializer_list<bool> writable, sent, echoed;
        bool held;
        int missesBefore;
        int result;
        int marks;
        int probes;
        int missesAfter;
        int elapsedMs;
    };
    // Without a hold, the second counted miss marks the connection and sets the count back to 0;
    // with one miss from before, a single silent round is enough. Under hold, a silent or
    // unwritable line returns 0 with no mark and the count untouched. A failed send marks the
    // connection even under hold and leaves the count alone.
    const Case cases[] = {
        {"echoed", {true}, {true}, {true}, false, 0, 1, 0, 1, 0, 0},
        {"echo clears an earlier miss", {true}, {true}, {true}, false, 1, 1, 0, 1, 0, 0},
        {"one miss is forgiven",
         {true, true},
         {true, true},
         {false, true},
         false,
         0,
         1,
         0,
         2,
         0,
         W},
        {"silent: the second miss fails",
         {true, true},
         {true, true},
         {false, false},
         false,
         0,
         0,
         1,
         2,
         0,
         2 * W},
        {"silent after an earlier miss", {true}, {true}, {false}, false, 1, 0, 1, 1, 0, W},
        {"silent under hold", {true}, {true}, {false}, true, 0, 0, 0, 1, 0, W},
        {"under hold a miss is not counted", {true}, {true}, {false}, true, 1, 0, 0, 1, 1, W},
        {"never writable", {false}, {}, {}, false, 0, 0, 1, 0, 0, W},
        {"never writable under hold", {false}, {}, {}, true, 1, 0, 0, 0, 1, W},
        {"send fails", {true}, {false}, {}, false, 1, 0, 1, 1, 1, 0},
        {"send fails under hold", {true}, {false}, {}, true, 0, 0, 1, 1, 0, 0},
        // The miss stays counted: the connection is marked all the same.
        {"no longer writable after a miss",
         {true, false},
         {true},
         {false},
         false,
         0,
         0,
         1,
         1,
         1,
         2 * W},
        {"no longer writable after a miss under hold",
         {true},
         {true},
         {false},
         true,
         0,
         0,
         0,
         1,
         0,
         W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine line;
        line.writable = c.writable;
        line.sent = c.sent;
        line.echoed = c.echoed;
        line.held = c.held;
        int misses = c.missesBefore;
        // misses is both input and output: the probe starts from the earlier count and leaves the
        // new one for the check below.
        EXPECT_EQ(ProbeKeepAlive(line, misses), c.result);
        EXPECT_EQ(line.marks, c.marks);
        EXPECT_EQ(line.probes, c.probes);
        EXPECT_EQ(misses, c.missesAfter);
        EXPECT_EQ(line.elapsedMs, c.elapsedMs);
        // Next catches calls beyond the script; this catches calls that were not made, such as a
        // second round missing after a forgiven miss.
        EXPECT_TRUE(line.writable.empty() && line.sent.empty() && line.echoed.empty())
            << "the probe left part of the script unasked";
    }
}

// The count is the caller's: misses of successive probes add up until one is echoed.
TEST(KeepAlive, MissesAddUpAcrossProbesUntilAnEcho) {
    ScriptedLine line;
    line.held = true;
    line.writable = {true};
    line.sent = {true};
    line.echoed = {false};
    int misses = 0;
    EXPECT_EQ(ProbeKeepAlive(line, misses), 0);
    EXPECT_EQ(misses, 0);  // held: not counted

    // Without the hold the silent round counts, 0 to 1. The unwritable second round then marks the
    // connection but neither adds to the count nor clears it.
    line.held = false;
    line.writable = {true, false};
    line.sent = {true};
    line.echoed = {false};
    EXPECT_EQ(ProbeKeepAlive(line, misses), 0);
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(line.marks, 1);

    // The one miss carried over makes this silent round the second, so a single round fails the
    // probe, marks the line again and clears the count. marks is not reset between probes, hence
    // 2.
    line.writable = {true};
    line.sent = {true};
    line.echoed = {false};
    EXPECT_EQ(ProbeKeepAlive(line, misses), 0);
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(line.marks, 2);

    line.writable = {true};
    line.sent = {true};
    line.echoed = {true};
    EXPECT_EQ(ProbeKeepAlive(line, misses), 1);
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(line.marks, 2);
}

}  // namespace
}  // namespace cmd
