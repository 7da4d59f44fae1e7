// Frame packet decoding and hand analysis. The packet is read as
// little-endian bytes at fixed offsets, so the host's pointer needs no
// particular alignment. All landmark arithmetic is in 32-bit floats.
#include "tracking/frame.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "tracking/thresholds.hpp"

namespace tova {
namespace {


// Builds the value from bytes, least significant first, so neither host byte order nor pointer
// alignment matters.
std::uint32_t read_u32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint64_t read_u64(const unsigned char* bytes) {
    return static_cast<std::uint64_t>(read_u32(bytes)) |
           (static_cast<std::uint64_t>(read_u32(bytes + 4)) << 32);
}

std::int64_t read_i64(const unsigned char* bytes) {
    const std::uint64_t bits = read_u64(bytes);
    std::int64_t value;
    // memcpy reinterprets the bits as the signed type without breaking aliasing rules; read_f32
    // does the same for floats.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float read_f32(const unsigned char* bytes) {
    const std::uint32_t bits = read_u32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A hand belongs to the side whose pose wrist is nearer, if that wrist is
// within `hand_reach` shoulder widths and nearer than the other by at least
// `side_margin` shoulder widths.
constexpr float hand_reach = 0.6f;
// Both are fractions of the shoulder width: with width 0.3 the wrist must be within 0.18 and
// nearer than the other by at least 0.045.
constexpr float side_margin = 0.15f;

bool in_unit_range(float value) {
    // NaN fails every comparison, and the explicit finiteness check makes plain that infinities
    // are rejected too.
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

// Aspect-corrected 3D distance between two hand landmarks. x and z are scaled
// before they are subtracted, as everywhere else in the hand analysis, so the
// float rounding is the same for every distance.
float hand_distance(const float (&a)[3], const float (&b)[3], float aspect) {
    // Only x and z are multiplied by the aspect, which puts them in the same units as y.
    const float dx = aspect * a[0] - aspect * b[0];
    const float dy = a[1] - b[1];
    const float dz = aspect * a[2] - aspect * b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance in aspect-corrected image units between a point and a body landmark.
float image_distance(float px, float py, const PoseLandmark& landmark, float aspect) {
    // `px` arrives already scaled by the aspect; the landmark's x is scaled here.
    return planar_length(px - aspect * landmark.x, py - landmark.y);
}

// No hand on `side`: no slot, readings at confidence 0.
void clear_side(HandFrame& hands, TrackingState& state, int side) {
    for (FingerReading& finger : state.fingers[side]) {
        // A reset reading has confidence 0, which is how "no hand on this side" reaches the
        // readers.
        finger = FingerReading{};
    }
    state.pinch[side] = PinchReading{};
    hands.slot[side] = -1;
}

}  // namespace

PacketHeader read_header(const unsigned char* packet) {
    PacketHeader header;
    // Offsets come from the public packet struct, so a change to its layout carries through here
    // with no further edit.
    header.timestamp_ms = read_i64(packet + offsetof(tova_frame_packet, timestamp_ms));
    header.sequence = read_u64(packet + offsetof(tova_frame_packet, sequence));
    header.aspect = read_f32(packet + offsetof(tova_frame_packet, aspect));
    header.hand_count = read_u32(packet + offsetof(tova_frame_packet, hand_count));
    header.world_hands = read_u32(packet + offsetof(tova_frame_packet, world_hands));
    return header;
}

HeaderFault header_fault(const PacketHeader& header) {
    // Checks run in order and the first failure is reported, so a packet with a negative time and
    // a bad aspect reports negative_time.
    if (header.timestamp_ms < 0) {
        return HeaderFault::negative_time;
    }
    // The negated comparison also rejects zero and NaN.
    if (!std::isfinite(header.aspect) || !(header.aspect > 0.0f)) {
        return HeaderFault::aspect;
    }
    if (header.hand_count > TOVA_MAX_HANDS) {
        return HeaderFault::hand_count;
    }
    // One bit is allowed per possible hand: with a maximum of 2 hands, masks up to 3 (binary 11)
    // pass.
    return header.world_hands <= (1u << TOVA_MAX_HANDS) - 1 ? HeaderFault::none : HeaderFault::world_hands;
}

void decode_pose(const unsigned char* packet, const PacketHeader& header, TrackingState& state) {
    // Every frame starts from a cleared state, so nothing carries over from the previous packet.
    state = TrackingState{};
    state.timestamp_ms = header.timestamp_ms;
    state.sequence = header.sequence;
    state.aspect = header.aspect;
    for (int i = 0; i < pose_landmarks; ++i) {
        const unsigned char* at = packet + offsetof(tova_frame_packet, pose) +
                                  sizeof(tova_pose_landmark) * static_cast<std::size_t>(i);
        const float x = read_f32(at + offsetof(tova_pose_landmark, x));
        const float y = read_f32(at + offsetof(tova_pose_landmark, y));
        const float z = read_f32(at + offsetof(tova_pose_landmark, z));
        const float visibility = read_f32(at + offsetof(tova_pose_landmark, visibility));
        // An off-range landmark is flagged in `off_range`, one bit per landmark index, and keeps
        // its cleared default values.
        if (!in_unit_range(x) || !in_unit_range(y) || !in_unit_range(visibility)) {
            state.off_range |= std::uint64_t{1} << i;
            continue;
        }
        PoseLandmark& landmark = state.pose[i];
        landmark.x = x;
        landmark.y = y;
        landmark.visibility = visibility;
        // z is optional: a non-finite z is kept as 0 with has_z false, and does not reject the
        // landmark.
        landmark.has_z = std::isfinite(z);
        landmark.z = landmark.has_z ? z : 0.0f;
        const float world_x = read_f32(at + offsetof(tova_pose_landmark, world_x));
        const float world_y = read_f32(at + offsetof(tova_pose_landmark, world_y));
        const float world_z = read_f32(at + offsetof(tova_pose_landmark, world_z));
        const float world_flag = read_f32(at + offsetof(tova_pose_landmark, world_flag));
        // World coordinates count only when the flag is exactly 1.0 and all three are finite.
        if (world_flag == 1.0f && std::isfinite(world_x) && std::isfinite(world_y) &&
            std::isfinite(world_z)) {
            landmark.world_x = world_x;
            landmark.world_y = world_y;
            landmark.world_z = world_z;
            landmark.has_world = true;
        }
    }
}

void decode_hands(const unsigned char* packet, const PacketHeader& header, HandFrame& hands,
                  TrackingState& state) {
    hands = HandFrame{};
    constexpr std::size_t hand_size = sizeof(tova_hand_landmark) * TOVA_HAND_LANDMARKS;
    // The loop is capped at TOVA_MAX_HANDS as well, so a hand count over that bound cannot read
    // past the hand records.
    for (std::uint32_t i = 0; i < header.hand_count && i < TOVA_MAX_HANDS; ++i) {
        // Records are packed: an unusable hand does not advance `count`, so the next hand
        // overwrites its record; bit i of world_hands still refers to packet hand i.
        HandRecord& record = hands.records[hands.count];
        record = HandRecord{};
        record.has_world = ((header.world_hands >> i) & 1u) != 0;
        const unsigned char* hand = packet + offsetof(tova_frame_packet, hands) + hand_size * i;
        for (int j = 0; j < hand_landmarks; ++j) {
            const unsigned char* at = hand + sizeof(tova_hand_landmark) * static_cast<std::size_t>(j);
            for (int axis = 0; axis < 3; ++axis) {
                record.image[j][axis] = read_f32(at + offsetof(tova_hand_landmark, x) + 4 * axis);
                record.world[j][axis] = read_f32(at + offsetof(tova_hand_landmark, world_x) + 4 * axis);
            }
        }
        if (hand_usable(record)) {
            ++hands.count;
        }
    }
    analyse_hands(hands, state);
}

bool landmark_usable(const PoseLandmark& landmark) {
    return in_unit_range(landmark.x) && in_unit_range(landmark.y) && confident(landmark.visibility);
}

bool hand_usable(const HandRecord& record) {
    for (const auto& point : record.image) {
        for (float value : point) {
            // Any image coordinate that is not finite or has a magnitude over 16 rejects the whole
            // hand.
            if (!std::isfinite(value) || std::fabs(value) > 16.0f) {
                return false;
            }
        }
    }
    return true;
}

// Gives the bend at landmark k + 1 between the bones to k and k + 2, so k + 2 must be a valid hand
// landmark index.
float joint_extension(const float (&landmarks)[hand_landmarks][3], int k, float aspect) {
    const float* before = landmarks[k];
    const float* middle = landmarks[k + 1];
    const float* after = landmarks[k + 2];
    const float ux = aspect * after[0] - aspect * middle[0];
    const float uy = after[1] - middle[1];
    const float uz = aspect * after[2] - aspect * middle[2];
    const float vx = aspect * before[0] - aspect * middle[0];
    const float vy = before[1] - middle[1];
    const float vz = aspect * before[2] - aspect * middle[2];
    const float uu = ux * ux + uy * uy + uz * uz;
    const float vv = vx * vx + vy * vy + vz * vz;
    // length is |u| times |v|; below 1e-7 the points coincide too closely for an angle, and -1
    // marks the joint as unreadable.
    const float length = std::sqrt(uu * vv);
    if (length < 1e-7f) {
        return -1.0f;
    }
    // c is the cosine of the angle between the two bones: a straight joint gives u opposite to v
    // and c = 1, a fully folded one c = -1. It is then mapped through the bent cosine and span and
    // clamped to 0..1.
    const float c = -(ux * vx + uy * vy + uz * vz) / length;
    const float extension = (c - joint_cosine_bent) / joint_cosine_span;
    if (extension < 0.0f) {
        return 0.0f;
    }
    return extension > 1.0f ? 1.0f : extension;
}

void analyse_hands(HandFrame& hands, TrackingState& state) {
    // Both sides are cleared first, so a side no hand claims keeps confidence 0 readings.
    clear_side(hands, state, TOVA_SIDE_LEFT);
    clear_side(hands, state, TOVA_SIDE_RIGHT);
    const float a = state.aspect;
    const PoseLandmark& left = state.pose[left_shoulder];
    const PoseLandmark& right = state.pose[right_shoulder];
    const float width = planar_length(a * left.x - a * right.x, left.y - right.y);
    // The negated comparison also rejects a NaN width, and then no hand is assigned.
    if (!(width >= min_shoulder_width)) {
        return;
    }
    // Each finger's first joint, thumb to pinky; its next joint follows it.
    static constexpr int finger_joints[5] = {TOVA_HAND_THUMB_CMC, TOVA_HAND_INDEX_MCP, TOVA_HAND_MIDDLE_MCP,
                                             TOVA_HAND_RING_MCP, TOVA_HAND_PINKY_MCP};
    bool claimed[2] = {false, false};
    for (std::uint64_t i = 0; i < hands.count && i < TOVA_MAX_HANDS; ++i) {
        const HandRecord& record = hands.records[i];
        const float px = a * record.image[TOVA_HAND_WRIST][0];
        const float py = record.image[TOVA_HAND_WRIST][1];
        const PoseLandmark& pose_left = state.pose[left_wrist];
        const PoseLandmark& pose_right = state.pose[right_wrist];
        // An unseen wrist is given distance 100, so the seen one wins the side. When both are
        // unseen the difference is 0, below the margin, and the hand is skipped.
        const float d_left = confident(pose_left.visibility) ? image_distance(px, py, pose_left, a) : 100.0f;
        const float d_right = confident(pose_right.visibility) ? image_distance(px, py, pose_right, a) : 100.0f;
        const int side = d_right <= d_left ? TOVA_SIDE_RIGHT : TOVA_SIDE_LEFT;
        const float nearest = d_left < d_right ? d_left : d_right;
        // Width 0.3, d_left 0.05, d_right 0.12: the nearest distance is within 0.18 and the
        // difference 0.07 is at least 0.045, so the hand goes to the left.
        if (nearest > hand_reach * width || std::fabs(d_left - d_right) < side_margin * width) {
            continue;
        }
        // A second hand on an already claimed side clears that side, and `claimed` stays set, so
        // any further hand is also refused: an ambiguous side gets no hand at all.
        if (claimed[side]) {
            clear_side(hands, state, side);
            continue;
        }
        claimed[side] = true;
        hands.slot[side] = static_cast<std::int32_t>(i);
        const float palm = hand_distance(record.image[TOVA_HAND_INDEX_MCP], record.image[TOVA_HAND_PINKY_MCP], a);
        if (palm >= min_palm_width) {
            const float pinch = hand_distance(record.image[TOVA_HAND_THUMB_TIP], record.image[TOVA_HAND_INDEX_TIP], a);
            // Pinch is the thumb-to-index tip distance in palm widths, so it does not depend on
            // how far the hand is from the camera; a palm below min_palm_width leaves it at
            // confidence 0.
            state.pinch[side] = {pinch / palm, 1.0f};
        }
        for (int finger = 0; finger < 5; ++finger) {
            const float first = joint_extension(record.image, finger_joints[finger], a);
            const float second = joint_extension(record.image, finger_joints[finger] + 1, a);
            // A finger reads as the lesser extension of its two joints; if either joint is
            // unreadable, the finger keeps confidence 0.
            if (first >= 0.0f && second >= 0.0f) {
                state.fingers[side][finger] = {first < second ? first : second, 1.0f};
            }
        }
    }
}

}  // namespace tova
