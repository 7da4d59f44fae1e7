/*
 * Builds synthetic frame packets: a Frame starts from a zeroed packet with shoulders, face and
 * wrists on a grid scaled to its Person, chained calls move, clear or add hands, and Pose closures
 * wrap such calls for composition.
 */
#include "synth/packet.hpp"

#include "tracking/body_space.hpp"

namespace tova::synth {

ImagePoint image_of(const Person& person, float gx, float gy) {
    const float unit = 0.2f * person.shoulder_width;
    const float ax = person.centre_x * person.aspect + (gx - grid_origin_x) * unit;
    return {ax / person.aspect, person.centre_y + (gy - grid_origin_y) * unit};
}

Frame::Frame(const Person& who, std::int64_t timestamp_ms, std::uint64_t sequence) : person(who) {
    packet.timestamp_ms = timestamp_ms;
    packet.sequence = sequence;
    packet.aspect = person.aspect;
    landmark(11, 7.0f, 3.5f);  // left shoulder
    landmark(12, 2.0f, 3.5f);  // right shoulder
    landmark(0, 4.5f, 0.5f);   // nose
    landmark(7, 5.5f, 0.5f);   // left ear
    landmark(8, 3.5f, 0.5f);   // right ear
    landmark(15, 7.5f, 9.0f);  // wrists hanging at the sides
    landmark(16, 1.5f, 9.0f);
}

Frame& Frame::landmark(int index, float gx, float gy, float visibility) {
    const ImagePoint point = image_of(person, gx, gy);
    return landmark_image(index, point.x, point.y, visibility);
}

Frame& Frame::landmark_image(int index, float x, float y, float visibility) {
    tova_pose_landmark& target = packet.pose[index];
    // Resetting first leaves z and world_z zero; world y is flipped so that up is positive.
    target = tova_pose_landmark{};
    target.x = x;
    target.y = y;
    target.visibility = visibility;
    target.world_x = x - 0.5f;
    target.world_y = 0.5f - y;
    target.world_flag = 1.0f;
    return *this;
}

Frame& Frame::hide(int index) {
    packet.pose[index] = tova_pose_landmark{};
    return *this;
}

Frame& Frame::wrist(int side, float gx, float gy, const Extensions* fingers, bool pinch) {
    const int index = side == 0 ? 15 : 16;
    landmark(index, gx, gy);
    // Each hand takes the next slot, so past two hands only the wrist moves.
    if (fingers != nullptr && packet.hand_count < 2) {
        const ImagePoint point = image_of(person, gx, gy);
        const std::uint32_t slot = packet.hand_count++;
        build_hand(packet.hands[slot], point.x * person.aspect, point.y, person.aspect, *fingers, pinch);
        packet.world_hands |= 1u << slot;
    }
    return *this;
}

Pose left_at(float gx, float gy, const Extensions* hand) {
    // The Extensions pointer is captured, not its value, so what it points to must outlive the
    // Pose.
    return [=](Frame& f) { f.wrist(0, gx, gy, hand); };
}

Pose right_at(float gx, float gy, const Extensions* hand) {
    return [=](Frame& f) { f.wrist(1, gx, gy, hand); };
}

Pose both(Pose a, Pose b) {
    return [=](Frame& f) {
        a(f);
        b(f);
    };
}

std::vector<Frame> still_frames(const Person& person, std::int64_t start_ms, std::int64_t duration_ms,
                                std::int64_t step_ms, std::uint64_t first_sequence) {
    std::vector<Frame> frames;
    std::uint64_t sequence = first_sequence;
    // The end is inclusive: start 0, duration 1000 and step 100 give 11 frames.
    for (std::int64_t t = start_ms; t <= start_ms + duration_ms; t += step_ms) {
        frames.emplace_back(person, t, sequence++);
    }
    return frames;
}

}  // namespace tova::synth
