/*
 * Drives the C interface end to end without the session helper: a tracker is created from a
 * configuration and fed still frames every 33 ms up to 1089 ms before any gesture. One test raises
 * the left wrist and checks that it fires once, holds, is released and survives export; the other
 * closes a right hand into a fist and checks that the interaction fires once after its hold time.
 */
#include <gtest/gtest.h>

#include <string>

#include "testkit/configs.hpp"
#include "testkit/packet.hpp"
#include "tova.h"

using namespace tova::test;

TEST(Smoke, RaiseLeftHandFiresOnce) {
    tova_tracker* tracker = tova_create(raise_config);
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    Person person;
    std::uint64_t seq = 1;
    std::int64_t t = 0;
    // Thirty-four still frames, t = 0 to 1089 ms, none of which may fire.
    for (; t <= 1100; t += 33) {
        Frame frame(person, t, seq++);
        ASSERT_EQ(tova_update(tracker, &frame.packet), 0);
    }
    // t is 1122 here, the first value past the loop.
    Frame up(person, t, seq++);
    up.wrist(0, 8.0f, -1.0f);
    EXPECT_EQ(tova_update(tracker, &up.packet), 1);
    EXPECT_STREQ(tova_event_id(tracker, 0), "raise");
    EXPECT_STREQ(tova_event_action(tracker, 0), "jump");
    EXPECT_EQ(tova_active(tracker, 0), 1);
    t += 33;
    Frame still_up(person, t, seq++);
    still_up.wrist(0, 8.0f, -1.0f);
    EXPECT_EQ(tova_update(tracker, &still_up.packet), 0);
    EXPECT_EQ(tova_active(tracker, 0), 1);
    t += 33;
    Frame down(person, t, seq++);
    EXPECT_EQ(tova_update(tracker, &down.packet), 0);
    EXPECT_EQ(tova_active(tracker, 0), 0);
    std::uint64_t size = tova_export(tracker, nullptr, 0);
    std::string text(size, '\0');
    EXPECT_EQ(tova_export(tracker, text.data(), size), size);
    EXPECT_NE(text.find("\"action\": \"jump\""), std::string::npos);
    tova_destroy(tracker);
}

TEST(Smoke, FistInteractionWithHandAnalysis) {
    const char* json = R"({"schema_version": 2, "inputs": [
      {"id": "grab", "name": "", "action": "",
       "steps": [{"id": "s", "constraints": [
         {"id": "g", "landmark": "right_wrist", "cell": [-9, -9, 27, 27], "type": "interaction", "priority": "high",
          "interaction": {"hand": "right", "gesture": "fist", "hold_ms": 100}}]}]}]})";
    tova_tracker* tracker = tova_create(json);
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    Person person;
    std::uint64_t seq = 1;
    std::int64_t t = 0;
    for (; t <= 1100; t += 33) {
        Frame frame(person, t, seq++);
        // An open right hand stays at the wrist through the still frames; the hand query below
        // confirms that side 1 is stored before the fist begins.
        frame.wrist(1, 2.0f, 7.0f, &open_hand);
        ASSERT_EQ(tova_update(tracker, &frame.packet), 0);
    }
    float out[4];
    ASSERT_EQ(tova_hand_coordinate(tracker, 1, 0, 0, out), 1);
    int fired = 0;
    // Six fist frames span 165 ms, more than the 100 ms hold, and exactly one of them fires.
    for (int i = 0; i < 6; ++i, t += 33) {
        Frame frame(person, t, seq++);
        frame.wrist(1, 2.0f, 7.0f, &fist_hand);
        fired += tova_update(tracker, &frame.packet);
    }
    EXPECT_EQ(fired, 1);
    tova_destroy(tracker);
}
