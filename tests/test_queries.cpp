// Queries after an update: events and their texts, hold state, and body and
// hand landmark coordinates of the latest packet.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "synth/packet.hpp"
#include "tova.h"

namespace {

using namespace tova::synth;
using namespace tova::test;

// Infinity and NaN are fed into landmark fields to show which coordinate spaces reject a
// non-finite value and which still answer.
constexpr float inf_value = std::numeric_limits<float>::infinity();
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------------------
// Events and hold state

const char* two_inputs = R"({"schema_version": 2, "inputs": [
  {"id": "first", "name": "", "action": "one",
   "steps": [{"id": "up", "constraints": [
     {"id": "c", "landmark": "left_wrist", "cell": [7, -2, 3, 3], "type": "required", "priority": "high"}]}]},
  {"id": "second", "name": "", "action": "two",
   "steps": [{"id": "up", "constraints": [
     {"id": "c", "landmark": "left_wrist", "cell": [6, -3, 5, 5], "type": "required", "priority": "high"}]}]}]})";

// Both inputs watch the same landmark and both cells take the raised left wrist, so one raise
// fires two events; they are listed in the order the configuration declares the inputs, and index
// 2, past the last event, gives null texts and an inactive hold.
TEST(EventQueries, EventsInConfigurationOrder) {
    Session session(two_inputs);
    session.calibrate();
    ASSERT_EQ(session.raise(), 2);
    EXPECT_EQ(tova_event_count(session.tracker), 2u);
    EXPECT_STREQ(tova_event_id(session.tracker, 0), "first");
    EXPECT_STREQ(tova_event_action(session.tracker, 0), "one");
    EXPECT_STREQ(tova_event_id(session.tracker, 1), "second");
    EXPECT_STREQ(tova_event_action(session.tracker, 1), "two");
    EXPECT_EQ(tova_event_id(session.tracker, 2), nullptr);
    EXPECT_EQ(tova_event_action(session.tracker, 2), nullptr);
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    EXPECT_EQ(tova_active(session.tracker, 1), 1);
    EXPECT_EQ(tova_active(session.tracker, 2), 0);
}

// Event texts point into the loaded configuration: the same input firing in a later frame hands
// back the very same addresses, and the texts stay readable after the event list is emptied.
TEST(EventQueries, TextsAreTheConfigurationsOwn) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    const char* id = tova_event_id(session.tracker, 0);
    const char* action = tova_event_action(session.tracker, 0);
    EXPECT_EQ(tova_event_id(session.tracker, 1), nullptr);
    // Held: no new event; the view of the previous frame is gone.
    EXPECT_EQ(session.raise(), 0);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_event_id(session.tracker, 0), nullptr);
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    // Lowering ends the hold without an event, which lets the next raise fire again.
    EXPECT_EQ(session.rest(), 0);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    ASSERT_EQ(session.raise(), 1);
    // Pointers, not strings, are compared: each firing of the input returns the same stored
    // address for its id and its action.
    EXPECT_EQ(tova_event_id(session.tracker, 0), id);
    EXPECT_EQ(tova_event_action(session.tracker, 0), action);
    EXPECT_STREQ(id, "raise");
    EXPECT_STREQ(action, "jump");

    // After the reset, index 0 is out of range, so both text queries give null.
    tova_reset(session.tracker, 0);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_event_id(session.tracker, 0), nullptr);
    EXPECT_EQ(tova_event_action(session.tracker, 0), nullptr);
    // The texts themselves outlive the reset.
    EXPECT_STREQ(id, "raise");
}

// One raise of the left wrist fires once; keeping it up keeps the input active without a second
// event, lowering clears the hold, and the exported configuration still carries the input's
// action.
TEST(EventQueries, RaiseLeftHandFiresOnceThenHoldsUntilLowered) {
    Session session;
    session.calibrate();
    EXPECT_EQ(session.raise(), 1);
    EXPECT_STREQ(tova_event_id(session.tracker, 0), "raise");
    EXPECT_STREQ(tova_event_action(session.tracker, 0), "jump");
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    EXPECT_EQ(session.raise(), 0);
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    EXPECT_EQ(session.rest(), 0);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    // A call with no buffer and zero capacity reports the size needed; the second call writes into
    // a buffer of exactly that size and returns the same count.
    std::uint64_t size = tova_export(session.tracker, nullptr, 0);
    std::string text(size, '\0');
    EXPECT_EQ(tova_export(session.tracker, text.data(), size), size);
    EXPECT_NE(text.find("\"action\": \"jump\""), std::string::npos);
}

// The identical frame is fed twice; the repeat is gated out, reports no event and leaves the event
// view empty even though the frame before it fired.
TEST(EventQueries, GatedFrameHasNoEvents) {
    Session session;
    session.calibrate();
    Frame up = session.next();
    up.wrist(0, 8.0f, -1.0f);
    ASSERT_EQ(session.update(up), 1);
    EXPECT_EQ(session.update(up), 0);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_event_id(session.tracker, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Body coordinates

struct Body : ::testing::Test {
    Session session;
    // Timestamp 0 and sequence 1; tests change this packet in place and call next_frame before
    // feeding it again.
    Frame frame{session.person, 0, 1};
    // Sentinel -7 in each slot shows whether a failing query wrote anything into the output.
    float out[4] = {-7, -7, -7, -7};

    // Feeds the current frame, then queries one landmark in one space; the update only has to be
    // non-negative, because a gated frame returns 0.
    int read(std::uint32_t landmark, std::uint32_t space) {
        EXPECT_GE(session.update(frame), 0);
        return tova_coordinate(session.tracker, landmark, space, out);
    }
    // Moves the frame 33 ms later and one sequence number on, so the next update is a new frame
    // rather than a repeat.
    void next_frame() {
        frame.packet.timestamp_ms += 33;
        frame.packet.sequence += 1;
    }
    void expect_untouched() {
        for (float value : out) {
            EXPECT_EQ(value, -7.0f);
        }
    }
};

// Space 0 gives image x and y, depth and visibility; space 1 gives world x, y and z; space 2 gives
// the world coordinates with y negated (2.5 becomes -2.5). The fourth slot is the visibility in
// every space.
TEST_F(Body, ThreeSpaces) {
    frame.packet.pose[25] = {0.25f, 0.75f, -0.125f, 0.9f, 1.5f, 2.5f, 3.5f, 1.0f};
    ASSERT_EQ(read(25, 0), 1);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.75f);
    EXPECT_EQ(out[2], -0.125f);
    EXPECT_EQ(out[3], 0.9f);
    ASSERT_EQ(tova_coordinate(session.tracker, 25, 1, out), 1);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 2.5f);
    EXPECT_EQ(out[2], 3.5f);
    EXPECT_EQ(out[3], 0.9f);
    ASSERT_EQ(tova_coordinate(session.tracker, 25, 2, out), 1);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], -2.5f);
    EXPECT_EQ(out[2], 3.5f);
    EXPECT_EQ(out[3], 0.9f);
}

// Visibility must lie between 0.6 and 1.0 inclusive for a body landmark to be reported in any of
// the three spaces: 0.59 and 0.0 fall below the range, 1.5 lies above it.
TEST_F(Body, VisibilityThreshold) {
    struct Case {
        float visibility;
        int result;
    };
    for (const Case c : {Case{0.6f, 1}, Case{1.0f, 1}, Case{0.59f, 0}, Case{0.0f, 0}, Case{1.5f, 0}}) {
        SCOPED_TRACE(c.visibility);
        next_frame();
        frame.packet.pose[25] = {0.5f, 0.5f, 0.0f, c.visibility, 1.0f, 1.0f, 1.0f, 1.0f};
        for (std::uint32_t space = 0; space < 3; ++space) {
            EXPECT_EQ(read(25, space), c.result);
        }
    }
}

// Depth and world position are checked apart: an infinite or NaN depth hides only space 0, while a
// world flag other than exactly 1.0 (here 0.999) hides spaces 1 and 2 and leaves space 0 working.
TEST_F(Body, DepthAndWorldAreSeparate) {
    frame.packet.pose[25] = {0.5f, 0.5f, inf_value, 0.9f, 1.0f, 2.0f, 3.0f, 1.0f};
    frame.packet.pose[26] = {0.5f, 0.5f, nan_value, 0.9f, 1.0f, 2.0f, 3.0f, 1.0f};
    frame.packet.pose[27] = {0.5f, 0.5f, 0.1f, 0.9f, 1.0f, 2.0f, 3.0f, 0.999f};
    EXPECT_EQ(read(25, 0), 0);
    // Space 0 failed, so the sentinel is still in every slot.
    expect_untouched();
    EXPECT_EQ(tova_coordinate(session.tracker, 25, 1, out), 1);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(tova_coordinate(session.tracker, 26, 0, out), 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 26, 2, out), 1);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(tova_coordinate(session.tracker, 27, 0, out), 1);
    EXPECT_EQ(out[2], 0.1f);
    EXPECT_EQ(tova_coordinate(session.tracker, 27, 1, out), 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 27, 2, out), 0);
}

TEST_F(Body, HeadFromEarsOrNose) {
    frame.packet.pose[0] = {0.5f, 0.2f, 0.0f, 0.95f, 0.0f, 0.3f, 0.0f, 1.0f};
    frame.packet.pose[7] = {0.55f, 0.25f, -0.25f, 0.8f, 0.05f, 0.25f, 0.5f, 1.0f};
    frame.packet.pose[8] = {0.45f, 0.15f, -0.75f, 0.7f, -0.05f, 0.35f, 0.25f, 1.0f};
    ASSERT_EQ(read(33, 0), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.2f);
    EXPECT_EQ(out[2], -0.5f);
    EXPECT_EQ(out[3], 0.7f);  // the less visible ear
    // Space 2 averages the ears' world coordinates and negates y: -(0.25 + 0.35) / 2 = -0.3, and z
    // is (0.5 + 0.25) / 2 = 0.375.
    ASSERT_EQ(tova_coordinate(session.tracker, 33, 2, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], -0.3f);
    EXPECT_EQ(out[2], 0.375f);

    // One ear without depth: the head has none, but keeps its world position.
    next_frame();
    frame.packet.pose[8].z = inf_value;
    EXPECT_EQ(read(33, 0), 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 33, 1, out), 1);
    EXPECT_FLOAT_EQ(out[1], 0.3f);

    // One ear without world coordinates: the head has none either.
    next_frame();
    // Restores the ear depth, so only the world flag differs from the first frame.
    frame.packet.pose[8].z = 0.0f;
    frame.packet.pose[7].world_flag = 0.0f;
    EXPECT_EQ(read(33, 0), 1);
    EXPECT_EQ(tova_coordinate(session.tracker, 33, 1, out), 0);

    // An ear below 0.6: the nose stands in, with its own visibility.
    next_frame();
    // Both ears have world coordinates again; only the second ear's visibility now fails.
    frame.packet.pose[7].world_flag = 1.0f;
    frame.packet.pose[8].visibility = 0.59f;
    ASSERT_EQ(read(33, 0), 1);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 0.2f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.95f);
    ASSERT_EQ(tova_coordinate(session.tracker, 33, 1, out), 1);
    EXPECT_EQ(out[1], 0.3f);

    // ... unless the nose is not visible enough either.
    next_frame();
    frame.packet.pose[0].visibility = 0.59f;
    // The sentinel is set again because the earlier reads overwrote out[0].
    out[0] = -7.0f;
    EXPECT_EQ(read(33, 0), 0);
    EXPECT_EQ(out[0], -7.0f);
}

// Coordinates come from the latest packet even when its repeated timestamp gates the update out; a
// reset clears them.
TEST_F(Body, LatestPacketEvenWhenGated) {
    ASSERT_EQ(read(11, 0), 1);
    const float first_x = out[0];
    frame.landmark_image(11, 0.7f, 0.5f);  // same timestamp: gated out
    ASSERT_EQ(read(11, 0), 1);
    EXPECT_EQ(out[0], 0.7f);
    // Makes sure the first reading differed, so the 0.7 above can only come from the gated packet.
    EXPECT_NE(first_x, 0.7f);
    tova_reset(session.tracker, 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 0);
}

// ---------------------------------------------------------------------------
// Hand coordinates

struct Hands : Body {
    // Runs before each Hands test, so each one starts from a packet holding a single hand, on side
    // 0, shaped as open_hand.
    void SetUp() override {
        frame.wrist(0, 8.0f, 6.0f, &open_hand);  // a left hand only
    }
};

// Only the side present in the packet answers: side 1 fails and writes nothing, while side 0
// returns the packet's own values in spaces 0 and 1, y negated in space 2, and 1.0 in the fourth
// slot.
TEST_F(Hands, AssignedSideOnly) {
    ASSERT_EQ(session.update(frame), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 1, 0, 0, out), 0);
    expect_untouched();
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 0, out), 1);
    EXPECT_EQ(out[0], frame.packet.hands[0][8].x);
    EXPECT_EQ(out[1], frame.packet.hands[0][8].y);
    EXPECT_EQ(out[2], frame.packet.hands[0][8].z);
    EXPECT_EQ(out[3], 1.0f);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 1, out), 1);
    EXPECT_EQ(out[0], frame.packet.hands[0][8].world_x);
    EXPECT_EQ(out[1], frame.packet.hands[0][8].world_y);
    EXPECT_EQ(out[2], frame.packet.hands[0][8].world_z);
    EXPECT_EQ(out[3], 1.0f);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 2, out), 1);
    EXPECT_EQ(out[1], -frame.packet.hands[0][8].world_y);
    EXPECT_EQ(out[3], 1.0f);
}

// The world_hands bits say which hands carry world coordinates; with hand 0's bit clear, only the
// image space answers for it.
TEST_F(Hands, WorldBitClear) {
    frame.packet.world_hands = 2;  // bit of a hand the packet does not have
    ASSERT_EQ(session.update(frame), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 0, out), 1);
    // A null output buffer fails the query as well.
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 1, nullptr), 0);
    out[0] = -7.0f;
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 1, out), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 8, 2, out), 0);
    EXPECT_EQ(out[0], -7.0f);
}

// Hand image coordinates are taken at any finite value, 12.0 included; a NaN world value fails
// only that landmark's world spaces, and its neighbour 18 still answers.
TEST_F(Hands, NoRangeTestButFiniteness) {
    frame.packet.hands[0][20].x = 12.0f;           // far outside the image, still usable
    frame.packet.hands[0][19].world_y = nan_value;  // world values are never checked on ingest
    ASSERT_EQ(session.update(frame), 0);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 20, 0, out), 1);
    EXPECT_EQ(out[0], 12.0f);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 19, 0, out), 1);
    out[0] = -7.0f;
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 19, 1, out), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 19, 2, out), 0);
    EXPECT_EQ(out[0], -7.0f);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 18, 1, out), 1);
}

// A failed update (null packet, -1) and a successful reload each drop the stored hands, so queries
// fail until a new packet is fed.
TEST_F(Hands, ClearedByResetAndFailedUpdate) {
    ASSERT_EQ(session.update(frame), 0);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, out), 1);
    EXPECT_EQ(tova_update(session.tracker, nullptr), -1);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, out), 0);
    next_frame();
    ASSERT_EQ(session.update(frame), 0);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, out), 1);
    ASSERT_EQ(tova_load(session.tracker, raise_config), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, out), 0);
}

}  // namespace
