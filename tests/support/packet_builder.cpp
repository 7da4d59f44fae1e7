/*
 * Builds synthetic tracker packets for tests. A person's body is laid out on a grid whose unit is
 * a fifth of the shoulder width, and grid point (4.5, 3.5) falls on the person's centre. Grid
 * points are converted to image coordinates and written into pose landmarks, and optional 21-point
 * hands are drawn with each finger bent to a requested extension. Frame starts from a default
 * stance, and its chainable setters overwrite single landmarks. Pose functions wrap those setters
 * so scenarios can combine them, and still_frames produces a run of default frames at a fixed
 * step.
 */
#include "support/packet_builder.hpp"

#include <cmath>

namespace tova::test {
namespace {

// Each finger is drawn as three segments of this length, starting at its base point.
constexpr float segment = 0.025f;  // finger segment length in image heights

struct Vec {
    float x;
    float y;
};

// Standard 2D rotation of v by `angle` radians; the builder uses it to turn a finger's direction
// at each bent joint.
Vec rotate(Vec v, float angle) {
    return {v.x * std::cos(angle) - v.y * std::sin(angle), v.x * std::sin(angle) + v.y * std::cos(angle)};
}

// Bend per measured joint that gives `extension`: cos(bend) = 0.2 + 0.7 e.
float bend_for(float extension) {
    // This inverts the reading (c − 0.2) / 0.7 that the gesture tests apply to a joint's cosine.
    // For example, e = 1 gives acos(0.9) ≈ 0.451 rad, and e = 0 gives acos(0.2) ≈ 1.369 rad. Only
    // extensions that keep the argument within [−1, 1] give a real angle.
    return std::acos(0.2f + 0.7f * extension);
}

}  // namespace

// The horizontal offset is added in aspect-corrected units (x · aspect) so that a grid unit has
// the same length on both axes, and is then divided back. With shoulder_width 0.2, aspect 1 and
// centre (0.5, 0.5), grid (8, 2) gives x = 0.5 + 3.5·0.04 = 0.64 and y = 0.5 − 1.5·0.04 = 0.44.
ImagePoint image_of(const Person& person, float gx, float gy) {
    const float unit = 0.2f * person.shoulder_width;
    const float ax = person.centre_x * person.aspect + (gx - 4.5f) * unit;
    return {ax / person.aspect, person.centre_y + (gy - 3.5f) * unit};
}

// The shoulders are 5 grid units apart, which is exactly shoulder_width. The left side sits at the
// larger grid x, which is image right.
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

// Converts grid units to image coordinates through the frame's own person, then writes the result
// through landmark_image.
Frame& Frame::landmark(int index, float gx, float gy, float visibility) {
    const ImagePoint point = image_of(person, gx, gy);
    return landmark_image(index, point.x, point.y, visibility);
}

// The landmark is cleared first, so fields not set here end up zero. World coordinates are derived
// from the image position: they are centred on 0.5, and y is flipped so that up is positive.
Frame& Frame::landmark_image(int index, float x, float y, float visibility) {
    tova_pose_landmark& target = packet.pose[index];
    target = tova_pose_landmark{};
    target.x = x;
    target.y = y;
    target.visibility = visibility;
    target.world_x = x - 0.5f;
    target.world_y = 0.5f - y;
    target.world_flag = 1.0f;
    return *this;
}

// Zeroing the whole landmark also sets its visibility to 0.
Frame& Frame::hide(int index) {
    packet.pose[index] = tova_pose_landmark{};
    return *this;
}

// Side 0 is the left wrist (slot 15); any other value is the right wrist (slot 16). A hand is
// added only when fingers is non-null and fewer than two hands exist. It takes the next free slot
// in call order, not by side, and its bit is set in world_hands. A third call still moves the
// wrist but adds no hand.
Frame& Frame::wrist(int side, float gx, float gy, const Extensions* fingers, bool pinch) {
    const int index = side == 0 ? 15 : 16;
    landmark(index, gx, gy);
    if (fingers != nullptr && packet.hand_count < 2) {
        const ImagePoint point = image_of(person, gx, gy);
        const std::uint32_t slot = packet.hand_count++;
        build_hand(packet.hands[slot], point.x * person.aspect, point.y, person.aspect, *fingers, pinch);
        packet.world_hands |= 1u << slot;
    }
    return *this;
}

// Points are offsets from the wrist in aspect-corrected units, with negative y up the image. The
// thumb starts diagonally up-left and bends the opposite way from the other fingers. Each finger's
// first segment follows its base direction, and the next two each turn by the same bend, so the
// two measured joints read alike. With pinch set, the thumb tip (4) is moved 0.002 right of the
// index tip (8). x is converted back by dividing by aspect, world offsets flip y, and z stays
// zero.
void build_hand(tova_hand_landmark (&hand)[21], float wrist_ax, float wrist_y, float aspect,
                const Extensions& fingers, bool pinch) {
    // Finger bases relative to the wrist, fingers pointing up the image.
    static constexpr Vec bases[5] = {{-0.035f, -0.02f}, {-0.03f, -0.08f}, {-0.01f, -0.085f},
                                     {0.01f, -0.08f}, {0.03f, -0.075f}};
    static constexpr Vec directions[5] = {{-0.7071f, -0.7071f}, {0, -1}, {0, -1}, {0, -1}, {0, -1}};
    Vec points[21];
    points[0] = {0, 0};
    for (int finger = 0; finger < 5; ++finger) {
        const int base = 1 + 4 * finger;
        const float bend = bend_for(fingers[finger]);
        Vec position = bases[finger];
        Vec direction = directions[finger];
        points[base] = position;
        for (int joint = 1; joint <= 3; ++joint) {
            if (joint >= 2) {
                direction = rotate(direction, finger == 0 ? -bend : bend);
            }
            position = {position.x + direction.x * segment, position.y + direction.y * segment};
            points[base + joint] = position;
        }
    }
    if (pinch) {
        points[4] = {points[8].x + 0.002f, points[8].y};
    }
    for (int i = 0; i < 21; ++i) {
        hand[i] = tova_hand_landmark{};
        hand[i].x = (wrist_ax + points[i].x) / aspect;
        hand[i].y = wrist_y + points[i].y;
        hand[i].world_x = points[i].x;
        hand[i].world_y = -points[i].y;
    }
}

// The Extensions pointer is captured by value, so the pointed-to readings must outlive the
// returned Pose.
Pose left_at(float gx, float gy, const Extensions* hand) {
    return [=](Frame& f) { f.wrist(0, gx, gy, hand); };
}

Pose right_at(float gx, float gy, const Extensions* hand) {
    return [=](Frame& f) { f.wrist(1, gx, gy, hand); };
}

// Applies a and then b to the same frame, so where both set one landmark, b's value wins.
Pose both(Pose a, Pose b) {
    return [=](Frame& f) {
        a(f);
        b(f);
    };
}

// The end time is inclusive and each frame takes the next sequence number. For example, start 0,
// duration 99 and step 33 give frames at 0, 33, 66 and 99. step_ms must be positive for the loop
// to end.
std::vector<Frame> still_frames(const Person& person, std::int64_t start_ms, std::int64_t duration_ms,
                                std::int64_t step_ms, std::uint64_t first_sequence) {
    std::vector<Frame> frames;
    std::uint64_t sequence = first_sequence;
    for (std::int64_t t = start_ms; t <= start_ms + duration_ms; t += step_ms) {
        frames.emplace_back(person, t, sequence++);
    }
    return frames;
}

}  // namespace tova::test
