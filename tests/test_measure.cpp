// Landmark projection per space and mirroring, finger-condition timers with
// stability and grace, and the hand-gesture tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/engine.hpp"
#include "support/rig.hpp"
#include "tracking/body.hpp"

using namespace tova;
using namespace tova::test;

namespace {

constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// space_is_body selects the live body frame; otherwise the projection uses the calibrated one.
const LandmarkProjection& project(Rig& rig, bool space_is_body, bool mirrored) {
    const BodyFrame& body = space_is_body ? rig.runtime->body : rig.runtime->calibrated_body;
    return project_landmarks(*rig.runtime, rig.state, body, space_is_body, mirrored);
}

// Sets all five finger readings of one side to the given extensions, each with the same
// confidence.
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
    // Both ears are visible enough (0.9 and 0.7), so slot 33 is taken from their midpoint rather
    // than from the nose.
    frame.packet.pose[7].visibility = 0.9f;
    frame.packet.pose[8].visibility = 0.7f;
    rig.feed(frame);
    // Clears the per-frame ready flags, so the projections below are computed from this frame
    // instead of being returned from an earlier fill.
    std::fill(std::begin(rig.runtime->projection_ready), std::end(rig.runtime->projection_ready), false);

    const LandmarkProjection& normal = project(rig, false, false);
    // The projections array is indexed by mirrored plus twice space_is_body. The plain calibrated
    // view is entry 0, and the mirrored body view asked for next is entry 3.
    EXPECT_EQ(&normal, &rig.runtime->projections[0]);
    EXPECT_NEAR(normal.grid[16][0], 2.0f, 1e-4f);
    EXPECT_NEAR(normal.grid[16][1], 5.0f, 1e-4f);
    EXPECT_NEAR(normal.grid[33][0], 4.5f, 1e-4f);  // ears' midpoint
    EXPECT_NEAR(normal.grid[33][1], 0.5f, 1e-4f);
    EXPECT_TRUE(normal.usable[33]);

    const LandmarkProjection& mirrored = project(rig, true, true);
    EXPECT_EQ(&mirrored, &rig.runtime->projections[3]);
    // A mirrored slot reads its partner and stores 9 minus its grid x. Slot 15 reads the right
    // wrist at x 2 and gets 7; slot 16 reads the left wrist at 8 and gets 1.
    EXPECT_NEAR(mirrored.grid[15][0], 7.0f, 1e-4f);
    EXPECT_NEAR(mirrored.grid[15][1], 5.0f, 1e-4f);
    // Image positions are swapped between partners but not flipped. Only the grid coordinates are
    // mirrored.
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
    // The right ear at visibility 0.55 is unusable, so the head falls back to the nose at y 1.5.
    // hide(15) makes only the left wrist unusable.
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

// decode moves the left wrist but leaves the ready flags set, so a second request in the same
// frame returns the cached grid.
TEST(Projection, FilledOncePerFrame) {
    Rig rig(Configuration{});
    rig.calibrate();
    std::fill(std::begin(rig.runtime->projection_ready), std::end(rig.runtime->projection_ready), false);
    const float before = project(rig, false, false).grid[15][1];
    Frame moved = rig.next();
    moved.wrist(0, 8.0f, 0.0f);
    decode(moved, rig.state, rig.hands);
    EXPECT_EQ(project(rig, false, false).grid[15][1], before);  // cached
    // Only entry 0 has been asked for, so the mirrored plain entry 1 is still unfilled at this
    // point.
    EXPECT_FALSE(rig.runtime->projection_ready[1]);
    // Within one frame the mirrored view agrees with the plain one: slot 16
    // of the mirrored view is the left wrist of the plain view.
    EXPECT_EQ(project(rig, false, true).grid[16][1], before);
}

// The projection shares work between its four views (the mirrored view is
// copied from the plain one, a second space reuses the first one's image
// positions). Whatever view is asked for first, every slot must carry exactly
// the bits that projecting that slot on its own gives: the landmark (or the
// synthesised head) of the slot's partner, x times the aspect, the grid
// through the view's body frame, flipped for the mirrored view.
TEST(Projection, SharedViewsAreBitIdenticalToProjectingEachSlot) {
    // Compares the raw bits, so a NaN matches an identical NaN, while +0 and -0 are told apart. A
    // float == comparison would do neither.
    const auto same_bits = [](float a, float b) {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x == y;
    };
    // Projects one slot from scratch, with no sharing: the partner's landmark, or the head built
    // from the ears, then the image scaled by aspect, then the body-frame grid.
    const auto reference = [](const TrackingState& frame, const BodyFrame& body, bool mirrored, int slot,
                              float (&image)[2], float (&grid)[2]) {
        const int d = mirrored ? mirror_landmark(slot) : slot;
        // The head slot starts as a copy of the nose. It is replaced by the ears' midpoint, with
        // the smaller of the two ear visibilities, only when both ears are usable.
        PoseLandmark landmark = d < head_landmark ? frame.pose[d] : frame.pose[0];
        if (d == head_landmark && landmark_usable(frame.pose[7]) && landmark_usable(frame.pose[8])) {
            landmark.x = (frame.pose[7].x + frame.pose[8].x) / 2.0f;
            landmark.y = (frame.pose[7].y + frame.pose[8].y) / 2.0f;
            landmark.visibility = std::min(frame.pose[7].visibility, frame.pose[8].visibility);
        }
        image[0] = landmark.x * frame.aspect;
        image[1] = landmark.y;
        const GridPoint point = to_body_space(body, image[0], image[1]);
        // The same flip as above: an x of 2 becomes 7 in the mirrored grid.
        grid[0] = mirrored ? 9.0f - point.x : point.x;
        grid[1] = point.y;
        return landmark_usable(landmark);
    };

    std::unique_ptr<Runtime> runtime = compile_runtime(Configuration{});
    // Two different, slightly turned body frames.
    runtime->body = BodyFrame{true, true, 0.83f, 0.47f, 0.9950042f, 0.0998334f, 0.0413f};
    runtime->calibrated_body = BodyFrame{true, true, 0.79f, 0.52f, 0.9800666f, -0.1986693f, 0.0397f};

    TrackingState frame;
    frame.aspect = 1.7777778f;
    std::uint32_t seed = 12345u;
    // A fixed-seed linear congruential generator keeps the frame the same on every run. Keeping
    // the top 24 bits and dividing by 2^24 gives a value in [0, 1).
    const auto next_unit = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int slot = 0; slot < 33; ++slot) {
        frame.pose[slot] = PoseLandmark{};
        frame.pose[slot].x = next_unit() * 1.1f - 0.05f;  // a few just outside the image
        frame.pose[slot].y = next_unit() * 1.1f - 0.05f;
        // Visibilities fall in [0.5, 1), so both usable and unusable landmarks are likely to
        // appear among the 33.
        frame.pose[slot].visibility = 0.5f + next_unit() * 0.5f;
    }
    // A NaN coordinate checks that NaN moves through the shared path exactly as it does through
    // the reference.
    frame.pose[3].x = std::numeric_limits<float>::quiet_NaN();

    int mismatches = 0;
    // With the right ear at 0.55, the ears are not both usable, so the second pass covers the head
    // taken from the nose.
    for (const bool ears_usable : {true, false}) {
        frame.pose[7].visibility = 0.9f;
        frame.pose[8].visibility = ears_usable ? 0.7f : 0.55f;
        frame.pose[7].x = 0.61f;
        frame.pose[8].x = 0.43f;
        // Starting from sorted order, next_permutation visits all 24 orders, so each view is tried
        // first and after every combination of earlier fills.
        std::array<int, 4> order{0, 1, 2, 3};
        do {
            // The flags are cleared for each order, so sharing starts fresh and depends only on
            // the order being tested.
            std::fill(std::begin(runtime->projection_ready), std::end(runtime->projection_ready), false);
            for (const int entry : order) {
                const bool mirrored = (entry & 1) != 0;
                const bool space_is_body = (entry & 2) != 0;
                const BodyFrame& body = space_is_body ? runtime->body : runtime->calibrated_body;
                const LandmarkProjection& got = project_landmarks(*runtime, frame, body, space_is_body, mirrored);
                ASSERT_EQ(&got, &runtime->projections[entry]);
                for (int slot = 0; slot < landmark_slots; ++slot) {
                    float image[2];
                    float grid[2];
                    const bool usable = reference(frame, body, mirrored, slot, image, grid);
                    const bool identical = got.usable[slot] == usable && same_bits(got.image[slot][0], image[0]) &&
                                           same_bits(got.image[slot][1], image[1]) &&
                                           same_bits(got.grid[slot][0], grid[0]) &&
                                           same_bits(got.grid[slot][1], grid[1]);
                    // Every mismatch is counted, but only the first is described, so one broken
                    // slot does not flood the log.
                    if (!identical && mismatches++ == 0) {
                        ADD_FAILURE() << "entry " << entry << " slot " << slot << " differs when entry "
                                      << order[0] << " is asked first"
                                      << (ears_usable ? "" : " (head from the nose)");
                    }
                }
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
    EXPECT_EQ(mismatches, 0);
}

// One input with an input-level condition (left index extended, stable 100, grace 150) and a
// step-level one (right thumb closed, stable 50, no grace). The tests below show the third and
// fourth arguments as the stable period and the grace.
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
        // Timers are updated before asking whether the fingers are held, with continuity as given
        // and no mirroring.
        update_finger_timers(matcher, state, t, cont, false);
        return fingers_held(matcher, fingers, t);
    }

    // runtime must stay declared before matcher and fingers. Members are initialised in
    // declaration order, and both references point into the runtime.
    std::unique_ptr<Runtime> runtime;
    Matcher& matcher;
    const FingerList& fingers;
    TrackingState state;
};

// Timing starts at 0, so the condition is held at 120 (120 - 0 ≥ 100) but not at 80. A reading of
// 0.6 fails the extended pose, which resets since to -1 while last_ok stays at 120.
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

// The attempt started at 100, before last_ok at 120, so grace keeps the condition held until 120 +
// 150 = 270, and it fails at 280.
TEST_F(FingerTimers, GraceDuringAttemptOnlyAfterItStarted) {
    for (std::int64_t t : {0, 40, 80, 120}) at(t, 0.8f);
    matcher.running = true;
    matcher.started_at = 100;
    EXPECT_TRUE(at(160, 0.6f));
    EXPECT_TRUE(at(270, 0.6f));
    EXPECT_FALSE(at(280, 0.6f));

    matcher.started_at = 130;  // last_ok predates the attempt
    EXPECT_FALSE(fingers_held(matcher, fingers, 160));
    matcher.started_at = 100;
    matcher.running = false;
    matcher.holding = true;  // a hold after firing also has grace
    EXPECT_TRUE(fingers_held(matcher, fingers, 200));
}

// A break in continuity restarts since at 120, so the next hold needs 120 + 100 = 220, and 200 is
// too early.
TEST_F(FingerTimers, BreakInContinuityRestartsStablePeriod) {
    for (std::int64_t t : {0, 40, 80}) at(t, 0.8f);
    EXPECT_FALSE(at(120, 0.8f, false));
    EXPECT_EQ(matcher.finger_timers[0].since, 120);
    EXPECT_FALSE(at(200, 0.8f));
    EXPECT_TRUE(at(220, 0.8f));
}

// The closed bound is inclusive: 0.3 counts as closed and 0.31 does not. The 50 ms stable period
// is reached exactly at 50.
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

// An empty list holds trivially. A list the matcher was not built from never holds.
TEST_F(FingerTimers, EmptyListHeldUnknownListNot) {
    const FingerList empty;
    const FingerList stranger = {finger_condition(Hand::left, Finger::index)};
    EXPECT_TRUE(fingers_held(matcher, empty, 0));
    EXPECT_FALSE(fingers_held(matcher, stranger, 0));
}

// Every bound is inclusive. Thumb: thumb ≥ 0.7 and the others ≤ 0.3. V: thumb ≤ 0.55, index and
// middle ≥ 0.7, ring and pinky ≤ 0.4. Ok: pinch ratio ≤ 0.25 with middle, ring and pinky ≥ 0.7,
// whatever the thumb and index; a NaN ratio fails. Open palm: all ≥ 0.7. Fist: all ≤ 0.3. none
// matches nothing.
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
        // Only the right hand is filled. The left keeps default readings, so side 0 is expected to
        // match no gesture.
        set_hand(state, 1, c.extensions);
        state.pinch[1] = PinchReading{c.pinch_ratio, 1.0f};
        EXPECT_EQ(gesture_matches(state, 1, c.gesture), c.expected)
            << "gesture " << to_index(c.gesture) << " thumb " << c.extensions[0] << " pinch " << c.pinch_ratio;
        EXPECT_FALSE(gesture_matches(state, 0, c.gesture));  // no left hand
    }
}

// An ok gesture also needs a usable pinch reading: confidence 0.6 passes and 0.59 fails, and a
// negative ratio is refused even at full confidence.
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

// A single finger with zero confidence makes the whole hand unusable, and then no gesture matches.
// The cases show extension and confidence must lie in [0, 1], confidence must be at least 0.6, and
// a NaN in either field is refused.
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
