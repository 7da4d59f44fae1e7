// Landmark projection per space and mirroring, finger-condition timers with
// stability and grace, and the hand-gesture tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/engine.hpp"
#include "support/rig.hpp"

using namespace tova;
using namespace tova::test;

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

const LandmarkProjection& project(Rig& rig, bool space_is_body, bool mirrored) {
    const BodyFrame& body = space_is_body ? rig.runtime->body : rig.runtime->calibrated_body;
    return project_landmarks(*rig.runtime, rig.state, body, space_is_body, mirrored);
}

void set_hand(TrackingState& state, int side, std::array<float, 5> extensions, float confidence = 1.0f) {
    for (int finger = 0; finger < 5; ++finger) {
        state.fingers[side][finger] = FingerReading{extensions[finger], confidence};
    }
}

}  // namespace

TEST(Projection, MirroredMatcherSeesPartnerFlipped) {
    Rig rig(Configuration{});
    rig.calibrate();
    Frame frame = rig.next();
    frame.wrist(1, 2.0f, 5.0f).wrist(0, 8.0f, 6.0f).landmark(0, 4.5f, 1.5f);
    frame.packet.pose[7].visibility = 0.9f;
    frame.packet.pose[8].visibility = 0.7f;
    rig.feed(frame);
    std::fill(std::begin(rig.runtime->projection_ready), std::end(rig.runtime->projection_ready), false);

    const LandmarkProjection& normal = project(rig, false, false);
    EXPECT_EQ(&normal, &rig.runtime->projections[0]);
    EXPECT_NEAR(normal.grid[16][0], 2.0f, 1e-4f);
    EXPECT_NEAR(normal.grid[16][1], 5.0f, 1e-4f);
    EXPECT_NEAR(normal.grid[33][0], 4.5f, 1e-4f);  // ears' midpoint
    EXPECT_NEAR(normal.grid[33][1], 0.5f, 1e-4f);
    EXPECT_TRUE(normal.usable[33]);

    const LandmarkProjection& mirrored = project(rig, true, true);
    EXPECT_EQ(&mirrored, &rig.runtime->projections[3]);
    EXPECT_NEAR(mirrored.grid[15][0], 7.0f, 1e-4f);
    EXPECT_NEAR(mirrored.grid[15][1], 5.0f, 1e-4f);
    EXPECT_EQ(mirrored.image[15][0], normal.image[16][0]);
    EXPECT_EQ(mirrored.image[15][1], normal.image[16][1]);
    EXPECT_NEAR(mirrored.grid[16][0], 1.0f, 1e-4f);
    EXPECT_NEAR(mirrored.grid[33][0], 4.5f, 1e-4f);
    EXPECT_NEAR(mirrored.grid[11][0], 7.0f, 1e-4f);  // the right shoulder, flipped onto the left one's place
}

TEST(Projection, HeadFallsBackToNoseAndUnusableSlotsAreMarked) {
    Rig rig(Configuration{});
    rig.calibrate();
    Frame frame = rig.next();
    frame.landmark(0, 4.5f, 1.5f).landmark(8, 3.5f, 0.5f, 0.55f).hide(15);
    rig.feed(frame);
    std::fill(std::begin(rig.runtime->projection_ready), std::end(rig.runtime->projection_ready), false);
    const LandmarkProjection& projection = project(rig, false, false);
    EXPECT_NEAR(projection.grid[33][1], 1.5f, 1e-4f);
    EXPECT_TRUE(projection.usable[33]);
    EXPECT_FALSE(projection.usable[8]);
    EXPECT_FALSE(projection.usable[15]);
    EXPECT_TRUE(projection.usable[16]);
}

TEST(Projection, FilledOncePerFrame) {
    Rig rig(Configuration{});
    rig.calibrate();
    std::fill(std::begin(rig.runtime->projection_ready), std::end(rig.runtime->projection_ready), false);
    const float before = project(rig, false, false).grid[15][1];
    Frame moved = rig.next();
    moved.wrist(0, 8.0f, 0.0f);
    decode(moved, rig.state, rig.hands);
    EXPECT_EQ(project(rig, false, false).grid[15][1], before);  // cached
    EXPECT_FALSE(rig.runtime->projection_ready[1]);
    // Within one frame the mirrored view agrees with the plain one: slot 16
    // of the mirrored view is the left wrist of the plain view.
    EXPECT_EQ(project(rig, false, true).grid[16][1], before);
}

class FingerTimers : public ::testing::Test {
protected:
    FingerTimers()
        : runtime(compile_runtime(configuration_of({[] {
              Input input = make_input("in", {make_step("s", {zone("z", 15, {0, 0, 1, 1})})});
              input.fingers = {finger_condition(Hand::left, Finger::index, FingerPose::extended, 100, 150)};
              input.steps[0].fingers = {finger_condition(Hand::right, Finger::thumb, FingerPose::closed, 50, 0)};
              return input;
          }()}))),
          matcher(runtime->compiled[0].normal),
          fingers(runtime->configuration.inputs[0].fingers) {}

    // One frame: the left index reads `extension`.
    bool at(std::int64_t t, float extension, bool cont = true) {
        state.fingers[0][1] = FingerReading{extension, 1.0f};
        update_finger_timers(matcher, state, t, cont, false);
        return fingers_held(matcher, fingers, t);
    }

    std::unique_ptr<Runtime> runtime;
    Matcher& matcher;
    const FingerList& fingers;
    TrackingState state;
};

TEST_F(FingerTimers, HeldAfterStablePeriod) {
    EXPECT_FALSE(at(0, 0.8f));
    EXPECT_FALSE(at(40, 0.8f));
    EXPECT_FALSE(at(80, 0.8f));
    EXPECT_TRUE(at(120, 0.8f));
    EXPECT_EQ(matcher.finger_timers[0].last_ok, 120);
    EXPECT_FALSE(at(160, 0.6f));  // no attempt: grace does not apply
    EXPECT_EQ(matcher.finger_timers[0].since, -1);
    EXPECT_EQ(matcher.finger_timers[0].last_ok, 120);
}

TEST_F(FingerTimers, GraceDuringAttemptOnlyAfterItStarted) {
    for (std::int64_t t : {0, 40, 80, 120}) at(t, 0.8f);
    matcher.in_progress = true;
    matcher.started_at = 100;
    EXPECT_TRUE(at(160, 0.6f));
    EXPECT_TRUE(at(270, 0.6f));
    EXPECT_FALSE(at(280, 0.6f));

    matcher.started_at = 130;  // last_ok predates the attempt
    EXPECT_FALSE(fingers_held(matcher, fingers, 160));
    matcher.started_at = 100;
    matcher.in_progress = false;
    matcher.active = true;  // a hold after firing also has grace
    EXPECT_TRUE(fingers_held(matcher, fingers, 200));
}

TEST_F(FingerTimers, BreakInContinuityRestartsStablePeriod) {
    for (std::int64_t t : {0, 40, 80}) at(t, 0.8f);
    EXPECT_FALSE(at(120, 0.8f, false));
    EXPECT_EQ(matcher.finger_timers[0].since, 120);
    EXPECT_FALSE(at(200, 0.8f));
    EXPECT_TRUE(at(220, 0.8f));
}

TEST_F(FingerTimers, PoseBoundsAndMirroredHand) {
    const FingerList& step_fingers = runtime->configuration.inputs[0].steps[0].fingers;
    // Right thumb closed, stable 50: 0.3 counts as closed, 0.31 does not.
    state.fingers[1][0] = FingerReading{0.3f, 1.0f};
    update_finger_timers(matcher, state, 0, true, false);
    update_finger_timers(matcher, state, 50, true, false);
    EXPECT_TRUE(fingers_held(matcher, step_fingers, 50));
    state.fingers[1][0] = FingerReading{0.31f, 1.0f};
    update_finger_timers(matcher, state, 100, true, false);
    EXPECT_FALSE(fingers_held(matcher, step_fingers, 100));

    // The mirrored matcher reads the other hand: left index for the right one.
    Matcher& mirrored = runtime->compiled[0].mirrored;
    state.fingers[0][1] = FingerReading{0.0f, 0.0f};
    state.fingers[1][1] = FingerReading{0.7f, 0.6f};
    update_finger_timers(mirrored, state, 0, true, true);
    update_finger_timers(mirrored, state, 100, true, true);
    EXPECT_TRUE(fingers_held(mirrored, fingers, 100));
    state.fingers[1][1] = FingerReading{0.7f, 0.59f};  // confidence too low to use
    update_finger_timers(mirrored, state, 133, true, true);
    EXPECT_EQ(mirrored.finger_timers[0].since, -1);
}

TEST_F(FingerTimers, EmptyListHeldUnknownListNot) {
    const FingerList empty;
    const FingerList stranger = {finger_condition(Hand::left, Finger::index)};
    EXPECT_TRUE(fingers_held(matcher, empty, 0));
    EXPECT_FALSE(fingers_held(matcher, stranger, 0));
}

TEST(Gestures, BoundsAreInclusive) {
    struct Case {
        HandGesture gesture;
        std::array<float, 5> extensions;
        float pinch_ratio;
        bool expected;
    };
    const Case cases[] = {
        {HandGesture::thumb, {0.7f, 0.3f, 0.3f, 0.3f, 0.3f}, 1.0f, true},
        {HandGesture::thumb, {0.69f, 0.3f, 0.3f, 0.3f, 0.3f}, 1.0f, false},
        {HandGesture::thumb, {1.0f, 0.31f, 0.0f, 0.0f, 0.0f}, 1.0f, false},
        {HandGesture::v, {0.55f, 0.7f, 0.7f, 0.4f, 0.4f}, 1.0f, true},
        {HandGesture::v, {0.56f, 0.7f, 0.7f, 0.4f, 0.4f}, 1.0f, false},
        {HandGesture::v, {0.0f, 1.0f, 1.0f, 0.41f, 0.0f}, 1.0f, false},
        {HandGesture::ok, {0.0f, 1.0f, 0.7f, 0.7f, 0.7f}, 0.25f, true},
        {HandGesture::ok, {1.0f, 0.0f, 0.7f, 0.7f, 0.7f}, 0.0f, true},
        {HandGesture::ok, {1.0f, 1.0f, 0.7f, 0.7f, 0.7f}, 0.26f, false},
        {HandGesture::ok, {1.0f, 1.0f, 0.7f, 0.69f, 0.7f}, 0.1f, false},
        {HandGesture::ok, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, nan_value, false},
        {HandGesture::open_palm, {0.7f, 0.7f, 0.7f, 0.7f, 0.7f}, 1.0f, true},
        {HandGesture::open_palm, {0.7f, 0.7f, 0.7f, 0.7f, 0.69f}, 1.0f, false},
        {HandGesture::fist, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, 1.0f, true},
        {HandGesture::fist, {0.31f, 0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, false},
        {HandGesture::none, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, false},
        {HandGesture::none, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        TrackingState state;
        set_hand(state, 1, c.extensions);
        state.pinch[1] = PinchReading{c.pinch_ratio, 1.0f};
        EXPECT_EQ(gesture_matches(state, 1, c.gesture), c.expected)
            << "gesture " << to_index(c.gesture) << " thumb " << c.extensions[0] << " pinch " << c.pinch_ratio;
        EXPECT_FALSE(gesture_matches(state, 0, c.gesture));  // no left hand
    }
}

TEST(Gestures, OkNeedsUsablePinchReading) {
    TrackingState state;
    set_hand(state, 0, {1, 1, 1, 1, 1});
    state.pinch[0] = PinchReading{0.1f, 0.59f};
    EXPECT_FALSE(gesture_matches(state, 0, HandGesture::ok));
    state.pinch[0] = PinchReading{-0.01f, 1.0f};
    EXPECT_FALSE(gesture_matches(state, 0, HandGesture::ok));
    state.pinch[0] = PinchReading{0.1f, 0.6f};
    EXPECT_TRUE(gesture_matches(state, 0, HandGesture::ok));
}

TEST(Gestures, EveryReadingMustBeUsable) {
    TrackingState state;
    set_hand(state, 0, {1, 0, 0, 0, 0});
    EXPECT_TRUE(readings_usable(state, 0));
    EXPECT_TRUE(gesture_matches(state, 0, HandGesture::thumb));
    state.fingers[0][4].confidence = 0.0f;
    EXPECT_FALSE(readings_usable(state, 0));
    EXPECT_FALSE(gesture_matches(state, 0, HandGesture::thumb));

    struct Case {
        FingerReading reading;
        bool usable;
    };
    for (const Case c : {Case{{0.5f, 0.6f}, true}, Case{{0.5f, 1.0f}, true}, Case{{0.5f, 0.59f}, false},
                         Case{{0.5f, 1.01f}, false}, Case{{1.01f, 1.0f}, false}, Case{{-0.01f, 1.0f}, false},
                         Case{{nan_value, 1.0f}, false}, Case{{0.5f, nan_value}, false}}) {
        set_hand(state, 1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        state.fingers[1][2] = c.reading;
        EXPECT_EQ(readings_usable(state, 1), c.usable) << c.reading.extension << " " << c.reading.confidence;
    }
}
