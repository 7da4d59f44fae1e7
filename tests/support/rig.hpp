// Drives a compiled runtime frame by frame the way tova_update does, so that
// scenario tests can read like the gestures they describe and still look at
// the matchers' state. Configurations come from the kit's record builders.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "config/configuration.hpp"
#include "runtime/runtime.hpp"
#include "testkit/configs.hpp"
#include "synth/packet.hpp"
#include "runtime/driver.hpp"
#include "tracking/frame.hpp"

namespace tova::test {
using namespace tova::synth;

inline constexpr int left_wrist_slot = 15;
inline constexpr int right_wrist_slot = 16;

// Decodes a packet into a state with hand readings, as tova_update does.
void decode(const Frame& frame, TrackingState& state, HandFrame& hands);

struct Rig {
    explicit Rig(Configuration configuration, Person who = {});

    // A frame `dt` after the last one fed, with the next sequence number and
    // the default pose (wrists hanging at the sides).
    Frame next(std::int64_t dt = 33);
    // Runs a frame; returns the indices of the inputs that fired, in order.
    std::vector<std::uint64_t> feed(const Frame& frame);
    // next(dt), shaped by `pose`, then fed.
    std::vector<std::uint64_t> step(const std::function<void(Frame&)>& pose, std::int64_t dt = 33);
    // Default frames every 33 ms until calibration completes.
    void calibrate();

    Matcher& normal(std::size_t input = 0) { return runtime->compiled[input].normal; }
    Matcher& mirrored(std::size_t input = 0) { return runtime->compiled[input].mirrored; }

    std::unique_ptr<Runtime> runtime;
    TrackingState state;
    HandFrame hands;
    Person person;
    std::int64_t now = -33;  // time of the last frame fed
    std::uint64_t sequence = 0;
};

}  // namespace tova::test
