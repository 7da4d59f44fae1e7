// Frame packet decoding and hand analysis. The packet is read as
// little-endian bytes at fixed offsets, so the host's pointer needs no
// particular alignment. All landmark arithmetic is in 32-bit floats.
#include "tracking/frame.hpp"

#include <cmath>
#include <cstring>

namespace tova {
namespace {

constexpr std::size_t pose_offset = 28;
constexpr std::size_t pose_stride = 32;
constexpr std::size_t hands_offset = 1084;
constexpr std::size_t hand_stride = 504;
constexpr std::size_t hand_landmark_stride = 24;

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
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float read_f32(const unsigned char* bytes) {
    const std::uint32_t bits = read_u32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool in_unit_range(float value) {
    return std::isfinite(value) && value >= 0.0f && value <= 1.0f;
}

// Aspect-corrected 3D distance between two hand landmarks. x and z are scaled
// before they are subtracted, as everywhere else in the hand analysis, so the
// float rounding is the same for every distance.
float hand_distance(const float (&a)[3], const float (&b)[3], float aspect) {
    const float dx = aspect * a[0] - aspect * b[0];
    const float dy = a[1] - b[1];
    const float dz = aspect * a[2] - aspect * b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Distance in aspect-corrected image units between a point and a body landmark.
float image_distance(float px, float py, const PoseLandmark& landmark, float aspect) {
    return std::hypot(px - aspect * landmark.x, py - landmark.y);
}

}  // namespace

bool packet_header_valid(const unsigned char* packet) {
    if (read_i64(packet) < 0) {
        return false;
    }
    const float aspect = read_f32(packet + 16);
    if (!std::isfinite(aspect) || !(aspect > 0.0f)) {
        return false;
    }
    return read_u32(packet + 20) <= 2 && read_u32(packet + 24) <= 3;
}

void decode_pose(const unsigned char* packet, TrackingState& state) {
    state = TrackingState{};
    state.timestamp_ms = read_i64(packet);
    state.sequence = read_u64(packet + 8);
    state.aspect = read_f32(packet + 16);
    for (int i = 0; i < pose_landmarks; ++i) {
        const unsigned char* at = packet + pose_offset + pose_stride * static_cast<std::size_t>(i);
        const float x = read_f32(at);
        const float y = read_f32(at + 4);
        const float z = read_f32(at + 8);
        const float visibility = read_f32(at + 12);
        if (!in_unit_range(x) || !in_unit_range(y) || !in_unit_range(visibility)) {
            continue;
        }
        PoseLandmark& landmark = state.pose[i];
        landmark.x = x;
        landmark.y = y;
        landmark.visibility = visibility;
        landmark.has_z = std::isfinite(z);
        landmark.z = landmark.has_z ? z : 0.0f;
        const float world_x = read_f32(at + 16);
        const float world_y = read_f32(at + 20);
        const float world_z = read_f32(at + 24);
        const float world_flag = read_f32(at + 28);
        if (world_flag == 1.0f && std::isfinite(world_x) && std::isfinite(world_y) &&
            std::isfinite(world_z)) {
            landmark.world_x = world_x;
            landmark.world_y = world_y;
            landmark.world_z = world_z;
            landmark.has_world = true;
        }
    }
}

void ingest_hands(const unsigned char* packet, HandFrame& hands, TrackingState& state,
                  std::int32_t (&slot)[2]) {
    hands = HandFrame{};
    hands.timestamp_ms = read_i64(packet);
    hands.sequence = read_u64(packet + 8);
    hands.aspect = read_f32(packet + 16);
    const std::uint32_t hand_count = read_u32(packet + 20);
    const std::uint32_t world_hands = read_u32(packet + 24);
    for (std::uint32_t i = 0; i < hand_count && i < 2; ++i) {
        HandRecord& record = hands.records[hands.count];
        record = HandRecord{};
        record.has_world = ((world_hands >> i) & 1u) != 0;
        const unsigned char* hand = packet + hands_offset + hand_stride * i;
        for (int j = 0; j < hand_landmarks; ++j) {
            const unsigned char* at = hand + hand_landmark_stride * static_cast<std::size_t>(j);
            for (int axis = 0; axis < 3; ++axis) {
                record.image[j][axis] = read_f32(at + 4 * axis);
                record.world[j][axis] = read_f32(at + 12 + 4 * axis);
            }
        }
        if (hand_usable(record)) {
            ++hands.count;
        }
    }
    const HandReadings readings = analyse_hands(hands, state);
    std::memcpy(state.fingers, readings.fingers, sizeof state.fingers);
    std::memcpy(state.pinch, readings.pinch, sizeof state.pinch);
    slot[0] = readings.slot[0];
    slot[1] = readings.slot[1];
}

bool landmark_usable(const PoseLandmark& landmark) {
    return in_unit_range(landmark.x) && in_unit_range(landmark.y) &&
           std::isfinite(landmark.visibility) && landmark.visibility >= 0.6f &&
           landmark.visibility <= 1.0f;
}

bool hand_usable(const HandRecord& record) {
    for (const auto& point : record.image) {
        for (float value : point) {
            if (!std::isfinite(value) || std::fabs(value) > 16.0f) {
                return false;
            }
        }
    }
    return true;
}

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
    const float length = std::sqrt(uu * vv);
    if (length < 1e-7f) {
        return -1.0f;
    }
    const float c = -(ux * vx + uy * vy + uz * vz) / length;
    const float extension = (c - 0.2f) / 0.7f;
    if (extension < 0.0f) {
        return 0.0f;
    }
    return extension > 1.0f ? 1.0f : extension;
}

HandReadings analyse_hands(const HandFrame& hands, const TrackingState& state) {
    HandReadings readings;
    const float a = state.aspect;
    const PoseLandmark& left = state.pose[left_shoulder];
    const PoseLandmark& right = state.pose[right_shoulder];
    const float width = std::hypot(a * left.x - a * right.x, left.y - right.y);
    if (!(width >= 0.08f)) {
        return readings;
    }
    static constexpr int finger_joints[5] = {1, 5, 9, 13, 17};
    bool claimed[2] = {false, false};
    for (std::uint64_t i = 0; i < hands.count && i < 2; ++i) {
        const HandRecord& record = hands.records[i];
        const float px = a * record.image[0][0];
        const float py = record.image[0][1];
        const PoseLandmark& pose_left = state.pose[left_wrist];
        const PoseLandmark& pose_right = state.pose[right_wrist];
        const float d_left = pose_left.visibility >= 0.6f ? image_distance(px, py, pose_left, a) : 100.0f;
        const float d_right = pose_right.visibility >= 0.6f ? image_distance(px, py, pose_right, a) : 100.0f;
        const int side = d_right <= d_left ? 1 : 0;
        const float nearest = d_left < d_right ? d_left : d_right;
        if (nearest > 0.6f * width || std::fabs(d_left - d_right) < 0.15f * width) {
            continue;
        }
        if (claimed[side]) {
            for (FingerReading& finger : readings.fingers[side]) {
                finger = FingerReading{};
            }
            readings.pinch[side] = PinchReading{};
            readings.slot[side] = -1;
            continue;
        }
        claimed[side] = true;
        readings.slot[side] = static_cast<std::int32_t>(i);
        const float palm = hand_distance(record.image[5], record.image[17], a);
        if (palm >= 0.005f) {
            readings.pinch[side] = {hand_distance(record.image[4], record.image[8], a) / palm, 1.0f};
        }
        for (int finger = 0; finger < 5; ++finger) {
            const float first = joint_extension(record.image, finger_joints[finger], a);
            const float second = joint_extension(record.image, finger_joints[finger] + 1, a);
            if (first >= 0.0f && second >= 0.0f) {
                readings.fingers[side][finger] = {first < second ? first : second, 1.0f};
            }
        }
    }
    return readings;
}

}  // namespace tova
