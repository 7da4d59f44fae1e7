// Faults found while fuzzing the C interface (by the fuzzers, or by reading
// the code paths they reach), each kept as the smallest host-level scenario
// that shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "testkit/configs.hpp"
#include "synth/packet.hpp"
#include "tova.h"

using namespace tova::synth;
using namespace tova::test;

namespace {

// A cooldown that would end past the largest timestamp: the end time used
// to overflow (undefined behaviour; in practice it wrapped negative and the
// cooldown vanished, so the gesture fired again at once).
TEST(Regressions, CooldownNearTheLargestTimestampStillHolds) {
    tova_tracker* tracker = tova_create(raise_with(R"(, "cooldown_ms": 10000)").c_str());
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    Person person;
    std::uint64_t sequence = 1;
    std::int64_t t = std::numeric_limits<std::int64_t>::max() - 1300;
    for (const Frame& frame : still_frames(person, t, 1100, 33, sequence)) {
        ASSERT_EQ(tova_update(tracker, &frame.packet), 0);
        t = frame.packet.timestamp_ms;
        sequence = frame.packet.sequence;
    }
    int fired = 0;
    for (int round = 0; round < 2; ++round) {
        t += 33;
        Frame up(person, t, ++sequence);
        up.wrist(0, 8.0f, -1.0f);
        fired += tova_update(tracker, &up.packet);
        t += 33;
        Frame down(person, t, ++sequence);
        fired += tova_update(tracker, &down.packet);
    }
    EXPECT_EQ(fired, 1);
    tova_destroy(tracker);
}

}  // namespace
