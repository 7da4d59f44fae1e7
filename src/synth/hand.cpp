#include "synth/hand.hpp"

#include <cmath>

namespace tova::synth {
namespace {

constexpr float pi = 3.14159265358979f;

struct Vec {
    float x;
    float y;
};

Vec rotate(Vec v, float angle) {
    return {v.x * std::cos(angle) - v.y * std::sin(angle), v.x * std::sin(angle) + v.y * std::cos(angle)};
}

// The library reads a joint whose segments turn by b as (cos b - 0.2) / 0.7,
// clamped to [0, 1]. The planar hand inverts that without the clamp (a
// straight finger still turns a little); the camera hand uses the ends of the
// clamp: no turn when straight, a right angle when bent.
float planar_bend(float extension) { return std::acos(0.2f + 0.7f * extension); }

float camera_bend(float extension) {
    if (extension >= 1.0f) return 0.0f;
    if (extension <= 0.0f) return pi / 2.0f;
    return std::acos(0.2f + 0.7f * extension);
}

}  // namespace

bool named_shape(const std::string& name, HandShape& shape) {
    shape = HandShape{};
    shape.present = true;
    if (name == "thumb") {
        shape.extension = thumb_up_hand;
    } else if (name == "v") {
        shape.extension = v_hand;
    } else if (name == "ok") {
        shape.extension = ok_hand;
        shape.pinch = true;
    } else if (name == "open_palm") {
        shape.extension = open_hand;
    } else if (name == "fist") {
        shape.extension = fist_hand;
    } else if (name == "none") {
        shape.present = false;
    } else {
        return false;
    }
    return true;
}

void build_hand(tova_hand_landmark (&hand)[21], float wrist_ax, float wrist_y, float aspect,
                const Extensions& fingers, bool pinch) {
    constexpr float segment = 0.025f;
    // Finger bases relative to the wrist, fingers pointing up the image.
    static constexpr Vec bases[5] = {{-0.035f, -0.02f}, {-0.03f, -0.08f}, {-0.01f, -0.085f},
                                     {0.01f, -0.08f}, {0.03f, -0.075f}};
    static constexpr Vec directions[5] = {{-0.7071f, -0.7071f}, {0, -1}, {0, -1}, {0, -1}, {0, -1}};
    Vec points[21];
    points[0] = {0, 0};
    for (int finger = 0; finger < 5; ++finger) {
        const int base = 1 + 4 * finger;
        const float bend = planar_bend(fingers[finger]);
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

std::array<Point3, TOVA_HAND_LANDMARKS> camera_hand(const HandShape& shape, int side, float palm) {
    // Per finger: base relative to the wrist and segment lengths, in palm
    // lengths, for a left hand (thumb towards larger image x); the right hand
    // mirrors x.
    struct FingerGeometry {
        float base_x, base_y, dir_x, dir_y, length;
    };
    static constexpr FingerGeometry fingers[5] = {
        {0.35f, -0.25f, 0.7071f, -0.7071f, 0.30f},  // thumb
        {0.25f, -0.90f, 0.10f, -0.995f, 0.34f},     // index
        {0.05f, -0.95f, 0.0f, -1.0f, 0.37f},        // middle
        {-0.15f, -0.90f, -0.10f, -0.995f, 0.34f},   // ring
        {-0.33f, -0.80f, -0.20f, -0.98f, 0.27f},    // pinky
    };
    const float mirror = side == 0 ? 1.0f : -1.0f;
    std::array<Point3, TOVA_HAND_LANDMARKS> points{};
    points[0] = {0, 0, 0};
    for (int f = 0; f < 5; ++f) {
        const FingerGeometry& g = fingers[f];
        const float bend = camera_bend(shape.extension[static_cast<std::size_t>(f)]);
        const int base = 1 + 4 * f;
        Point3 at{mirror * g.base_x * palm, g.base_y * palm, 0.0f};
        points[static_cast<std::size_t>(base)] = at;
        float angle = 0.0f;  // accumulated curl out of the image plane
        for (int joint = 1; joint <= 3; ++joint) {
            if (joint >= 2) angle += bend;
            const float along = std::cos(angle) * g.length * palm;
            at = {at.x + mirror * g.dir_x * along, at.y + g.dir_y * along, at.z - std::sin(angle) * g.length * palm};
            points[static_cast<std::size_t>(base + joint)] = at;
        }
    }
    if (shape.pinch) {
        const Point3 index_tip = points[8];
        points[4] = {index_tip.x + mirror * 0.04f * palm, index_tip.y, index_tip.z};
    }
    return points;
}

}  // namespace tova::synth
