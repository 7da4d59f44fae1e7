// Decoded frame records and the functions that fill them from a frame packet:
// header checks, body landmarks, hands, and the per-side hand readings.
// Everything here works on fixed-size records and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tova {

inline constexpr std::size_t packet_size = 2096;
inline constexpr int pose_landmarks = 33;
inline constexpr int hand_landmarks = 21;

// Body landmark numbers the tracking code relies on.
inline constexpr int nose = 0;
inline constexpr int left_ear = 7;
inline constexpr int right_ear = 8;
inline constexpr int left_shoulder = 11;
inline constexpr int right_shoulder = 12;
inline constexpr int left_wrist = 15;
inline constexpr int right_wrist = 16;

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
};

struct HandRecord {
    float image[hand_landmarks][3] = {};  // normalised image x, y, z
    float world[hand_landmarks][3] = {};  // detector world x, y, z
    bool has_world = false;
};

struct HandFrame {
    std::int64_t timestamp_ms = 0;
    std::uint64_t sequence = 0;
    float aspect = 1.0f;
    HandRecord records[2];
    std::uint64_t count = 0;  // accepted hands, packed from records[0]
};

struct HandReadings {
    FingerReading fingers[2][5];
    PinchReading pinch[2];
    std::int32_t slot[2] = {-1, -1};  // record index per side; -1: none
};

// Header checks of a packet (non-null): timestamp, aspect, hand counts.
bool packet_header_valid(const unsigned char* packet);

// Replaces the whole state from the packet header and body landmarks.
void decode_pose(const unsigned char* packet, TrackingState& state);

// Replaces `hands` from the packet, then runs the hand analysis into the
// state's readings and `slot`.
void ingest_hands(const unsigned char* packet, HandFrame& hands, TrackingState& state,
                  std::int32_t (&slot)[2]);

// Finite x, y, visibility with x, y in [0, 1] and visibility in [0.6, 1].
bool landmark_usable(const PoseLandmark& landmark);

// Every image coordinate finite and of magnitude at most 16.
bool hand_usable(const HandRecord& record);

// Straightness of the joint at landmark k + 1 in [0, 1], or -1 when it cannot
// be measured.
float joint_extension(const float (&landmarks)[hand_landmarks][3], int k, float aspect);

// Side assignment and finger and pinch readings for the current frame.
HandReadings analyse_hands(const HandFrame& hands, const TrackingState& state);

}  // namespace tova
