// Calibration of the body grid, smoothing, body space, the head landmark,
// the runtime resets and frame gating.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/engine.hpp"
#include "support/rig.hpp"
#include "tova.h"
#include "tracking/body.hpp"

using namespace tova;
using namespace tova::test;

namespace {

// Feeds default frames at `cadence` from t = 0; returns the time of the
// frame that completed calibration, or -1. `change` may alter the person
// from a given frame time on.
std::int64_t completion_time(Rig& rig, std::int64_t cadence, std::int64_t change_at = -1,
                             Person changed = {}) {
    // Frames run from t = 0 up to 3000 inclusive. A person who never calibrates in that span
    // yields -1.
    for (std::int64_t t = 0; t <= 3000; t += cadence) {
        // rig.person is overwritten and not restored, so every frame from the first one at or
        // after change_at uses the changed person.
        if (change_at >= 0 && t >= change_at) {
            rig.person = changed;
        }
        // The sequence is t + 1, so each frame's sequence is above the previous one and passes the
        // frame gate checked in the Gating tests.
        Frame frame(rig.person, t, static_cast<std::uint64_t>(t + 1));
        rig.feed(frame);
        // Checking after each feed makes the returned time that of the frame that completed
        // calibration, not a later one.
        if (rig.runtime->body.calibrated) {
            return t;
        }
    }
    return -1;
}

// Two inputs whose attempts run as soon as the grid exists: "reach" is
// positional (its first step is done by the hanging left wrist, its second
// never), "grab" only has an interaction zone on the right wrist.
Configuration attempts_configuration() {
    Input reach = make_input("reach", {make_step("low", {zone("down", 15, {6, 5, 4, 6})}),
                                       make_step("high", {zone("up", 15, {7, -2, 3, 3})})});
    Input grab = make_input(
        "grab", {make_step("s", {interaction_zone("g", 16, {-5, 5, 9, 9}, Hand::right, HandGesture::fist, 60000)})});
    // The order fixes the indices: rig.normal(0) is reach and rig.normal(1) is grab in the tests
    // below.
    std::vector<Input> inputs;
    inputs.push_back(std::move(reach));
    inputs.push_back(std::move(grab));
    return configuration_of(std::move(inputs));
}

}  // namespace

// Each case traces the rule in the test name. At cadence 33 the first frame at or past 1000 is 31
// × 33 = 1023, which is the 32nd frame. At cadence 200 the frame at 1000 is only the 6th, so the
// 10th frame at 1800 completes it. At cadence 100 the frame at 1000 is the 11th, so both limits
// are met at once.
TEST(Calibration, CompletesOnFirstFrameAtLeastOneSecondAndTenFramesIn) {
    struct Case {
        std::int64_t cadence;
        std::int64_t expected;
    };
    for (const Case c : {Case{33, 1023}, Case{200, 1800}, Case{100, 1000}}) {
        Rig rig(Configuration{});
        EXPECT_EQ(completion_time(rig, c.cadence), c.expected) << "cadence " << c.cadence;
        // 0.04 is 0.2 × the 0.2 shoulder width of the default person, the same unit = 0.2 × width
        // rule checked for width 0.081 below.
        EXPECT_FLOAT_EQ(rig.runtime->body.unit, 0.04f);
        // The calibrated copy takes the same unit at completion, and both copies are marked
        // calibrated and valid.
        EXPECT_EQ(rig.runtime->calibrated_body.unit, rig.runtime->body.unit);
        EXPECT_TRUE(rig.runtime->calibrated_body.calibrated);
        EXPECT_TRUE(rig.runtime->calibrated_body.valid);
    }
}

TEST(Calibration, MovingOrChangingSizeRestartsTheCollection) {
    struct Case {
        const char* what;
        Person changed;
        std::int64_t expected;
    };
    // The change lands on the frame at 495 = 15 × 33. A restart begins collecting again there, so
    // completion moves to 495 + 1023 = 1518. A centre x of 0.522 is a 0.022 drift, or 0.11 of the
    // 0.2 width, and 0.518 is 0.09 widths. The restart limits therefore lie between 0.09 and 0.11
    // widths of drift and between 7.5% and 12.5% growth in width.
    const Case cases[] = {
        {"drift of 0.11 widths", Person{1.0f, 0.522f, 0.5f, 0.2f}, 495 + 1023},
        {"drift of 0.09 widths", Person{1.0f, 0.518f, 0.5f, 0.2f}, 1023},
        {"width +12.5%", Person{1.0f, 0.5f, 0.5f, 0.225f}, 495 + 1023},
        {"width +7.5%", Person{1.0f, 0.5f, 0.5f, 0.215f}, 1023},
    };
    for (const Case& c : cases) {
        Rig rig(Configuration{});
        EXPECT_EQ(completion_time(rig, 33, 495, c.changed), c.expected) << c.what;
    }
}

TEST(Calibration, RejectsCrossedAndNarrowShoulders) {
    {
        Rig rig(Configuration{});
        // Landmark 11 is placed left of 12, which the test treats as crossed shoulders. Such
        // frames must not even start a collection, so no samples are counted.
        for (int i = 0; i < 40; ++i) {
            Frame frame = rig.next();
            frame.landmark_image(11, 0.40f, 0.5f).landmark_image(12, 0.60f, 0.5f);
            rig.feed(frame);
        }
        EXPECT_FALSE(rig.runtime->body.calibrated);
        EXPECT_EQ(rig.runtime->collect_start_ms, -1);
        EXPECT_EQ(rig.runtime->sample_count, 0u);
    }
    // The two widths sit just either side of the 0.08 minimum. 0.079 never starts collecting,
    // while 0.081 calibrates at the usual 1023 with unit 0.2 × 0.081.
    for (const float width : {0.079f, 0.081f}) {
        Rig rig(Configuration{}, Person{1.0f, 0.5f, 0.5f, width});
        const std::int64_t done = completion_time(rig, 33);
        if (width < 0.08f) {
            EXPECT_EQ(done, -1);
            EXPECT_EQ(rig.runtime->collect_start_ms, -1);
        } else {
            EXPECT_EQ(done, 1023);
            EXPECT_FLOAT_EQ(rig.runtime->body.unit, 0.2f * width);
        }
    }
}

TEST(Calibration, LiveFrameFollowsShouldersWithTimeConstant) {
    struct Case {
        std::int64_t gap;
        float alpha;
        bool broken;  // continuity broke just before the moved frame
    };
    // alpha = 1 - exp(-gap / 35) is exponential smoothing with a 35 ms time constant; for a 33 ms
    // gap it is about 0.61, as checked at the end. Gaps up to 180 are smoothed. At 181, or after a
    // continuity break, alpha is 1, so the frame jumps straight to the new shoulders.
    for (const Case c : {Case{33, 1.0f - std::exp(-33.0f / 35.0f), false},
                         Case{180, 1.0f - std::exp(-180.0f / 35.0f), false}, Case{181, 1.0f, false},
                         Case{33, 1.0f, true}}) {
        Rig rig(Configuration{});
        rig.calibrate();
        if (c.broken) {
            break_continuity(*rig.runtime);
        }
        const BodyFrame anchor = rig.runtime->calibrated_body;
        const float before_x = rig.runtime->body.centre_x;
        rig.person = Person{1.0f, 0.51f, 0.5f, 0.22f};
        rig.feed(rig.next(c.gap));
        const TrackingState& s = rig.state;
        // The target centre x is the shoulder midpoint with x scaled by the frame's aspect. The
        // target width is the plain image distance between the shoulders.
        const float target_x = (s.pose[11].x * s.aspect + s.pose[12].x * s.aspect) / 2.0f;
        const float target_width = std::hypot(s.pose[11].x - s.pose[12].x, s.pose[11].y - s.pose[12].y);
        const char* label = c.broken ? " after a break" : "";
        // Each smoothed value moves the fraction alpha of the way from its old value toward the
        // target.
        EXPECT_FLOAT_EQ(rig.runtime->body.centre_x, before_x + (target_x - before_x) * c.alpha) << c.gap << label;
        EXPECT_FLOAT_EQ(rig.runtime->body.unit, 0.04f + (0.2f * target_width - 0.04f) * c.alpha) << c.gap << label;
        // The anchor keeps its place; only its scale follows.
        EXPECT_EQ(rig.runtime->calibrated_body.centre_x, anchor.centre_x);
        // The calibrated anchor keeps its centre, but its unit is copied from the live body after
        // every update.
        EXPECT_EQ(rig.runtime->calibrated_body.unit, rig.runtime->body.unit);
        EXPECT_TRUE(rig.runtime->body.valid);
        EXPECT_TRUE(rig.runtime->calibrated_body.valid);
        EXPECT_TRUE(rig.runtime->body.calibrated);
    }
    EXPECT_NEAR(1.0f - std::exp(-33.0f / 35.0f), 0.61f, 0.005f);
}

TEST(Calibration, BodySpaceMapsShoulderGrid) {
    BodyFrame frame;
    frame.centre_x = 0.5f;
    frame.centre_y = 0.5f;
    frame.unit = 0.04f;
    // With unit 0.04, a point 0.2 above the centre is -5 units along y, and the grid places the
    // shoulder centre at (4.5, 3.5), giving (4.5, -1.5). A point 0.2 to the right is +5 along x,
    // giving 9.5.
    const GridPoint above = to_body_space(frame, 0.5f, 0.3f);
    EXPECT_FLOAT_EQ(above.x, 4.5f);
    EXPECT_FLOAT_EQ(above.y, -1.5f);
    const GridPoint side = to_body_space(frame, 0.7f, 0.5f);
    EXPECT_FLOAT_EQ(side.x, 9.5f);
    EXPECT_FLOAT_EQ(side.y, 3.5f);
    // Shoulders tilted by 90 degrees: the axis points down the image.
    frame.axis_x = 0.0f;
    frame.axis_y = 1.0f;
    const GridPoint tilted = to_body_space(frame, 0.5f, 0.7f);
    EXPECT_FLOAT_EQ(tilted.x, 9.5f);
    EXPECT_FLOAT_EQ(tilted.y, 3.5f);
}

TEST(Calibration, HeadIsEarMidpointOrNose) {
    TrackingState state;
    state.pose[0] = PoseLandmark{0.5f, 0.2f, 0.95f, 0.1f, true, 1.0f, 2.0f, 3.0f, true};
    state.pose[7] = PoseLandmark{0.6f, 0.3f, 0.9f, 0.2f, true, 1.0f, 1.0f, 1.0f, true};
    state.pose[8] = PoseLandmark{0.4f, 0.1f, 0.7f, 0.4f, true, 3.0f, 3.0f, 3.0f, false};
    // Index 33 is the head. With both ears visible enough it is the ear midpoint: x is (0.6 + 0.4)
    // / 2 and y is (0.3 + 0.1) / 2, visibility is the lower of 0.9 and 0.7, and z is (0.2 + 0.4) /
    // 2. World data is dropped because ear 8 has none.
    PoseLandmark head = landmark_at(state, 33);
    EXPECT_FLOAT_EQ(head.x, 0.5f);
    EXPECT_FLOAT_EQ(head.y, 0.2f);
    EXPECT_FLOAT_EQ(head.visibility, 0.7f);
    EXPECT_TRUE(head.has_z);
    EXPECT_FLOAT_EQ(head.z, 0.3f);
    EXPECT_FALSE(head.has_world);
    EXPECT_EQ(head.world_x, 0.0f);

    // At visibility 0.55 one ear is too weak, so the head falls back to the nose at index 0 with
    // its y, visibility and world z. The ear cutoff lies between 0.55 and 0.7.
    state.pose[8].visibility = 0.55f;
    head = landmark_at(state, 33);
    EXPECT_EQ(head.y, 0.2f);
    EXPECT_EQ(head.visibility, 0.95f);
    EXPECT_EQ(head.world_z, 3.0f);

    EXPECT_EQ(landmark_at(state, 7).x, 0.6f);
    // An index past the head yields an empty landmark rather than reading the pose array.
    const PoseLandmark cleared = landmark_at(state, 34);
    EXPECT_EQ(cleared.visibility, 0.0f);
    EXPECT_FALSE(cleared.has_z);
}

TEST(Resets, BreakContinuityKeepsCalibrationAndMatchingProgress) {
    Rig rig(attempts_configuration());
    rig.calibrate();
    rig.feed(rig.next());
    Matcher& reach = rig.normal(0);
    ASSERT_TRUE(reach.running);
    ASSERT_EQ(reach.step, 1u);
    // These fields are set by hand so the test can tell which ones break_continuity clears and
    // which it keeps.
    reach.holding = true;
    reach.trigger_since[0] = 5;
    reach.cooldown_until = 9999;
    const BodyFrame body = rig.runtime->body;
    // A break keeps calibration and the body's geometry but marks both body frames invalid and
    // cancels collection. It clears holding and trigger timers, yet keeps the running step,
    // reached flags, cooldown and the frame gate.
    break_continuity(*rig.runtime);
    EXPECT_TRUE(rig.runtime->body.calibrated);
    EXPECT_FALSE(rig.runtime->body.valid);
    EXPECT_FALSE(rig.runtime->calibrated_body.valid);
    EXPECT_EQ(rig.runtime->body.centre_x, body.centre_x);
    EXPECT_EQ(rig.runtime->body.unit, body.unit);
    EXPECT_EQ(rig.runtime->collect_start_ms, -1);
    EXPECT_FALSE(reach.holding);
    EXPECT_EQ(reach.trigger_since[0], -1);
    EXPECT_TRUE(reach.running);
    EXPECT_EQ(reach.step, 1u);
    EXPECT_EQ(reach.reached[0], 1);
    EXPECT_EQ(reach.cooldown_until, 9999);
    EXPECT_EQ(rig.runtime->last_frame_ms, rig.now);
}

TEST(Resets, ResetMatchingRearmsButKeepsCalibrationAndGate) {
    Rig rig(attempts_configuration());
    rig.calibrate();
    rig.feed(rig.next());
    rig.normal(0).cooldown_until = 9999;
    rig.normal(0).waiting_for_release = true;
    rig.normal(0).finger_timers.clear();
    // reset_matching rearms every matcher field, cooldown included, but leaves the body and the
    // frame gate as they were.
    reset_matching(*rig.runtime);
    const Matcher& reach = rig.normal(0);
    EXPECT_FALSE(reach.running);
    EXPECT_FALSE(reach.waiting_for_release);
    EXPECT_EQ(reach.step, 0u);
    EXPECT_EQ(reach.reached[0], 0);
    EXPECT_EQ(reach.cooldown_until, 0);
    EXPECT_EQ(reach.started_at, -1);
    EXPECT_FALSE(reach.prev_usable[15]);
    EXPECT_TRUE(rig.runtime->body.calibrated);
    EXPECT_TRUE(rig.runtime->body.valid);
    EXPECT_EQ(rig.runtime->last_frame_ms, rig.now);
    EXPECT_EQ(rig.runtime->last_frame_sequence, rig.sequence);
    // The gate still holds: the same timestamp is not processed again.
    Frame again(rig.person, rig.now, rig.sequence + 1);
    rig.feed(again);
    EXPECT_FALSE(rig.normal(0).running);
}

TEST(Resets, ResetRuntimeForgetsCalibrationAndGate) {
    Rig rig(attempts_configuration());
    rig.calibrate();
    // reset_runtime returns the body to defaults, with axis (1, 0) and unit 0, and empties the
    // gate to -1 and 0.
    reset_runtime(*rig.runtime);
    const BodyFrame& body = rig.runtime->body;
    EXPECT_FALSE(body.valid);
    EXPECT_FALSE(body.calibrated);
    EXPECT_EQ(body.centre_x, 0.0f);
    EXPECT_EQ(body.axis_x, 1.0f);
    EXPECT_EQ(body.axis_y, 0.0f);
    EXPECT_EQ(body.unit, 0.0f);
    EXPECT_FALSE(rig.runtime->calibrated_body.calibrated);
    EXPECT_EQ(rig.runtime->last_frame_ms, -1);
    EXPECT_EQ(rig.runtime->last_frame_sequence, 0u);
    // With the gate empty, a frame at time 0 with sequence 0 is accepted and starts a new
    // collection at 0.
    rig.feed(Frame(rig.person, 0, 0));
    EXPECT_EQ(rig.runtime->last_frame_ms, 0);
    EXPECT_EQ(rig.runtime->collect_start_ms, 0);
}

TEST(Gating, RepeatedOlderAndOutOfSequenceFramesChangeNothing) {
    Rig rig(Configuration{});
    rig.feed(Frame(rig.person, 500, 0));  // the first frame passes with any sequence
    EXPECT_EQ(rig.runtime->last_frame_ms, 500);
    EXPECT_EQ(rig.runtime->sample_count, 1u);
    struct Case {
        std::int64_t t;
        std::uint64_t sequence;
    };
    // A frame passes only if its time is later and its sequence is higher than the last accepted
    // ones. These cases fail on time (500, 499) or on sequence (0 is not above 0), and none of
    // them touches the state.
    for (const Case c : {Case{500, 7}, Case{499, 7}, Case{533, 0}}) {
        rig.feed(Frame(rig.person, c.t, c.sequence));
        EXPECT_EQ(rig.runtime->last_frame_ms, 500);
        EXPECT_EQ(rig.runtime->last_frame_sequence, 0u);
        EXPECT_EQ(rig.runtime->sample_count, 1u);
    }
    // The largest sequence is accepted. The following 0 is rejected because the comparison is a
    // plain greater-than with no wraparound.
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    rig.feed(Frame(rig.person, 533, top));
    EXPECT_EQ(rig.runtime->last_frame_sequence, top);
    rig.feed(Frame(rig.person, 566, 0));  // wrapped around: not above
    EXPECT_EQ(rig.runtime->last_frame_ms, 533);
    EXPECT_EQ(rig.runtime->sample_count, 2u);
}

TEST(Gating, RepeatedTimestampStillUpdatesCoordinates) {
    // The same gate is exercised through the C interface. The second frame repeats timestamp 100,
    // yet tova_coordinate still reports its new landmark 0 values.
    tova_tracker* tracker = tova_create(R"({"schema_version": 2, "inputs": []})");
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    Person person;
    Frame first(person, 100, 1);
    ASSERT_EQ(tova_update(tracker, &first.packet), 0);
    Frame second(person, 100, 2);
    second.landmark_image(0, 0.25f, 0.125f);
    EXPECT_EQ(tova_update(tracker, &second.packet), 0);
    float out[4] = {};
    ASSERT_EQ(tova_coordinate(tracker, 0, 0, out), 1);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.125f);
    tova_destroy(tracker);
}

TEST(Gating, UntrackableFramesBreakContinuityButCount) {
    struct Case {
        const char* what;
        float aspect;
        float left_visibility;
    };
    for (const Case c : {Case{"aspect 6", 6.0f, 1.0f}, Case{"aspect 0.1", 0.1f, 1.0f},
                         Case{"left shoulder visibility 0.5", 1.0f, 0.5f}}) {
        Rig rig(attempts_configuration());
        rig.calibrate();
        rig.normal(0).holding = true;
        Frame bad = rig.next();
        // An aspect of 6 or 0.1, or a left shoulder at visibility 0.5, makes the frame
        // untrackable. It yields no events and breaks continuity, but calibration is kept.
        bad.packet.aspect = c.aspect;
        bad.packet.pose[11].visibility = c.left_visibility;
        EXPECT_TRUE(rig.feed(bad).empty());
        EXPECT_EQ(rig.runtime->last_frame_ms, rig.now) << c.what;
        EXPECT_FALSE(rig.normal(0).holding) << c.what;
        EXPECT_FALSE(rig.runtime->body.valid) << c.what;
        EXPECT_TRUE(rig.runtime->body.calibrated) << c.what;
        EXPECT_EQ(rig.runtime->collect_start_ms, -1) << c.what;
        // The rejected frame was recorded, so its timestamp is gated now.
        const std::uint64_t sequence = rig.runtime->last_frame_sequence;
        rig.feed(Frame(rig.person, rig.now, sequence + 1));
        EXPECT_EQ(rig.runtime->last_frame_sequence, sequence) << c.what;
    }
}

TEST(Gating, ContinuityFlagsFollowTheGap) {
    struct Case {
        std::int64_t gap;
        bool positional_aborts;   // beyond the positional window
        bool interaction_aborts;  // beyond the window of other inputs
    };
    // Positional inputs tolerate gaps up to 180 ms and other inputs up to 500 ms. A gap of 181
    // aborts only reach, and 501 aborts grab too.
    for (const Case c : {Case{180, false, false}, Case{181, true, false}, Case{200, true, false},
                         Case{500, true, false}, Case{501, true, true}}) {
        Rig rig(attempts_configuration());
        rig.calibrate();
        rig.feed(rig.next());
        ASSERT_TRUE(rig.normal(0).running);
        ASSERT_TRUE(rig.normal(1).running);
        rig.feed(rig.next(c.gap));
        EXPECT_EQ(rig.normal(0).aborted, c.positional_aborts) << c.gap;
        EXPECT_EQ(rig.normal(1).aborted, c.interaction_aborts) << c.gap;
    }
}

TEST(Gating, FrameAfterUntrackableOneIsNotContinuous) {
    Rig rig(attempts_configuration());
    rig.calibrate();
    rig.feed(rig.next());
    Frame bad = rig.next();
    bad.packet.aspect = 6.0f;
    // The untrackable frame aborts nothing by itself. The next good frame is not continuous with
    // the last tracked one, so both running attempts abort there.
    rig.feed(bad);
    EXPECT_FALSE(rig.normal(0).aborted);
    rig.feed(rig.next());
    EXPECT_TRUE(rig.normal(0).aborted);
    EXPECT_TRUE(rig.normal(1).aborted);
}
