// Decoded frame records and the functions that fill them from a frame packet:
// header checks, body landmarks, hands, and the per-side hand readings.
// Everything here works on fixed-size records and never allocates.
#pragma once

#include <cmath>
#include <cstdint>

#include "tova.h"

namespace tova {

inline constexpr int pose_landmarks = TOVA_POSE_LANDMARKS;
inline constexpr int hand_landmarks = TOVA_HAND_LANDMARKS;

// The length of (x, y), computed in double and rounded once: the same float
// in every build, where the C libraries' hypotf differ in the last bit (the
// WebAssembly module's rounds the sum of squares to float first). For finite
// arguments.
inline float planar_length(float x, float y) {
    const double dx = x;
    const double dy = y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Body landmark numbers the tracking code relies on.
inline constexpr int nose = TOVA_LANDMARK_NOSE;
inline constexpr int left_ear = TOVA_LANDMARK_LEFT_EAR;
inline constexpr int right_ear = TOVA_LANDMARK_RIGHT_EAR;
inline constexpr int left_shoulder = TOVA_LANDMARK_LEFT_SHOULDER;
inline constexpr int right_shoulder = TOVA_LANDMARK_RIGHT_SHOULDER;
inline constexpr int left_wrist = TOVA_LANDMARK_LEFT_WRIST;
inline constexpr int right_wrist = TOVA_LANDMARK_RIGHT_WRIST;

// The cleared state's aspect: 16/9 as a float (bit pattern 0x3FE38E39).
inline constexpr float default_aspect = 16.0f / 9.0f;

struct PoseLandmark {
    float x = 0.0f;           // normalised image x, 0..1
    float y = 0.0f;           // normalised image y, 0..1
    float visibility = 0.0f;  // 0..1; 0 when cleared
    float z = 0.0f;           // relative depth; 0 when absent
    bool has_z = false;
    float world_x = 0.0f;
    float world_y = 0.0f;
    float world_z = 0.0f;
    bool has_world = false;
};

struct FingerReading {
    float extension = 0.0f;   // 0 bent .. 1 straight
    float confidence = 0.0f;  // 1: valid reading, 0: none
};

struct PinchReading {
    float ratio = 0.0f;       // thumb tip to index tip over palm width
    float confidence = 0.0f;  // 1: valid reading, 0: none
};

// Sides are 0 (left) and 1 (right); fingers thumb, index, middle, ring, pinky.
struct TrackingState {
    std::int64_t timestamp_ms = 0;
    std::uint64_t sequence = 0;
    float aspect = default_aspect;
    PoseLandmark pose[pose_landmarks];
    FingerReading fingers[2][5];
    PinchReading pinch[2];
    std::uint64_t off_range = 0;  // bit i: body landmark i came with x, y or visibility outside 0..1
};

struct HandRecord {
    float image[hand_landmarks][3] = {};  // normalised image x, y, z
    float world[hand_landmarks][3] = {};  // detector world x, y, z
    bool has_world = false;
};

// The hands of the latest packet that passed the coordinate check, packed
// from records[0], and the record each side was given (-1: none).
struct HandFrame {
    HandRecord records[TOVA_MAX_HANDS];
    std::uint64_t count = 0;
    std::int32_t slot[2] = {-1, -1};
};

// The packet's header fields, read once.
struct PacketHeader {
    std::int64_t timestamp_ms = 0;
    std::uint64_t sequence = 0;
    float aspect = 0.0f;
    std::uint32_t hand_count = 0;
    std::uint32_t world_hands = 0;
};

PacketHeader read_header(const unsigned char* packet);

// The header field a packet is refused for, in the order they are checked:
// a negative time, an aspect that is not finite or not above 0, more than two
// hands, a world bit for a hand slot that does not exist.
enum class HeaderFault { none, negative_time, aspect, hand_count, world_hands };

HeaderFault header_fault(const PacketHeader& header);

inline bool header_valid(const PacketHeader& header) { return header_fault(header) == HeaderFault::none; }

// Replaces the whole state from the header and the packet's body landmarks.
void decode_pose(const unsigned char* packet, const PacketHeader& header, TrackingState& state);

// Replaces `hands` from the packet's hand blocks, then analyses them against
// the body landmarks already decoded into `state`.
void decode_hands(const unsigned char* packet, const PacketHeader& header, HandFrame& hands,
                  TrackingState& state);

// Finite x, y, visibility with x, y in [0, 1] and visibility in [0.6, 1].
bool landmark_usable(const PoseLandmark& landmark);

// Every image coordinate finite and of magnitude at most 16.
bool hand_usable(const HandRecord& record);

// Straightness of the joint at landmark k + 1 in [0, 1], or -1 when it cannot
// be measured.
float joint_extension(const float (&landmarks)[hand_landmarks][3], int k, float aspect);

// Assigns the hands to the person's sides (replacing hands.slot) and replaces
// the state's finger and pinch readings with those of the assigned hands.
void analyse_hands(HandFrame& hands, TrackingState& state);

}  // namespace tova
