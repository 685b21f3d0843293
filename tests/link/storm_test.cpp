// Trouble from peers is told once per storm, whichever kinds take turns in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/storm.h"

namespace {

// One report in a timeline, with the answer Tell must give; times are passed in, so gaps of a
// minute cost no waiting.
struct Seen {
    std::int64_t atMs;
    TroubleStorm::Kind kind;
    bool told;
};

struct Case {
    const char* name;
    // Kept in time order, because each expected answer depends on the entries before it.
    std::vector<Seen> seen;
};

TEST(TroubleStorm, EachKindIsToldOncePerStorm) {
    using K = TroubleStorm;
    // Quiet is measured from the last trouble of whatever kind, told or not: 99'000 stays untold,
    // being 59'000 after the untold 40'000, while 61'001 comes 60'001 after 1'000 and starts a new
    // storm.
    const Case cases[] = {
        {"one kind, over and over",
         {{0, K::kReceivers, true}, {1, K::kReceivers, false}, {59'000, K::kReceivers, false}}},
        // Several talking at once, then a pause of that kind alone while others go on.
        {"kinds in turn",
         {{0, K::kReceivers, true},
          {5'000, K::kExceptions, true},
          {15'000, K::kAcceptFailures, true},
          {30'000, K::kReceivers, false},
          {80'000, K::kExceptions, false},
          {130'000, K::kReceivers, false}}},
        {"pauses shorter than a minute",
         {{0, K::kReceivers, true},
          {40'000, K::kReceivers, false},
          {99'000, K::kReceivers, false}}},
        {"a quiet minute ends the storm",
         {{0, K::kReceivers, true},
          {1'000, K::kExceptions, true},
          {61'001, K::kReceivers, true},
          {61'002, K::kExceptions, true},
          {62'000, K::kReceivers, false}}},
        {"exactly a minute is still the storm",
         {{0, K::kReceivers, true}, {60'000, K::kReceivers, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since Tell's answers depend on earlier calls and every timeline
        // starts again at 0.
        TroubleStorm storm;
        for (const Seen& s : c.seen) {
            EXPECT_EQ(storm.Tell(s.kind, s.atMs), s.told) << "at " << s.atMs << " ms";
        }
    }
}

}  // namespace
