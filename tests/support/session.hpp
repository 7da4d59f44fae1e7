// A tracker driven through the C interface the way a host drives it: frames
// every 33 ms with growing sequence numbers, and a still stance to calibrate.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "testkit/configs.hpp"
#include "synth/packet.hpp"
#include "tova.h"

namespace tova::test {
using namespace tova::synth;

struct Session {
    tova_tracker* tracker = nullptr;
    Person person;
    std::int64_t t = 0;
    std::uint64_t seq = 1;

    explicit Session(const char* json = raise_config, Person who = {}) : person(who) {
        tracker = tova_create(json);
        EXPECT_NE(tracker, nullptr) << tova_last_error();
    }
    ~Session() { tova_destroy(tracker); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A frame at the next time and sequence number.
    Frame next() {
        Frame frame(person, t, seq++);
        t += 33;
        return frame;
    }
    int update(const Frame& frame) { return tova_update(tracker, &frame.packet); }
    // Stands still for a little over a second: calibration completes.
    void calibrate() {
        const std::int64_t until = t + 1100;
        while (t <= until) {
            ASSERT_EQ(update(next()), 0);
        }
    }
    // One frame with the left wrist raised: fires "raise" when armed.
    int raise() {
        Frame frame = next();
        frame.wrist(0, 8.0f, -1.0f);
        return update(frame);
    }
    int wave() {
        Frame frame = next();
        frame.wrist(1, 1.0f, -1.0f);
        return update(frame);
    }
    int rest() { return update(next()); }
};

}  // namespace tova::test
