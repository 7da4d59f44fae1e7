/*
 * Feeds frames through decode and run_frame the way tova_update does, keeping the time and
 * sequence of the last frame fed so that next() continues from it.
 */
#include "support/rig.hpp"

#include <utility>

namespace tova::test {

// The packet struct is read as raw bytes. The header is read first because both decoders need it.
void decode(const Frame& frame, TrackingState& state, HandFrame& hands) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&frame.packet);
    const PacketHeader header = read_header(bytes);
    decode_pose(bytes, header, state);
    decode_hands(bytes, header, hands, state);
}

Rig::Rig(Configuration configuration, Person who)
    : runtime(compile_runtime(std::move(configuration))), person(who) {}

// Because now starts at −33 and sequence at 0, the first default frame has time 0 and sequence 1.
Frame Rig::next(std::int64_t dt) { return Frame(person, now + dt, ++sequence); }

std::vector<std::uint64_t> Rig::feed(const Frame& frame) {
    decode(frame, state, hands);
    // Recorded from the frame itself, so next() continues correctly even after a hand-built frame
    // with other times.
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
    // The 200-frame cap stops a person who never calibrates from looping forever.
    for (int i = 0; i < 200 && !runtime->body.calibrated; ++i) {
        feed(next());
    }
}

}  // namespace tova::test
