// Drives a compiled runtime frame by frame the way tova_update does, and
// builds configurations in memory, so that scenario tests can read like the
// gestures they describe and still look at the matchers' state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "config/configuration.hpp"
#include "runtime/runtime.hpp"
#include "support/packet_builder.hpp"
#include "tracking/driver.hpp"
#include "tracking/frame.hpp"

namespace tova::test {

inline constexpr int left_wrist_slot = 15;
inline constexpr int right_wrist_slot = 16;

Constraint zone(const char* id, int landmark, Cell cell, ConstraintType type = ConstraintType::required,
                Priority priority = Priority::high);
Constraint interaction_zone(const char* id, int landmark, Cell cell, Hand hand, HandGesture gesture,
                            std::int32_t hold_ms);
FingerConstraint finger_condition(Hand hand, Finger finger, FingerPose pose = FingerPose::extended,
                                  std::int32_t stable_ms = 100, std::int32_t grace_ms = 150);
Step make_step(const char* id, std::vector<Constraint> constraints, StepMode mode = StepMode::visited);
Input make_input(const char* id, std::vector<Step> steps);
Configuration configuration_of(std::vector<Input> inputs);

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
