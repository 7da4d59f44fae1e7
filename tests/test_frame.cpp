// Frame packet ingest: header checks, body landmark decoding and hand storage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/tracker.hpp"
#include "support/session.hpp"
#include "synth/packet.hpp"
#include "tova.h"
#include "tracking/frame.hpp"

namespace {

using namespace tova::synth;
using namespace tova::test;

// Tests the frame packet path from raw bytes into tracker state. A bad header or a null packet
// fails the update and clears the tracker's frame state, hands and events, yet calibration
// survives. Pose decoding checks each landmark on its own: an out-of-range position or visibility
// zeroes the whole entry, while bad depth or world values drop only those parts. Hand ingest
// copies the first hand_count blocks, keeps the usable ones packed into records, and uses slots to
// map packet hand indices to record indices. The last tests run misaligned buffers and hand-built
// little-endian bytes through the same decoders.
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_value = std::numeric_limits<float>::infinity();

// The decoders take a raw byte pointer, so tests pass the packet struct's own storage instead of a
// serialized copy.
const unsigned char* bytes_of(const tova_frame_packet& packet) {
    return reinterpret_cast<const unsigned char*>(&packet);
}

// Reads the header from the same bytes the pose is decoded from, as a full update would, so the
// header fields land in state too.
void decode_pose(const unsigned char* raw, tova::TrackingState& state) {
    tova::decode_pose(raw, tova::read_header(raw), state);
}

// Copies the bits through memcpy, which avoids aliasing trouble, so a float can be compared by its
// exact bit pattern rather than by value.
std::uint32_t float_bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Describes the state left after a rejected frame: every pose landmark invisible with no depth or
// world data, no hand records, both slots -1 and no queued events.
void expect_cleared(const tova::Tracker& tracker) {
    // Compares bits instead of float values, so the reset aspect must match this exact pattern,
    // sign and rounding included.
    EXPECT_EQ(float_bits(tracker.state.aspect), 0x3FE38E39u);
    EXPECT_EQ(tracker.state.timestamp_ms, 0);
    EXPECT_EQ(tracker.state.sequence, 0u);
    for (const tova::PoseLandmark& landmark : tracker.state.pose) {
        EXPECT_EQ(landmark.visibility, 0.0f);
        EXPECT_FALSE(landmark.has_z);
        EXPECT_FALSE(landmark.has_world);
    }
    EXPECT_EQ(tracker.hand_frame.count, 0u);
    EXPECT_EQ(tracker.hand_frame.slot[0], -1);
    EXPECT_EQ(tracker.hand_frame.slot[1], -1);
    EXPECT_EQ(tracker.events.count, 0u);
}

// ---------------------------------------------------------------------------
// Header checks

struct HeaderCase {
    const char* name;
    // Changes exactly one field of an otherwise acceptable packet, so each case isolates one
    // header rule.
    std::function<void(tova_frame_packet&)> spoil;
};

TEST(FrameHeader, EachBadFieldResetsTheTrackerAndFails) {
    const std::vector<HeaderCase> cases = {
        {"hand_count 3", [](tova_frame_packet& p) { p.hand_count = 3; }},
        {"world_hands 4", [](tova_frame_packet& p) { p.world_hands = 4; }},
        {"aspect 0", [](tova_frame_packet& p) { p.aspect = 0.0f; }},
        {"aspect -0", [](tova_frame_packet& p) { p.aspect = -0.0f; }},
        {"aspect negative", [](tova_frame_packet& p) { p.aspect = -1.0f; }},
        {"aspect NaN", [](tova_frame_packet& p) { p.aspect = nan_value; }},
        {"aspect infinite", [](tova_frame_packet& p) { p.aspect = inf_value; }},
        {"timestamp -1", [](tova_frame_packet& p) { p.timestamp_ms = -1; }},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a fresh session, so one case's reset cannot hide another's.
        Session session;
        session.calibrate();
        ASSERT_EQ(session.raise(), 1);
        ASSERT_EQ(tova_active(session.tracker, 0), 1);
        Frame bad = session.next();
        // The bad frame also carries a hand, so the checks below show the hand is dropped along
        // with the header.
        bad.wrist(0, 8.0f, -1.0f, &open_hand);
        c.spoil(bad.packet);
        // Checks header_valid directly before the full update, which separates the header rule
        // from any later rejection.
        EXPECT_FALSE(tova::header_valid(tova::read_header(bytes_of(bad.packet))));
        EXPECT_EQ(session.update(bad), -1);
        EXPECT_STREQ(tova_last_error(), "Invalid frame metadata");
        EXPECT_EQ(tova_event_count(session.tracker), 0u);
        EXPECT_EQ(tova_active(session.tracker, 0), 0);
        expect_cleared(session.tracker->tracker);
        // Matching was reset but calibration survived: raising again fires at once.
        EXPECT_EQ(session.raise(), 1);
    }
}

TEST(FrameHeader, NullPacketResetsTheTracker) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    // A null packet takes the same path as a bad header: same error text, same reset.
    EXPECT_EQ(tova_update(session.tracker, nullptr), -1);
    EXPECT_STREQ(tova_last_error(), "Invalid frame metadata");
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    expect_cleared(session.tracker->tracker);
}

TEST(FrameHeader, LimitsThatPass) {
    Person person;
    Frame frame(person, 0, 0);
    frame.packet.hand_count = 2;
    frame.packet.world_hands = 3;
    frame.packet.aspect = 0.1f;  // implausible, but that is for the driver to judge
    EXPECT_TRUE(tova::header_valid(tova::read_header(bytes_of(frame.packet))));
    // The smallest positive denormal passes, so the aspect rule asks only for a finite value above
    // zero, not a plausible one.
    frame.packet.aspect = std::numeric_limits<float>::denorm_min();
    // Timestamp and sequence have no upper bound; among the cases above, only a negative timestamp
    // fails.
    frame.packet.timestamp_ms = std::numeric_limits<std::int64_t>::max();
    frame.packet.sequence = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(tova::header_valid(tova::read_header(bytes_of(frame.packet))));

    // A narrow aspect goes through a full update unchanged, with no event (return 0), and is
    // stored as given.
    Session session;
    Frame narrow = session.next();
    narrow.packet.aspect = 0.1f;
    EXPECT_EQ(session.update(narrow), 0);
    EXPECT_EQ(session.tracker->tracker.state.aspect, 0.1f);
}

// ---------------------------------------------------------------------------
// Body landmarks

struct PoseCase {
    const char* name;
    // Bounds are inclusive: 0 and 1 pass for x, y and visibility, while 1.001, -0.001 and any NaN
    // or infinity fail.
    float x, y, visibility;
    bool accepted;
};

TEST(DecodePose, RangeOfPositionAndVisibility) {
    const std::vector<PoseCase> cases = {
        {"x 0", 0.0f, 0.5f, 0.9f, true},
        {"x 1", 1.0f, 0.5f, 0.9f, true},
        {"y 0 and 1", 0.0f, 1.0f, 0.9f, true},
        {"visibility 0", 0.5f, 0.5f, 0.0f, true},
        {"visibility 1", 0.5f, 0.5f, 1.0f, true},
        {"x 1.001", 1.001f, 0.5f, 0.9f, false},
        {"x -0.001", -0.001f, 0.5f, 0.9f, false},
        {"x NaN", nan_value, 0.5f, 0.9f, false},
        {"y 1.001", 0.5f, 1.001f, 0.9f, false},
        {"y infinite", 0.5f, inf_value, 0.9f, false},
        {"visibility 1.5", 0.5f, 0.5f, 1.5f, false},
        {"visibility -0.01", 0.5f, 0.5f, -0.01f, false},
        {"visibility NaN", 0.5f, 0.5f, nan_value, false},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.name);
        tova_frame_packet packet{};
        packet.aspect = 1.0f;
        tova_pose_landmark& raw = packet.pose[20];
        // Field order is x, y, z, visibility, three world coordinates, then the world flag; z 0.25
        // and world flag 1.0 are valid, so only the case's values decide.
        raw = {c.x, c.y, 0.25f, c.visibility, 1.0f, 2.0f, 3.0f, 1.0f};
        tova::TrackingState state;
        state.pose[20].visibility = 0.7f;  // stale content must not survive
        decode_pose(bytes_of(packet), state);
        const tova::PoseLandmark& landmark = state.pose[20];
        if (c.accepted) {
            EXPECT_EQ(landmark.x, c.x);
            EXPECT_EQ(landmark.y, c.y);
            EXPECT_EQ(landmark.visibility, c.visibility);
            EXPECT_TRUE(landmark.has_z);
            EXPECT_EQ(landmark.z, 0.25f);
            EXPECT_TRUE(landmark.has_world);
            EXPECT_EQ(landmark.world_y, 2.0f);
        } else {
            EXPECT_EQ(landmark.x, 0.0f);
            EXPECT_EQ(landmark.y, 0.0f);
            EXPECT_EQ(landmark.visibility, 0.0f);
            EXPECT_EQ(landmark.z, 0.0f);
            EXPECT_FALSE(landmark.has_z);
            EXPECT_FALSE(landmark.has_world);
            EXPECT_EQ(landmark.world_x, 0.0f);
        }
    }
}

// A usable landmark needs visibility of at least 0.6 (0.6 passes, 0.59 fails) and a position
// inside [0, 1]; a visibility of zero left by a rejected landmark is never usable.
TEST(DecodePose, StoredVisibilityZeroIsNotUsable) {
    tova::PoseLandmark landmark;
    landmark.x = 0.5f;
    landmark.y = 0.5f;
    landmark.visibility = 0.0f;
    EXPECT_FALSE(tova::landmark_usable(landmark));
    landmark.visibility = 0.6f;
    EXPECT_TRUE(tova::landmark_usable(landmark));
    landmark.visibility = 0.59f;
    EXPECT_FALSE(tova::landmark_usable(landmark));
    landmark.visibility = 1.0f;
    landmark.x = 1.0f;
    EXPECT_TRUE(tova::landmark_usable(landmark));
    landmark.x = 1.001f;
    EXPECT_FALSE(tova::landmark_usable(landmark));
}

TEST(DecodePose, DepthAndWorldCoordinates) {
    tova_frame_packet packet{};
    packet.timestamp_ms = 77;
    packet.sequence = 9;
    packet.aspect = 1.5f;
    // Infinite depth drops only z; x, y and visibility stay, unlike an out-of-range x, which wipes
    // the landmark.
    packet.pose[1] = {0.5f, 0.5f, inf_value, 0.8f, 1.0f, 2.0f, 3.0f, 1.0f};
    packet.pose[2] = {0.5f, 0.5f, nan_value, 0.8f, 1.0f, 2.0f, 3.0f, 0.999f};
    packet.pose[3] = {0.5f, 0.5f, -0.5f, 0.8f, 1.0f, inf_value, 3.0f, 1.0f};
    packet.pose[4] = {0.5f, 0.5f, -0.5f, 0.8f, 1.0f, 2.0f, nan_value, 1.0f};
    // A world flag of 2.0 also fails, since has_world is set only when the flag is exactly 1.0.
    packet.pose[5] = {0.5f, 0.5f, -0.5f, 0.8f, 1.0f, 2.0f, 3.0f, 2.0f};
    tova::TrackingState state;
    // Seeds finger and pinch confidences so the checks below show decode_pose clears them on every
    // frame.
    state.fingers[1][2] = {0.5f, 1.0f};
    state.pinch[0] = {0.5f, 1.0f};
    decode_pose(bytes_of(packet), state);
    EXPECT_EQ(state.timestamp_ms, 77);
    EXPECT_EQ(state.sequence, 9u);
    EXPECT_EQ(state.aspect, 1.5f);
    EXPECT_EQ(state.fingers[1][2].confidence, 0.0f);
    EXPECT_EQ(state.pinch[0].confidence, 0.0f);

    // Infinite depth: position kept, depth dropped; world present.
    EXPECT_EQ(state.pose[1].visibility, 0.8f);
    EXPECT_FALSE(state.pose[1].has_z);
    EXPECT_EQ(state.pose[1].z, 0.0f);
    EXPECT_TRUE(state.pose[1].has_world);
    EXPECT_EQ(state.pose[1].world_z, 3.0f);
    // A world flag of 0.999 is not 1.0.
    EXPECT_FALSE(state.pose[2].has_world);
    EXPECT_EQ(state.pose[2].world_x, 0.0f);
    EXPECT_EQ(state.pose[2].world_y, 0.0f);
    // One non-finite world coordinate drops all three.
    for (int i : {3, 4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(state.pose[i].has_z);
        EXPECT_EQ(state.pose[i].z, -0.5f);
        EXPECT_FALSE(state.pose[i].has_world);
        EXPECT_EQ(state.pose[i].world_x, 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Hands

struct Ingested {
    // Holds pose state and hand frame side by side, as a tracker does, but with no session around
    // them.
    tova::TrackingState state;
    tova::HandFrame hands;
};

// Runs the header read, pose decode and hand decode in that order, with the header read once and
// shared by both decoders.
Ingested ingest(const tova_frame_packet& packet) {
    Ingested out;
    out.hands.slot[0] = 7;  // stale content must not survive
    out.hands.slot[1] = 7;
    const tova::PacketHeader header = tova::read_header(bytes_of(packet));
    tova::decode_pose(bytes_of(packet), header, out.state);
    tova::decode_hands(bytes_of(packet), header, out.hands, out.state);
    return out;
}

TEST(IngestHands, WorldBitBelongsToThePacketHand) {
    Person person;
    Frame frame(person, 10, 3);
    // world_hands works as a bit mask by packet hand index: the value 2 sets only hand 1's bit, so
    // records[1] alone gets world data.
    frame.wrist(0, 8.0f, 6.0f, &open_hand).wrist(1, 1.0f, 6.0f, &fist_hand);
    frame.packet.world_hands = 2;
    const Ingested in = ingest(frame.packet);
    ASSERT_EQ(in.hands.count, 2u);
    EXPECT_FALSE(in.hands.records[0].has_world);
    EXPECT_TRUE(in.hands.records[1].has_world);
    EXPECT_EQ(in.hands.records[1].image[8][1], frame.packet.hands[1][8].y);
    EXPECT_EQ(in.hands.records[1].world[8][1], frame.packet.hands[1][8].world_y);
    // The world landmarks are passed through unchecked.
    frame.packet.hands[1][3].world_z = nan_value;
    EXPECT_EQ(ingest(frame.packet).hands.count, 2u);
    // These checks use the earlier result: slot[i] gives the record index for packet hand i.
    EXPECT_EQ(in.hands.slot[0], 0);
    EXPECT_EQ(in.hands.slot[1], 1);
}

TEST(IngestHands, RejectedHandLeavesItsSlotToTheNext) {
    Person person;
    Frame frame(person, 10, 3);
    frame.wrist(0, 8.0f, 6.0f, &open_hand).wrist(1, 1.0f, 6.0f, &fist_hand);
    frame.packet.world_hands = 2;
    // 16.01 is just past the magnitude limit of 16, so packet hand 0 is rejected and hand 1 moves
    // down into records[0].
    frame.packet.hands[0][12].x = 16.01f;
    const Ingested in = ingest(frame.packet);
    ASSERT_EQ(in.hands.count, 1u);
    // records[0] now holds packet hand 1, with packet hand 1's world bit.
    EXPECT_EQ(in.hands.records[0].image[0][0], frame.packet.hands[1][0].x);
    EXPECT_TRUE(in.hands.records[0].has_world);
    EXPECT_EQ(in.hands.records[1].image[0][0], 0.0f);
    // A rejected packet hand gets slot -1; the surviving hand 1 points to record 0.
    EXPECT_EQ(in.hands.slot[0], -1);
    EXPECT_EQ(in.hands.slot[1], 0);
}

TEST(IngestHands, CoordinateMagnitudeLimit) {
    struct Case {
        const char* name;
        float value;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"16", 16.0f, true},   {"-16", -16.0f, true},       {"16.01", 16.01f, false},
        {"-16.01", -16.01f, false}, {"NaN", nan_value, false}, {"infinite", inf_value, false},
    };
    // Each axis of image landmark 20 is tested on its own; ±16 passes inclusively, and anything
    // beyond, NaN or infinite fails.
    for (int axis = 0; axis < 3; ++axis) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on axis " + std::to_string(axis));
            tova::HandRecord record;
            record.image[20][axis] = c.value;
            EXPECT_EQ(tova::hand_usable(record), c.usable);
        }
    }
    tova::HandRecord record;
    // World coordinates are not checked, so a NaN there leaves the hand usable.
    record.world[0][0] = nan_value;
    EXPECT_TRUE(tova::hand_usable(record));
}

TEST(IngestHands, OnlyTheFirstHandCountBlocksAreRead) {
    Person person;
    Frame frame(person, 0, 1);
    frame.wrist(0, 8.0f, 6.0f, &open_hand).wrist(1, 1.0f, 6.0f, &fist_hand);
    // Block 1 is filled but never read: with hand_count 1 only block 0 is read, and records[1]
    // stays zeroed.
    frame.packet.hand_count = 1;
    Ingested in = ingest(frame.packet);
    EXPECT_EQ(in.hands.count, 1u);
    EXPECT_EQ(in.hands.records[1].image[0][0], 0.0f);
    frame.packet.hand_count = 0;
    in = ingest(frame.packet);
    EXPECT_EQ(in.hands.count, 0u);
    EXPECT_EQ(in.hands.slot[0], -1);
    EXPECT_EQ(in.hands.slot[1], -1);
}

// ---------------------------------------------------------------------------
// Raw packet bytes

TEST(PacketBytes, UnalignedPacketAndUnusedTail) {
    Session reference;
    Session shifted;
    Person person;
    // t runs 0, 33, ..., 1188, so 37 frames; sequence is t+1, so it is never zero.
    for (std::int64_t t = 0; t <= 1200; t += 33) {
        Frame frame(person, t, static_cast<std::uint64_t>(t + 1));
        // Only the last frame carries a hand; the update must fire on it (return 1) for both
        // buffers.
        if (t == 1188) {
            frame.wrist(0, 8.0f, -1.0f, &open_hand);
        }
        // One spare byte up front puts the copied packet at an odd address, so decoding must not
        // rely on field alignment.
        std::vector<unsigned char> buffer(sizeof frame.packet + 1);
        std::memcpy(buffer.data() + 1, &frame.packet, sizeof frame.packet);
        // Fills four bytes from packet offset 2092 with 0xFF in the shifted copy only; equal
        // results show those tail bytes are ignored.
        std::memset(buffer.data() + 1 + 2092, 0xFF, 4);
        const int expected = tova_update(reference.tracker, &frame.packet);
        EXPECT_EQ(tova_update(shifted.tracker, buffer.data() + 1), expected) << t;
        if (t == 1188) {
            EXPECT_EQ(expected, 1);
        }
    }
    const tova::Tracker& a = reference.tracker->tracker;
    const tova::Tracker& b = shifted.tracker->tracker;
    // The two states must match byte for byte, not just field by field.
    EXPECT_EQ(std::memcmp(&a.state, &b.state, sizeof a.state), 0);
    EXPECT_EQ(a.hand_frame.count, b.hand_frame.count);
    EXPECT_EQ(std::memcmp(a.hand_frame.records[0].image, b.hand_frame.records[0].image,
                          sizeof a.hand_frame.records[0].image),
              0);
    // The public hand accessor must also return identical values from both trackers.
    float left[4] = {};
    float right[4] = {};
    ASSERT_EQ(tova_hand_coordinate(reference.tracker, 0, 8, 1, left), 1);
    ASSERT_EQ(tova_hand_coordinate(shifted.tracker, 0, 8, 1, right), 1);
    EXPECT_EQ(std::memcmp(left, right, sizeof left), 0);
}

TEST(PacketBytes, FieldOffsetsAreLittleEndian) {
    // 2096 bytes, which covers every offset written below.
    unsigned char raw[2096] = {};
    raw[0] = 0x2C;  // timestamp 300
    raw[1] = 0x01;
    // The sequence is 8 bytes at offset 8, so byte 12 holds bit 32: 5 + 2^32.
    raw[8] = 0x05;  // sequence 5 + 2^32
    raw[12] = 0x01;
    const float aspect = 1.25f;
    std::memcpy(raw + 16, &aspect, 4);
    const float landmark[8] = {0.25f, 0.75f, 0.5f, 0.9f, 1.0f, 2.0f, 3.0f, 1.0f};
    // Pose entries start at offset 28 and take 32 bytes each (eight floats), so landmark 32 begins
    // at 28 + 32 * 32 = 1052.
    std::memcpy(raw + 28 + 32 * 32, landmark, sizeof landmark);
    tova::TrackingState state;
    decode_pose(raw, state);
    EXPECT_EQ(state.timestamp_ms, 300);
    EXPECT_EQ(state.sequence, 5u + (std::uint64_t{1} << 32));
    EXPECT_EQ(state.aspect, 1.25f);
    EXPECT_EQ(state.pose[32].x, 0.25f);
    EXPECT_EQ(state.pose[32].y, 0.75f);
    EXPECT_EQ(state.pose[32].world_z, 3.0f);
}

}  // namespace
