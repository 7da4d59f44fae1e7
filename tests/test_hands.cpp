// Hand analysis: which detected hand belongs to which side, and the finger
// and pinch readings of an assigned hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "synth/packet.hpp"
#include "tracking/frame.hpp"

namespace {

using namespace tova::synth;

// What the analysis leaves: the state's readings and the hands' sides.
struct Readings {
    // Indexed [side][finger], where side 0 is left (TOVA_SIDE_LEFT in the header test) and fingers
    // run thumb to pinky.
    tova::FingerReading fingers[2][5];
    tova::PinchReading pinch[2];
    // The index of the hand record assigned to each side, or -1 when none is.
    std::int32_t slot[2];
};

// Level shoulders 0.2 apart around (0.5, 0.5), aspect 1; pose wrists where
// each test puts them.
struct Scene {
    // Only the aspect and the pose landmarks set through set() matter here; the rest keeps its
    // default.
    tova::TrackingState state;
    tova::HandFrame hands;

    // The left shoulder has the larger x (0.6), the unmirrored layout. The width of 0.2 is the w
    // that the tests' distance limits are measured in.
    Scene() {
        state.aspect = 1.0f;
        set(tova::left_shoulder, 0.6f, 0.5f);
        set(tova::right_shoulder, 0.4f, 0.5f);
    }
    // The landmark is reset to its default first, so no earlier field survives. Returning *this
    // lets calls chain.
    Scene& set(int index, float x, float y, float visibility = 1.0f) {
        tova::PoseLandmark& landmark = state.pose[index];
        landmark = tova::PoseLandmark{};
        landmark.x = x;
        landmark.y = y;
        landmark.visibility = visibility;
        return *this;
    }
    // Adds a hand whose wrist is at image point (x, y).
    tova::HandRecord& add_hand(float x, float y, const Extensions& fingers = open_hand, bool pinch = false) {
        // Appends the next record to hands.records and bumps count; the tests add at most two
        // hands. The returned reference lets a test move single landmarks before analysing.
        tova_hand_landmark raw[21];
        build_hand(raw, x * state.aspect, y, state.aspect, fingers, pinch);
        tova::HandRecord& record = hands.records[hands.count++];
        record = tova::HandRecord{};
        for (int j = 0; j < 21; ++j) {
            record.image[j][0] = raw[j].x;
            record.image[j][1] = raw[j].y;
            record.image[j][2] = raw[j].z;
        }
        return record;
    }
    // Works on copies, so one scene can be analysed again after a change, as the aspect tests do.
    Readings analyse() const {
        tova::TrackingState analysed = state;
        tova::HandFrame sides = hands;
        // Readings and sides of an earlier frame must not survive.
        for (auto& side : analysed.fingers) {
            for (tova::FingerReading& finger : side) {
                finger = {0.5f, 1.0f};
            }
        }
        analysed.pinch[0] = analysed.pinch[1] = {0.5f, 1.0f};
        sides.slot[0] = sides.slot[1] = 1;
        // Writes the assigned record indices into sides.slot and the finger and pinch readings
        // into analysed.
        tova::analyse_hands(sides, analysed);
        Readings readings;
        std::memcpy(readings.fingers, analysed.fingers, sizeof readings.fingers);
        std::memcpy(readings.pinch, analysed.pinch, sizeof readings.pinch);
        std::memcpy(readings.slot, sides.slot, sizeof readings.slot);
        return readings;
    }
};

// An empty side needs slot -1 and every reading zeroed; a surviving sentinel fails here.
void expect_side_empty(const Readings& readings, int side) {
    EXPECT_EQ(readings.slot[side], -1);
    EXPECT_EQ(readings.pinch[side].confidence, 0.0f);
    EXPECT_EQ(readings.pinch[side].ratio, 0.0f);
    for (const tova::FingerReading& finger : readings.fingers[side]) {
        EXPECT_EQ(finger.confidence, 0.0f);
        EXPECT_EQ(finger.extension, 0.0f);
    }
}

// Checks only the slot and full confidence. Extension values are left to the tests that shape the
// hand.
void expect_side_read(const Readings& readings, int side, int slot) {
    EXPECT_EQ(readings.slot[side], slot);
    EXPECT_EQ(readings.pinch[side].confidence, 1.0f);
    for (const tova::FingerReading& finger : readings.fingers[side]) {
        EXPECT_EQ(finger.confidence, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Side assignment

TEST(HandSides, NoHandsNoReadings) {
    Scene scene;
    const Readings readings = scene.analyse();
    expect_side_empty(readings, 0);
    expect_side_empty(readings, 1);
}

TEST(HandSides, NearerWristWinsWhenClearlyNearer) {
    // Pose wrists 0.28 apart; the hand 0.1 (0.5 w) from the left one and 0.18
    // (0.9 w) from the right one.
    Scene scene;
    scene.set(tova::left_wrist, 0.7f, 0.8f).set(tova::right_wrist, 0.42f, 0.8f);
    // The hand at x 0.6 is dL 0.1 = 0.5 w from the left wrist, within the 0.6 w limit. Its lead
    // |dL - dR| = 0.08 = 0.4 w exceeds 0.15 w, so record 0 takes the left side.
    scene.add_hand(0.6f, 0.8f);
    Readings readings = scene.analyse();
    expect_side_read(readings, 0, 0);
    expect_side_empty(readings, 1);

    // Mirror image: the right side.
    Scene other;
    other.set(tova::left_wrist, 0.58f, 0.8f).set(tova::right_wrist, 0.3f, 0.8f);
    // Now dL is 0.18 and dR is 0.1, the same margins reversed, so the right side gets record 0.
    other.add_hand(0.4f, 0.8f);
    readings = other.analyse();
    expect_side_empty(readings, 0);
    expect_side_read(readings, 1, 0);
}

TEST(HandSides, SkippedWhenAmbiguousOrFar) {
    struct Case {
        const char* name;
        float hand_x, hand_y;
    };
    // The wrists are 0.1 apart at x 0.55 and 0.45, and w is 0.2. The far case puts the hand at
    // (0.5, 0.95), so the nearest wrist is hypot(0.05, 0.15) ≈ 0.158 away, beyond 0.6 w = 0.12.
    const std::vector<Case> cases = {
        {"equidistant", 0.5f, 0.8f},
        {"nearly equidistant (|dL - dR| 0.02 < 0.15 w)", 0.51f, 0.8f},
        {"nearest wrist beyond 0.6 w", 0.5f, 0.95f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.set(tova::left_wrist, 0.55f, 0.8f).set(tova::right_wrist, 0.45f, 0.8f);
        scene.add_hand(c.hand_x, c.hand_y);
        const Readings readings = scene.analyse();
        expect_side_empty(readings, 0);
        expect_side_empty(readings, 1);
    }
}

TEST(HandSides, TwoHandsCompetingForOneSideLeaveItEmpty) {
    Scene scene;
    // Both hands are clearly nearest the left wrist (about 0.01 and 0.022 away), and neither is
    // near the right one. The conflict empties the left side rather than choosing a winner.
    scene.set(tova::left_wrist, 0.7f, 0.8f).set(tova::right_wrist, 0.3f, 0.8f);
    scene.add_hand(0.69f, 0.8f);
    scene.add_hand(0.72f, 0.79f, fist_hand);
    const Readings readings = scene.analyse();
    expect_side_empty(readings, 0);
    expect_side_empty(readings, 1);

    // One hand per side: both assigned, in record order.
    Scene pair;
    pair.set(tova::left_wrist, 0.7f, 0.8f).set(tova::right_wrist, 0.3f, 0.8f);
    // Record 0 is near the right wrist and record 1 near the left, so side 0 reads slot 1 and side
    // 1 reads slot 0.
    pair.add_hand(0.31f, 0.8f);
    pair.add_hand(0.69f, 0.8f);
    const Readings both = pair.analyse();
    expect_side_read(both, 0, 1);
    expect_side_read(both, 1, 0);
}

TEST(HandSides, PoseWristVisibility) {
    struct Case {
        const char* name;
        float left_visibility, right_visibility;
        float hand_x;
        int side;  // -1: skipped
    };
    // The cases bound the wrist visibility limit: 0.6 counts as visible, while 0.59 and 0.5 do
    // not. In the last case the hand is 0.39 from the only visible wrist, far beyond 0.12, so a
    // lone visible wrist does not claim distant hands.
    const std::vector<Case> cases = {
        {"neither visible", 0.59f, 0.59f, 0.69f, -1},
        {"only right visible, hand near it", 0.0f, 0.6f, 0.31f, 1},
        {"only left visible, hand near it", 0.6f, 0.5f, 0.69f, 0},
        {"only right visible, hand near the hidden left", 0.0f, 1.0f, 0.69f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.set(tova::left_wrist, 0.7f, 0.8f, c.left_visibility)
            .set(tova::right_wrist, 0.3f, 0.8f, c.right_visibility);
        scene.add_hand(c.hand_x, 0.8f);
        const Readings readings = scene.analyse();
        for (int side = 0; side < 2; ++side) {
            if (side == c.side) {
                expect_side_read(readings, side, 0);
            } else {
                expect_side_empty(readings, side);
            }
        }
    }
}

// Worked limit: 0.6 × 0.12 = 0.072. The second case is 0.04 × 2 = 0.08 image heights away, over
// the limit; the third is 0.06, within it.
TEST(HandSides, AspectScalesHorizontalDistances) {
    // Aspect 2: shoulders 0.06 apart in x are 0.12 image heights wide, so a
    // hand may lie up to 0.072 from a pose wrist.
    struct Case {
        const char* name;
        float hand_x, hand_y;
        bool assigned;
    };
    const std::vector<Case> cases = {
        {"0.06 below the left wrist", 0.6f, 0.86f, true},
        {"0.04 right of it in x, 0.08 image heights", 0.64f, 0.8f, false},
        {"0.03 right of it in x, 0.06 image heights", 0.63f, 0.8f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.state.aspect = 2.0f;
        scene.set(tova::left_shoulder, 0.53f, 0.5f).set(tova::right_shoulder, 0.47f, 0.5f);
        // The right wrist is 0.2 in x, which is 0.4 image heights, from every case's hand, so side
        // 1 stays empty.
        scene.set(tova::left_wrist, 0.6f, 0.8f).set(tova::right_wrist, 0.4f, 0.8f);
        scene.add_hand(c.hand_x, c.hand_y);
        const Readings readings = scene.analyse();
        if (c.assigned) {
            expect_side_read(readings, 0, 0);
        } else {
            expect_side_empty(readings, 0);
        }
        expect_side_empty(readings, 1);
        // The same shoulders at aspect 1 are only 0.06 wide: nothing is read.
        scene.state.aspect = 1.0f;
        expect_side_empty(scene.analyse(), 0);
    }
}

TEST(HandSides, ShoulderWidthLimit) {
    struct Case {
        float half_width;
        bool read;
    };
    // Half widths 0.0395 and 0.0405 give shoulder widths of 0.079 and 0.081, which bracket the
    // minimum. Each hand sits exactly on a wrist 0.12 from the other one, so only the width
    // decides.
    for (const Case c : {Case{0.0395f, false}, Case{0.0405f, true}}) {
        SCOPED_TRACE(c.half_width);
        Scene scene;
        scene.set(tova::left_shoulder, 0.5f + c.half_width, 0.5f).set(tova::right_shoulder, 0.5f - c.half_width, 0.5f);
        scene.set(tova::left_wrist, 0.56f, 0.8f).set(tova::right_wrist, 0.44f, 0.8f);
        scene.add_hand(0.56f, 0.8f);
        scene.add_hand(0.44f, 0.8f);
        const Readings readings = scene.analyse();
        if (c.read) {
            expect_side_read(readings, 0, 0);
            expect_side_read(readings, 1, 1);
        } else {
            expect_side_empty(readings, 0);
            expect_side_empty(readings, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Joint straightness

struct Joint {
    // Points before, at and after the joint, each as x, y, z.
    float before[3];
    float middle[3];
    float after[3];
};

// Writes the three points into landmarks 4, 5 and 6 of an otherwise zero hand and measures from
// index 4.
float extension_of(const Joint& joint, float aspect) {
    float landmarks[21][3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        landmarks[4][axis] = joint.before[axis];
        landmarks[5][axis] = joint.middle[axis];
        landmarks[6][axis] = joint.after[axis];
    }
    return tova::joint_extension(landmarks, 4, aspect);
}

TEST(JointExtension, AngleToExtension) {
    struct Case {
        const char* name;
        Joint joint;
        float aspect;
        float expected;
    };
    // Extension is (cos - 0.2) / 0.7 clamped to 0..1, where cos is the cosine between the segments
    // before→middle and middle→after. For example, straight gives cos 1, or 1.14, which clamps to
    // 1; a right angle gives -0.29, which clamps to 0. The aspect scales x and z: (0.1, 0.1) and
    // (0.1, -0.1) become (0.2, 0.1) and (0.2, -0.1), so cos = 0.03 / 0.05 = 0.6.
    const std::vector<Case> cases = {
        {"straight", {{0, 0, 0}, {0, 0.1f, 0}, {0, 0.2f, 0}}, 1.0f, 1.0f},
        {"straight, diagonal in x and z", {{0, 0, 0}, {0.1f, 0, 0.1f}, {0.2f, 0, 0.2f}}, 1.7f, 1.0f},
        {"right angle", {{0, 0, 0}, {0, 0.1f, 0}, {0.1f, 0.1f, 0}}, 1.0f, 0.0f},
        {"folded back", {{0, 0, 0}, {0, 0.1f, 0}, {0, 0.05f, 0}}, 1.0f, 0.0f},
        // cos 60 deg = 0.5: (0.5 - 0.2) / 0.7.
        {"sixty degree bend", {{0, 0, 0}, {0, 0.1f, 0}, {0.1f * 0.8660254f, 0.15f, 0}}, 1.0f, 0.3f / 0.7f},
        // Aspect 1: a right angle in x-y. Aspect 2 opens it to cos = 0.6.
        {"aspect widens x", {{0, 0, 0}, {0.1f, 0.1f, 0}, {0.2f, 0, 0}}, 2.0f, 0.4f / 0.7f},
        {"aspect widens z", {{0, 0, 0}, {0, 0.1f, 0.1f}, {0, 0, 0.2f}}, 2.0f, 0.4f / 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(extension_of(c.joint, c.aspect), c.expected, 1e-5f);
    }
}

TEST(JointExtension, DegenerateJointCannotBeMeasured) {
    // A zero-length segment on either side of the joint yields -1, a value outside the 0..1 range
    // that marks an unmeasurable joint.
    EXPECT_EQ(extension_of({{0, 0, 0}, {0, 0.1f, 0}, {0, 0.1f, 0}}, 1.0f), -1.0f);
    EXPECT_EQ(extension_of({{0, 0.1f, 0}, {0, 0.1f, 0}, {0, 0.2f, 0}}, 1.0f), -1.0f);
    // |u| |v| = 1e-8 * 1e-8 squared is far below 1e-7.
    EXPECT_EQ(extension_of({{0, 0, 0}, {0, 1e-4f, 0}, {0, 2e-4f, 0}}, 1.0f), -1.0f);
    // |u| |v| = 1e-3 * 1e-3 = 1e-6 is measurable.
    EXPECT_EQ(extension_of({{0, 0, 0}, {0, 1e-3f, 0}, {0, 2e-3f, 0}}, 1.0f), 1.0f);
}

// ---------------------------------------------------------------------------
// Readings of an assigned hand

struct ReadingScene : Scene {
    // With wrists at 0.7 and 0.3, a hand added at x 0.69 is always record 0 on the left side.
    ReadingScene() { set(tova::left_wrist, 0.7f, 0.8f).set(tova::right_wrist, 0.3f, 0.8f); }
};

TEST(HandReadings, FingerExtensionsFollowTheHandShape) {
    ReadingScene scene;
    // Extensions run thumb to pinky. Reading them back within 1e-3 shows that build_hand and the
    // analysis agree on finger order and scale.
    scene.add_hand(0.69f, 0.8f, Extensions{1.0f, 0.0f, 0.5f, 1.0f, 0.25f});
    const Readings readings = scene.analyse();
    ASSERT_EQ(readings.slot[0], 0);
    const float expected[5] = {1.0f, 0.0f, 0.5f, 1.0f, 0.25f};
    for (int finger = 0; finger < 5; ++finger) {
        SCOPED_TRACE(finger);
        EXPECT_EQ(readings.fingers[0][finger].confidence, 1.0f);
        EXPECT_NEAR(readings.fingers[0][finger].extension, expected[finger], 1e-3f);
    }
}

// Puts landmark `moved` at a right angle to the segment from `from` to `at`,
// seen from `at`.
void bend_square(tova::HandRecord& hand, int from, int at, int moved) {
    // Turns the from→at direction by 90 degrees, (dx, dy) → (-dy, dx), and places `moved` that far
    // from `at`, in x and y only.
    const float dx = hand.image[at][0] - hand.image[from][0];
    const float dy = hand.image[at][1] - hand.image[from][1];
    hand.image[moved][0] = hand.image[at][0] - dy;
    hand.image[moved][1] = hand.image[at][1] + dx;
}

TEST(HandReadings, RightAngleAtEitherJointReadsZero) {
    // Index finger 5-6-7-8: joints at 6 and at 7.
    for (const int joint : {6, 7}) {
        SCOPED_TRACE(joint);
        ReadingScene scene;
        tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f);
        if (joint == 7) {
            bend_square(hand, 6, 7, 8);
        } else {
            bend_square(hand, 7, 6, 5);
        }
        const Readings readings = scene.analyse();
        EXPECT_EQ(readings.fingers[0][1].confidence, 1.0f);
        EXPECT_NEAR(readings.fingers[0][1].extension, 0.0f, 1e-6f);
        EXPECT_NEAR(readings.fingers[0][2].extension, 1.0f, 1e-3f);
    }
}

// The header's hand landmark names agree with the analysis: a right angle at
// either joint named for a finger is measured, and bends that finger and no
// other.
TEST(HandReadings, HeaderNamesEveryFingersLandmarks) {
    struct Case {
        tova::Finger finger;
        int base, first_joint, second_joint, tip;
    };
    const std::vector<Case> cases = {
        {tova::Finger::thumb, TOVA_HAND_THUMB_CMC, TOVA_HAND_THUMB_MCP, TOVA_HAND_THUMB_IP, TOVA_HAND_THUMB_TIP},
        {tova::Finger::index, TOVA_HAND_INDEX_MCP, TOVA_HAND_INDEX_PIP, TOVA_HAND_INDEX_DIP, TOVA_HAND_INDEX_TIP},
        {tova::Finger::middle, TOVA_HAND_MIDDLE_MCP, TOVA_HAND_MIDDLE_PIP, TOVA_HAND_MIDDLE_DIP,
         TOVA_HAND_MIDDLE_TIP},
        {tova::Finger::ring, TOVA_HAND_RING_MCP, TOVA_HAND_RING_PIP, TOVA_HAND_RING_DIP, TOVA_HAND_RING_TIP},
        {tova::Finger::pinky, TOVA_HAND_PINKY_MCP, TOVA_HAND_PINKY_PIP, TOVA_HAND_PINKY_DIP, TOVA_HAND_PINKY_TIP},
    };
    for (const Case& c : cases) {
        for (const bool at_second : {false, true}) {
            // The trace is named by the tip's landmark number and the bent joint.
            SCOPED_TRACE(std::to_string(c.tip) + (at_second ? " second joint" : " first joint"));
            ReadingScene scene;
            tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f);
            if (at_second) {
                bend_square(hand, c.first_joint, c.second_joint, c.tip);
            } else {
                // The first joint is bent by moving the base square to the second→first segment,
                // which mirrors the index-finger test above.
                bend_square(hand, c.second_joint, c.first_joint, c.base);
            }
            const Readings readings = scene.analyse();
            ASSERT_EQ(readings.slot[TOVA_SIDE_LEFT], 0);
            for (int finger = 0; finger < 5; ++finger) {
                // to_index gives the reading column of the case's finger, the only one expected at
                // 0.
                const float expected = finger == static_cast<int>(tova::to_index(c.finger)) ? 0.0f : 1.0f;
                EXPECT_EQ(readings.fingers[TOVA_SIDE_LEFT][finger].confidence, 1.0f) << finger;
                EXPECT_NEAR(readings.fingers[TOVA_SIDE_LEFT][finger].extension, expected, 1e-3f) << finger;
            }
        }
    }
}

TEST(HandReadings, CoincidingLandmarksDropOnlyThatFinger) {
    ReadingScene scene;
    tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f);
    for (int axis = 0; axis < 3; ++axis) {
        // A zero-length segment at that joint makes the finger unmeasurable. The hand stays
        // assigned, and pinch and the other four fingers still read.
        hand.image[11][axis] = hand.image[10][axis];  // middle finger, joint at 10
    }
    const Readings readings = scene.analyse();
    EXPECT_EQ(readings.slot[0], 0);
    EXPECT_EQ(readings.pinch[0].confidence, 1.0f);
    for (int finger = 0; finger < 5; ++finger) {
        SCOPED_TRACE(finger);
        if (finger == 2) {
            EXPECT_EQ(readings.fingers[0][finger].confidence, 0.0f);
            EXPECT_EQ(readings.fingers[0][finger].extension, 0.0f);
        } else {
            EXPECT_EQ(readings.fingers[0][finger].confidence, 1.0f);
            EXPECT_NEAR(readings.fingers[0][finger].extension, 1.0f, 1e-3f);
        }
    }
}

TEST(HandReadings, PinchRatio) {
    ReadingScene scene;
    const tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f, open_hand, true);
    const Readings readings = scene.analyse();
    // The pinch ratio is the distance between thumb tip 4 and index tip 8 over the palm width from
    // landmark 5 to 17. Here z is left out because both distances lie in x and y at aspect 1.
    const float palm = std::hypot(hand.image[5][0] - hand.image[17][0], hand.image[5][1] - hand.image[17][1]);
    const float tips = std::hypot(hand.image[4][0] - hand.image[8][0], hand.image[4][1] - hand.image[8][1]);
    EXPECT_EQ(readings.pinch[0].confidence, 1.0f);
    EXPECT_NEAR(readings.pinch[0].ratio, tips / palm, 1e-5f);
    EXPECT_LT(readings.pinch[0].ratio, 0.05f);
}

TEST(HandReadings, PinchAndPalmScaleWithAspect) {
    // Landmarks 5 and 17 differ only in z: the aspect scales that gap.
    ReadingScene scene;
    tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f);
    hand.image[17][0] = hand.image[5][0];
    hand.image[17][1] = hand.image[5][1];
    // The palm is 0.004 wide and the tip gap 0.002, both in z only.
    hand.image[17][2] = hand.image[5][2] + 0.004f;
    hand.image[4][0] = hand.image[8][0];
    hand.image[4][1] = hand.image[8][1];
    hand.image[4][2] = hand.image[8][2] + 0.002f;
    // At aspect 1 a palm of 0.004 is too narrow, so pinch confidence is 0.
    EXPECT_EQ(scene.analyse().pinch[0].confidence, 0.0f);  // palm 0.004
    scene.state.aspect = 1.5f;  // palm 0.006; all x scale too, the wrists still match
    scene.set(tova::left_shoulder, 0.6f, 0.5f);
    const Readings readings = scene.analyse();
    ASSERT_EQ(readings.slot[0], 0);
    EXPECT_EQ(readings.pinch[0].confidence, 1.0f);
    // The aspect scales z as well: 0.003 / 0.006 = 0.5.
    EXPECT_NEAR(readings.pinch[0].ratio, 0.5f, 1e-4f);
}

TEST(HandReadings, NarrowPalmKeepsFingersButNoPinch) {
    ReadingScene scene;
    tova::HandRecord& hand = scene.add_hand(0.69f, 0.8f);
    // Move the pinky base next to the index base; the pinky joints stay measurable.
    hand.image[17][0] = hand.image[5][0] + 0.004f;
    hand.image[17][1] = hand.image[5][1];
    const Readings readings = scene.analyse();
    EXPECT_EQ(readings.slot[0], 0);
    EXPECT_EQ(readings.pinch[0].confidence, 0.0f);
    EXPECT_EQ(readings.pinch[0].ratio, 0.0f);
    for (const tova::FingerReading& finger : readings.fingers[0]) {
        EXPECT_EQ(finger.confidence, 1.0f);
    }
}

}  // namespace
