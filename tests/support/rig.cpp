#include "support/rig.hpp"

#include <utility>

namespace tova::test {

Constraint zone(const char* id, int landmark, Cell cell, ConstraintType type, Priority priority) {
    Constraint constraint;
    constraint.id = id;
    constraint.landmark = landmark;
    constraint.cell = cell;
    constraint.type = type;
    constraint.priority = priority;
    return constraint;
}

Constraint interaction_zone(const char* id, int landmark, Cell cell, Hand hand, HandGesture gesture,
                            std::int32_t hold_ms) {
    Constraint constraint = zone(id, landmark, cell, ConstraintType::interaction);
    constraint.interaction = Interaction{hand, gesture, hold_ms};
    return constraint;
}

FingerConstraint finger_condition(Hand hand, Finger finger, FingerPose pose, std::int32_t stable_ms,
                                  std::int32_t grace_ms) {
    return FingerConstraint{hand, finger, pose, stable_ms, grace_ms};
}

Step make_step(const char* id, std::vector<Constraint> constraints, StepMode mode) {
    Step step;
    step.id = id;
    step.mode = mode;
    step.constraints = std::move(constraints);
    return step;
}

Input make_input(const char* id, std::vector<Step> steps) {
    Input input;
    input.id = id;
    input.steps = std::move(steps);
    return input;
}

Configuration configuration_of(std::vector<Input> inputs) {
    Configuration configuration;
    configuration.inputs = std::move(inputs);
    return configuration;
}

void decode(const Frame& frame, TrackingState& state, HandFrame& hands) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&frame.packet);
    const PacketHeader header = read_header(bytes);
    decode_pose(bytes, header, state);
    decode_hands(bytes, header, hands, state);
}

Rig::Rig(Configuration configuration, Person who)
    : runtime(compile_runtime(std::move(configuration))), person(who) {}

Frame Rig::next(std::int64_t dt) { return Frame(person, now + dt, ++sequence); }

std::vector<std::uint64_t> Rig::feed(const Frame& frame) {
    decode(frame, state, hands);
    now = frame.packet.timestamp_ms;
    sequence = frame.packet.sequence;
    const EventView view = run_frame(*runtime, state);
    std::vector<std::uint64_t> fired;
    for (std::size_t i = 0; i < view.count; ++i) {
        fired.push_back(view.first[i].input_index);
    }
    return fired;
}

std::vector<std::uint64_t> Rig::step(const std::function<void(Frame&)>& pose, std::int64_t dt) {
    Frame frame = next(dt);
    pose(frame);
    return feed(frame);
}

void Rig::calibrate() {
    for (int i = 0; i < 200 && !runtime->body.calibrated; ++i) {
        feed(next());
    }
}

}  // namespace tova::test
