// Whole-library scenarios driven only through the public C functions: a JSON
// configuration in, packets in, events and hold states out. Every expectation
// is worked out frame by frame from the documented behaviour of the tracker.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "synth/packet.hpp"
#include "tova.h"

using namespace tova::synth;

namespace {

using Ids = std::vector<std::string>;

const Ids none;

// ---------------------------------------------------------------------------
// Configuration text.

std::string quote(const std::string& text) {
    return "\"" + text + "\"";
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : ",") + part;
    }
    return out;
}

struct Zone {
    int x, y, w, h;
};

// One constraint; `extra` holds further members, each starting with a comma.
std::string constraint(const std::string& id, const std::string& landmark, Zone z,
                       const std::string& type = "required", const std::string& priority = "high",
                       const std::string& extra = "") {
    return "{\"id\":" + quote(id) + ",\"landmark\":" + quote(landmark) + ",\"cell\":[" +
           std::to_string(z.x) + "," + std::to_string(z.y) + "," + std::to_string(z.w) + "," +
           std::to_string(z.h) + "],\"type\":" + quote(type) + ",\"priority\":" + quote(priority) + extra + "}";
}

std::string step(const std::string& id, const std::vector<std::string>& constraints, const std::string& extra = "") {
    return "{\"id\":" + quote(id) + ",\"constraints\":[" + join(constraints) + "]" + extra + "}";
}

std::string input(const std::string& id, const std::vector<std::string>& steps, const std::string& extra = "") {
    return "{\"id\":" + quote(id) + ",\"name\":" + quote(id) + ",\"action\":" + quote("do_" + id) +
           ",\"steps\":[" + join(steps) + "]" + extra + "}";
}

std::string document(const std::vector<std::string>& inputs) {
    return "{\"schema_version\":2,\"inputs\":[" + join(inputs) + "]}";
}

// A one-step input: one high required constraint.
std::string simple(const std::string& id, const std::string& landmark, Zone z, const std::string& extra = "") {
    return input(id, {step("s", {constraint(id + "_c", landmark, z)})}, extra);
}

std::string finger(const std::string& hand, const std::string& which, const std::string& pose,
                   const std::string& extra = "") {
    return "{\"hand\":" + quote(hand) + ",\"finger\":" + quote(which) + ",\"pose\":" + quote(pose) + extra + "}";
}

// ---------------------------------------------------------------------------
// Places, in grid units. The shoulders are at (7, 3.5) left and (2, 3.5)
// right; the wrists hang at (7.5, 9) and (1.5, 9).

constexpr Zone left_up_zone{7, 1, 2, 2};    // left wrist raised: (8, 2)
constexpr Zone right_up_zone{0, 1, 2, 2};   // its mirror image: (1, 2)
constexpr Zone left_side_zone{11, 3, 2, 2};  // left wrist out to the side: (12, 4)
constexpr Zone left_rest_zone{6, 8, 3, 3};   // where the left wrist hangs
constexpr Zone nose_zone{4, 0, 1, 1};        // the nose at (4.5, 0.5)

const Pose rest = [](Frame&) {};
const Pose left_up = left_at(8, 2);
const Pose right_up = right_at(1, 2);
const Pose left_side = left_at(12, 4);
const Pose left_away = left_at(10, 6);  // in none of the zones above

// ---------------------------------------------------------------------------
// A tracker with its own clock and frame counter.

class Session {
public:
    explicit Session(const std::string& json, Person who = {}) : person(who), tracker(tova_create(json.c_str())) {
        if (tracker == nullptr) {
            ADD_FAILURE() << "tova_create: " << tova_last_error() << "\n" << json;
        }
    }
    ~Session() { tova_destroy(tracker); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Frame make(std::int64_t t, const Pose& pose = rest) {
        Frame f(person, t, ++sequence);
        pose(f);
        return f;
    }

    Ids deliver(const tova_frame_packet& packet) {
        const std::int32_t count = tova_update(tracker, &packet);
        EXPECT_GE(count, 0) << tova_last_error();
        EXPECT_EQ(static_cast<std::uint32_t>(count < 0 ? 0 : count), tova_event_count(tracker));
        Ids ids;
        for (std::int32_t i = 0; i < count; ++i) {
            const char* id = tova_event_id(tracker, static_cast<std::uint32_t>(i));
            ids.push_back(id != nullptr ? id : "<null>");
        }
        return ids;
    }

    Ids at(std::int64_t t, const Pose& pose = rest) {
        now = t;
        return deliver(make(t, pose).packet);
    }
    Ids after(std::int64_t dt, const Pose& pose = rest) { return at(now + dt, pose); }

    // Still frames every 33 ms from t = 0; the 32nd, at 1023 ms, completes
    // the calibration. Returns every event seen on the way.
    Ids calibrate(const Pose& pose = rest) {
        Ids seen;
        for (std::int64_t t = 0; t <= 1023; t += 33) {
            for (const std::string& id : at(t, pose)) {
                seen.push_back(id + "@" + std::to_string(t));
            }
        }
        return seen;
    }

    bool active(std::uint32_t index) const { return tova_active(tracker, index) == 1; }

    Person person;
    tova_tracker* tracker;
    std::uint64_t sequence = 0;
    std::int64_t now = -1;
};

// ---------------------------------------------------------------------------
// Calibration: the first frame at which anything can fire.

struct CalibrationCase {
    const char* name;
    std::int64_t step_ms;
    float shoulder_width;
    std::int64_t shift_at;  // from this time on the person stands 0.15 widths further right; -1 never
    std::int64_t expected;  // time of the first event; -1 none within 3 s
    float grow = 1.0f;      // from shift_at the shoulders are this much wider instead
};

class CalibrationTiming : public ::testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationTiming, FirstEventWaitsForAStillSecondAndTenFrames) {
    const CalibrationCase& c = GetParam();
    Person person;
    person.shoulder_width = c.shoulder_width;
    Session s(document({simple("rest", "left_wrist", left_rest_zone)}), person);
    std::int64_t fired_at = -1;
    for (std::int64_t t = 0; t <= 3000 && fired_at < 0; t += c.step_ms) {
        if (c.shift_at >= 0 && t >= c.shift_at) {
            if (c.grow != 1.0f) {
                s.person.shoulder_width = c.shoulder_width * c.grow;
            } else {
                s.person.centre_x = 0.5f + 0.15f * c.shoulder_width;
            }
        }
        if (!s.at(t).empty()) {
            fired_at = t;
        }
    }
    EXPECT_EQ(fired_at, c.expected);
    if (fired_at >= 0) {
        // The calibrating frame has no continuous predecessor, so the hold
        // check made at the firing fails and the input never counts as held.
        EXPECT_FALSE(s.active(0));
        EXPECT_EQ(s.after(33), none);
        EXPECT_FALSE(s.active(0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationTiming,
    ::testing::Values(CalibrationCase{"every33ms", 33, 0.2f, -1, 1023},
                      CalibrationCase{"every200msWaitsForTenFrames", 200, 0.2f, -1, 1800},
                      CalibrationCase{"driftRestartsCollection", 33, 0.2f, 500, 1551},
                      CalibrationCase{"width0081Accepted", 33, 0.081f, -1, 1023},
                      CalibrationCase{"width0079Refused", 33, 0.079f, -1, -1},
                      CalibrationCase{"widthGrowth12PercentRestarts", 33, 0.2f, 500, 1551, 1.12f},
                      CalibrationCase{"widthGrowth8PercentKeeps", 33, 0.2f, 500, 1023, 1.08f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Calibration, CrossedShouldersNeverCalibrate) {
    Session s(document({simple("rest", "left_wrist", left_rest_zone)}));
    for (std::int64_t t = 0; t <= 2000; t += 33) {
        Frame f = s.make(t);
        f.landmark_image(11, 0.40f, 0.5f).landmark_image(12, 0.60f, 0.5f);
        EXPECT_EQ(s.deliver(f.packet), none) << t;
    }
}

// ---------------------------------------------------------------------------
// Frame gating, untrackable frames and resets.

TEST(Gating, RepeatedTimesAndSequencesAreIgnoredButStillQueryable) {
    Session s(document({simple("raise", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);  // last processed: t 1023, sequence 32

    // Same timestamp: ignored, yet the coordinates describe this packet.
    EXPECT_EQ(s.at(1023, left_up), none);
    float out[4] = {};
    ASSERT_EQ(tova_coordinate(s.tracker, 15, TOVA_SPACE_IMAGE, out), 1);
    EXPECT_NEAR(out[1], image_of(s.person, 8, 2).y, 1e-6);

    // Later time, sequence not above the last processed one.
    Frame same_sequence = s.make(1056, left_up);
    same_sequence.packet.sequence = 32;
    EXPECT_EQ(s.deliver(same_sequence.packet), none);
    // Later time, sequence wrapped around.
    Frame wrapped = s.make(1089, left_up);
    wrapped.packet.sequence = 0;
    EXPECT_EQ(s.deliver(wrapped.packet), none);

    EXPECT_EQ(s.at(1122, left_up), Ids{"raise"});
}

TEST(Gating, FirstFramePassesWithAnySequence) {
    Session s(document({simple("rest", "left_wrist", left_rest_zone)}));
    s.sequence = 1000;
    Frame first = s.make(0);
    first.packet.sequence = 0;
    EXPECT_EQ(s.deliver(first.packet), none);
    // Sequence 0 was recorded, so the counter may go on from 1.
    s.sequence = 0;
    Ids seen;
    for (std::int64_t t = 33; t <= 1023; t += 33) {
        seen = s.at(t);
    }
    EXPECT_EQ(seen, Ids{"rest"});
}

struct Untrackable {
    const char* name;
    std::function<void(Frame&)> spoil;
};

class UntrackableFrame : public ::testing::TestWithParam<Untrackable> {};

TEST_P(UntrackableFrame, EndsHoldsKeepsCalibrationAndIsRecordedForGating) {
    Session s(document({simple("raise", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), Ids{"raise"});
    EXPECT_TRUE(s.active(0));

    Frame bad = s.make(1089, left_up);
    GetParam().spoil(bad);
    EXPECT_EQ(s.deliver(bad.packet), none);
    EXPECT_FALSE(s.active(0));

    // Gated: the rejected frame's time was recorded.
    EXPECT_EQ(s.at(1089, left_up), none);
    // Still blocked: the first zone is occupied.
    EXPECT_EQ(s.at(1122, left_up), none);
    EXPECT_EQ(s.at(1155, rest), none);
    // The calibration survived: no new second of standing still is needed.
    EXPECT_EQ(s.at(1188, left_up), Ids{"raise"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UntrackableFrame,
    ::testing::Values(Untrackable{"aspect6", [](Frame& f) { f.packet.aspect = 6.0f; }},
                      Untrackable{"aspect0_1", [](Frame& f) { f.packet.aspect = 0.1f; }},
                      Untrackable{"leftShoulderVisibility05", [](Frame& f) { f.packet.pose[11].visibility = 0.5f; }},
                      Untrackable{"crossedShoulders",
                                  [](Frame& f) { f.landmark_image(11, 0.45f, 0.5f).landmark_image(12, 0.55f, 0.5f); }},
                      Untrackable{"narrowShoulders",
                                  [](Frame& f) { f.landmark_image(11, 0.5395f, 0.5f).landmark_image(12, 0.4605f, 0.5f); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reset, MatchingResetKeepsGatingAndCalibrationFullResetAndLoadStartOver) {
    const std::string json = document({simple("raise", "left_wrist", left_up_zone)});
    Session s(json);
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), Ids{"raise"});
    EXPECT_TRUE(s.active(0));

    tova_reset(s.tracker, 0);
    EXPECT_EQ(tova_event_count(s.tracker), 0u);
    EXPECT_FALSE(s.active(0));
    EXPECT_EQ(s.at(1056, left_up), none);  // not above the last processed time
    // Re-armed and still calibrated: fires at once.
    EXPECT_EQ(s.at(1089, left_up), Ids{"raise"});

    // Full reset: times start again at 0 and calibration is needed again.
    tova_reset(s.tracker, 1);
    EXPECT_EQ(s.calibrate(left_up), Ids{"raise@1023"});

    // Loading behaves as a new tracker.
    ASSERT_EQ(tova_load(s.tracker, json.c_str()), 0) << tova_last_error();
    EXPECT_EQ(s.calibrate(left_up), Ids{"raise@1023"});
}

TEST(Reset, BadHeaderFailsAndClearsMatchingState) {
    Session s(document({simple("raise", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), Ids{"raise"});
    EXPECT_TRUE(s.active(0));

    Frame bad = s.make(1089, left_up);
    bad.packet.timestamp_ms = -1;
    EXPECT_EQ(tova_update(s.tracker, &bad.packet), -1);
    EXPECT_STREQ(tova_last_error(), "Invalid frame metadata");
    EXPECT_FALSE(s.active(0));
    EXPECT_EQ(tova_event_count(s.tracker), 0u);
    // Matching was reset, the calibration and gating were not.
    EXPECT_EQ(s.at(1056, left_up), none);
    EXPECT_EQ(s.at(1089, left_up), Ids{"raise"});
}

// ---------------------------------------------------------------------------
// Continuity of attempts.

struct GapCase {
    const char* name;
    bool positional;
    std::int64_t gap;
    bool fires;
};

class ContinuityGap : public ::testing::TestWithParam<GapCase> {};

// A positional two-step input (left wrist up, then out to the side) and an
// input made only of an interaction zone (left wrist up with a left fist held
// for 400 ms). The second frame comes `gap` after the attempt started.
TEST_P(ContinuityGap, PositionalAttemptsTolerate180MsOthers500Ms) {
    const GapCase& c = GetParam();
    const std::string json =
        c.positional
            ? document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                                    step("b", {constraint("side", "left_wrist", left_side_zone)})})})
            : document({input("g", {step("a", {constraint("touch", "left_wrist", left_up_zone, "interaction", "high",
                                                          ",\"interaction\":{\"hand\":\"left\",\"gesture\":\"fist\","
                                                          "\"hold_ms\":400}")})})});
    Session s(json);
    ASSERT_EQ(s.calibrate(), none);
    if (c.positional) {
        EXPECT_EQ(s.after(33, left_up), none);
        EXPECT_EQ(s.after(c.gap, left_side), c.fires ? Ids{"g"} : none);
    } else {
        EXPECT_EQ(s.after(33, left_at(8, 2, &fist_hand)), none);
        EXPECT_EQ(s.after(c.gap, left_at(8, 2, &fist_hand)), c.fires ? Ids{"g"} : none);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ContinuityGap,
                         ::testing::Values(GapCase{"positional180", true, 180, true},
                                           GapCase{"positional181", true, 181, false},
                                           GapCase{"positional200", true, 200, false},
                                           GapCase{"interaction500", false, 500, true},
                                           GapCase{"interaction501", false, 501, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Interaction, HoldRestartsWhenTheGestureLapses) {
    Session s(document({input("g", {step("a", {constraint("touch", "left_wrist", left_up_zone, "interaction", "high",
                                                          ",\"interaction\":{\"hand\":\"left\",\"gesture\":\"fist\","
                                                          "\"hold_ms\":800}")})})}));
    ASSERT_EQ(s.calibrate(), none);
    const Pose fist = left_at(8, 2, &fist_hand);
    const Pose open = left_at(8, 2, &open_hand);
    EXPECT_EQ(s.at(1100, fist), none);  // conditions hold from 1100
    EXPECT_EQ(s.at(1250, open), none);  // broken
    EXPECT_EQ(s.at(1400, fist), none);  // hold from 1400
    for (std::int64_t t = 1550; t < 2200; t += 150) {
        EXPECT_EQ(s.at(t, fist), none) << t;
    }
    EXPECT_EQ(s.at(2200, fist), Ids{"g"});
}

TEST(Interaction, FistFiresOnceWithHandAnalysis) {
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
        frame.wrist(1, 2.0f, 7.0f, &open_hand);
        ASSERT_EQ(tova_update(tracker, &frame.packet), 0);
    }
    float out[4];
    ASSERT_EQ(tova_hand_coordinate(tracker, 1, 0, 0, out), 1);
    int fired = 0;
    for (int i = 0; i < 6; ++i, t += 33) {
        Frame frame(person, t, seq++);
        frame.wrist(1, 2.0f, 7.0f, &fist_hand);
        fired += tova_update(tracker, &frame.packet);
    }
    EXPECT_EQ(fired, 1);
    tova_destroy(tracker);
}

// ---------------------------------------------------------------------------
// Cooldown, release and hold.

TEST(Cooldown, CoolingSkipsReleaseButStillTracksTheHold) {
    Session s(document({simple("slow", "left_wrist", left_up_zone, ",\"cooldown_ms\":500"),
                        simple("fast", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), (Ids{"slow", "fast"}));  // configuration order
    EXPECT_TRUE(s.active(0));
    EXPECT_TRUE(s.active(1));

    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_FALSE(s.active(0));  // the hold is checked while cooling
    EXPECT_FALSE(s.active(1));

    EXPECT_EQ(s.at(1122, left_up), Ids{"fast"});
    // Held up past the end of the cooldown (1556): the slow input never saw
    // the release, so it stays blocked while the zone is occupied.
    for (std::int64_t t = 1155; t <= 1650; t += 33) {
        EXPECT_EQ(s.at(t, left_up), none) << t;
    }
    EXPECT_EQ(s.at(1683, rest), none);
    EXPECT_EQ(s.at(1716, left_up), (Ids{"slow", "fast"}));
}

TEST(Cooldown, UpLateDuringCooldownDoesNotFireAtItsEnd) {
    Session s(document({simple("slow", "left_wrist", left_up_zone, ",\"cooldown_ms\":500")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1100, left_up), Ids{"slow"});
    EXPECT_EQ(s.at(1133, rest), none);
    EXPECT_EQ(s.at(1266, left_up), none);  // cooling
    EXPECT_EQ(s.at(1400, left_up), none);
    EXPECT_EQ(s.at(1599, left_up), none);  // cooling until 1600
    EXPECT_EQ(s.at(1600, left_up), none);  // release pending, zone occupied
    EXPECT_EQ(s.at(1700, rest), none);
    EXPECT_EQ(s.at(1750, left_up), Ids{"slow"});
}

// ---------------------------------------------------------------------------
// Time limit and step hold.

struct DurationCase {
    const char* name;
    int max_duration;
    std::int64_t finish_after;  // ms from the attempt's start to the second step
    bool fires;
};

class MaxDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(MaxDuration, AbortsOnlyAfterTheLimitIsExceeded) {
    const DurationCase& c = GetParam();
    Session s(document({input("g",
                              {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                               step("b", {constraint("side", "left_wrist", left_side_zone)})},
                              ",\"max_duration_ms\":" + std::to_string(c.max_duration))}));
    ASSERT_EQ(s.calibrate(), none);
    const std::int64_t start = 1100;
    EXPECT_EQ(s.at(start, left_up), none);
    std::int64_t t = start + 100;
    for (; t < start + c.finish_after; t += 100) {
        EXPECT_EQ(s.at(t, left_away), none) << t;
    }
    EXPECT_EQ(s.at(start + c.finish_after, left_side), c.fires ? Ids{"g"} : none);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaxDuration,
                         ::testing::Values(DurationCase{"atLimit", 2000, 2000, true},
                                           DurationCase{"pastLimit", 2000, 2010, false},
                                           DurationCase{"zeroIsUnlimited", 0, 5000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HoldCase {
    const char* mode;
    std::int64_t fires_at;  // ms after the first frame in the zone
};

class StepHold : public ::testing::TestWithParam<HoldCase> {};

// In the zone at 0, 100, out at 200, in again from 300 on, frames 100 ms apart.
// A simultaneous step forgets the zone at 200 and waits 300 ms from 300; a
// visited step keeps the zone reached, so its wait is not broken.
TEST_P(StepHold, OneFailingFrameRestartsTheWaitOnlyWhereTheZoneIsForgotten) {
    Session s(document({input(
        "g", {step("a", {constraint("up", "left_wrist", left_up_zone)},
                   ",\"hold_ms\":300,\"mode\":" + quote(GetParam().mode))})}));
    ASSERT_EQ(s.calibrate(), none);
    const std::int64_t t0 = 1100;
    std::int64_t fired = -1;
    for (std::int64_t dt = 0; dt <= 800 && fired < 0; dt += 100) {
        if (!s.at(t0 + dt, dt == 200 ? rest : left_up).empty()) {
            fired = dt;
        }
    }
    EXPECT_EQ(fired, GetParam().fires_at);
}

INSTANTIATE_TEST_SUITE_P(Modes, StepHold,
                         ::testing::Values(HoldCase{"simultaneous", 600}, HoldCase{"visited", 300}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(Steps, ThreeStepsNeedThreeFrames) {
    Session s(document({input("three", {step("a", {constraint("l", "left_wrist", left_up_zone)}),
                                        step("b", {constraint("r", "right_wrist", right_up_zone)}),
                                        step("c", {constraint("n", "nose", nose_zone)})})}));
    ASSERT_EQ(s.calibrate(), none);
    const Pose up = both(left_up, right_up);
    EXPECT_EQ(s.at(1056, up), none);
    EXPECT_EQ(s.at(1089, up), none);
    EXPECT_EQ(s.at(1122, up), Ids{"three"});
}

TEST(Steps, TriggerEndsTheInputAndAloneDecidesTheHold) {
    Session s(document({input(
        "t", {step("a", {constraint("r", "right_wrist", right_up_zone),
                         constraint("l", "left_wrist", left_up_zone, "trigger")}),
              step("b", {constraint("side", "left_wrist", left_side_zone)})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, right_up), none);  // step done, waits for its trigger
    EXPECT_EQ(s.at(1089, both(right_up, left_up)), Ids{"t"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1122, left_up), none);
    EXPECT_TRUE(s.active(0));  // the required group is not a goal of the hold
    EXPECT_EQ(s.at(1155, rest), none);
    EXPECT_FALSE(s.active(0));
}

TEST(Steps, RequiredGroupsAreHoldGoalsWithoutATrigger) {
    Session s(document({input("r", {step("a", {constraint("r", "right_wrist", right_up_zone),
                                               constraint("l", "left_wrist", left_up_zone)})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, both(right_up, left_up)), Ids{"r"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1089, left_up), none);
    EXPECT_FALSE(s.active(0));
}

TEST(Forbidden, HitAbortsAttemptAndUnseenLandmarkEndsHold) {
    Session s(document({input(
        "f", {step("a", {constraint("l", "left_wrist", left_up_zone),
                         constraint("no", "right_wrist", right_up_zone, "forbidden")})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, both(left_up, right_up)), none);  // aborted in its first frame
    EXPECT_EQ(s.at(1089, left_up), none);                  // blocked until released
    EXPECT_EQ(s.at(1122, rest), none);
    EXPECT_EQ(s.at(1155, left_up), Ids{"f"});
    EXPECT_TRUE(s.active(0));
    Frame hidden = s.make(1188, left_up);
    hidden.hide(16);
    EXPECT_EQ(s.deliver(hidden.packet), none);
    EXPECT_FALSE(s.active(0));
}

TEST(Tolerance, AlternativeZoneSatisfiesAndHoldsTheGroup) {
    Session s(document({input(
        "tol", {step("a", {constraint("x", "left_wrist", left_up_zone),
                           constraint("y", "left_wrist", Zone{9, 1, 2, 2}, "required", "low",
                                      ",\"tolerance_for\":\"x\"")})})}));
    ASSERT_EQ(s.calibrate(), none);
    const Pose in_alternative = left_at(10, 2);
    EXPECT_EQ(s.at(1056, in_alternative), Ids{"tol"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1089, in_alternative), none);
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1122, left_at(12, 6)), none);
    EXPECT_FALSE(s.active(0));
}

TEST(Events, IdsAndActionsNameTheInputs) {
    Session s(document({simple("b", "left_wrist", left_up_zone), simple("a", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), (Ids{"b", "a"}));
    EXPECT_STREQ(tova_event_action(s.tracker, 0), "do_b");
    EXPECT_STREQ(tova_event_action(s.tracker, 1), "do_a");
    EXPECT_EQ(tova_event_id(s.tracker, 2), nullptr);
    EXPECT_EQ(tova_active(s.tracker, 2), 0);
}

// ---------------------------------------------------------------------------
// Mirroring.

TEST(Mirror, MirroredMatcherSeesTheOtherSide) {
    Session s(document({simple("m", "left_wrist", left_up_zone, ",\"mirror\":true"),
                        simple("n", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, right_up), Ids{"m"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_FALSE(s.active(0));
    // The normal matcher fires first and blocks its armed partner before the
    // partner can start, so only the normal one holds afterwards.
    EXPECT_EQ(s.at(1122, both(left_up, right_up)), (Ids{"m", "n"}));
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1155, right_up), none);
    EXPECT_FALSE(s.active(0));
    // The mirrored matcher is still blocked by the raised right wrist; the
    // normal one was released and fires again.
    EXPECT_EQ(s.at(1188, both(left_up, right_up)), (Ids{"m", "n"}));
    EXPECT_EQ(s.at(1221, both(rest, right_up)), none);
    EXPECT_EQ(s.at(1254, rest), none);
}

// Both matchers running (the nose keeps the first step occupied): both
// complete in one frame with one event, and the mirrored one keeps holding
// after the normal one lets go.
TEST(Mirror, BothRunningMatchersCompleteTogetherWithOneEvent) {
    Session s(document({input("m", {step("a", {constraint("n", "nose", nose_zone),
                                               constraint("up", "left_wrist", left_up_zone)})},
                              ",\"mirror\":true")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, both(left_up, right_up)), Ids{"m"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1089, right_up), none);
    EXPECT_TRUE(s.active(0));  // the mirrored matcher's hold
    EXPECT_EQ(s.at(1122, rest), none);
    EXPECT_FALSE(s.active(0));
}

// A firing blocks the partner matcher but leaves an attempt it is running
// alive while its first step stays occupied (here by the nose): the partner
// completes later with an event of its own.
TEST(Mirror, PartnerAttemptOutlivesTheFiring) {
    Session s(document({input("m",
                              {step("a", {constraint("n", "nose", nose_zone)}),
                               step("b", {constraint("side", "left_wrist", left_side_zone)})},
                              ",\"mirror\":true")}));
    ASSERT_EQ(s.calibrate(), none);  // both matchers start and reach step b
    EXPECT_EQ(s.at(1056, left_side), Ids{"m"});
    EXPECT_EQ(s.at(1089, right_at(-3, 4)), Ids{"m"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1122, rest), none);
    EXPECT_FALSE(s.active(0));
    // Both are now blocked for as long as the nose is in its zone.
    EXPECT_EQ(s.at(1155, left_side), none);
}

// While cooling, a matcher forgets where its landmarks were, so the first
// frame after the cooldown cannot count a crossing from a position seen
// before it. The mirrored matcher is at its second step (the nose keeps its
// first step occupied) when the normal one fires; its last processed frame
// had the right wrist at x 3.5 (mirrored 5.5).
TEST(Mirror, NoCrossingFromBeforeTheCooldown) {
    Session s(document({input("m",
                              {step("a", {constraint("n", "nose", nose_zone)}),
                               step("b", {constraint("z", "left_wrist", Zone{6, 3, 1, 1})})},
                              ",\"mirror\":true,\"cooldown_ms\":200")}));
    ASSERT_EQ(s.calibrate(right_at(3.5f, 3.5f)), none);
    EXPECT_EQ(s.at(1056, both(left_at(6.5f, 3.5f), right_at(3.5f, 3.5f))), Ids{"m"});
    for (std::int64_t t = 1089; t < 1256; t += 33) {
        EXPECT_EQ(s.at(t, right_at(3.5f, 3.5f)), none) << t;
    }
    EXPECT_EQ(s.at(1256, right_at(1.5f, 3.5f)), none);  // mirrored 5.5 -> 7.5, not counted
    EXPECT_EQ(s.at(1289, right_at(2.5f, 3.5f)), Ids{"m"});  // mirrored 6.5, inside
}

TEST(Mirror, MirroredInteractionReadsTheOtherHand) {
    Session s(document({input("m",
                              {step("a", {constraint("touch", "left_wrist", left_up_zone, "interaction", "high",
                                                     ",\"interaction\":{\"hand\":\"left\",\"gesture\":\"fist\"}")})},
                              ",\"mirror\":true")}));
    ASSERT_EQ(s.calibrate(), none);
    // Right wrist up with an open right hand while the left hand makes a fist
    // at rest: the mirrored matcher reads the right hand, so nothing fires.
    EXPECT_EQ(s.at(1056, both(right_at(1, 2, &open_hand), left_at(7.5f, 9, &fist_hand))), none);
    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_EQ(s.at(1122, right_at(1, 2, &fist_hand)), Ids{"m"});
}

// ---------------------------------------------------------------------------
// Swept crossings and landmark lanes. The nose keeps the first step occupied,
// so the attempt is already running when the right wrist moves.

struct SweepCase {
    const char* name;
    const char* mode;
    float from_x, to_x;  // right wrist at grid y 3.5
    std::int64_t gap;
    bool fires;
};

class Sweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Sweep, CrossingBetweenFramesCounts) {
    const SweepCase& c = GetParam();
    Session s(document({input("sw", {step("a",
                                          {constraint("n", "nose", nose_zone),
                                           constraint("z", "right_wrist", Zone{2, 3, 1, 1})},
                                          ",\"mode\":" + quote(c.mode))})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.after(33, right_at(c.from_x, 3.5f)), none);
    EXPECT_EQ(s.after(c.gap, right_at(c.to_x, 3.5f)), c.fires ? Ids{"sw"} : none);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sweep,
    ::testing::Values(SweepCase{"crossed", "visited", 1.5f, 3.5f, 33, true},
                      SweepCase{"crossedAfter180", "visited", 1.5f, 3.5f, 180, true},
                      SweepCase{"crossedAfter181", "visited", 1.5f, 3.5f, 181, false},
                      SweepCase{"simultaneousIgnoresPath", "simultaneous", 1.5f, 3.5f, 33, false},
                      SweepCase{"path27", "visited", 1.5f, 4.2f, 33, true},
                      SweepCase{"jump30", "visited", 0.5f, 3.5f, 33, false},
                      SweepCase{"missed", "visited", 0.5f, 1.9f, 33, false}),
    [](const auto& info) { return std::string(info.param.name); });

class OrderedLane : public ::testing::TestWithParam<std::pair<const char*, std::vector<float>>> {};

// Lane of the right wrist: order 1 at x 1..2, order 2 at x 2..3 (y 3..4).
// The listed positions are visited frame by frame; only the last may fire.
TEST_P(OrderedLane, GroupsCountOnlyInLaneOrder) {
    const auto& [expect, xs] = GetParam();
    Session s(document({input(
        "o", {step("a",
                   {constraint("n", "nose", nose_zone),
                    constraint("second", "right_wrist", Zone{2, 3, 1, 1}, "required", "high", ",\"order\":2"),
                    constraint("first", "right_wrist", Zone{1, 3, 1, 1}, "required", "high", ",\"order\":1")},
                   ",\"mode\":\"ordered\"")})}));
    ASSERT_EQ(s.calibrate(), none);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const Ids got = s.after(33, right_at(xs[i], 3.5f));
        const bool last = i + 1 == xs.size();
        EXPECT_EQ(got, last && std::string(expect) == "fires" ? Ids{"o"} : none) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedLane,
    ::testing::Values(std::make_pair("fires", std::vector<float>{0.5f, 2.5f}),        // crossed 1, landed in 2
                      std::make_pair("none", std::vector<float>{3.5f, 1.5f}),         // in 1, crossed 2 first
                      std::make_pair("none", std::vector<float>{2.5f, 2.5f}),         // 2 before 1
                      std::make_pair("fires", std::vector<float>{2.5f, 1.5f, 2.5f})),  // 2, then 1, then 2
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Two regions of one order group are alternatives: either satisfies it. An
// ordered step holds on the last group of each lane only, so the gesture is
// held while the wrist stays in the order-2 region; a visited step over the
// same two regions holds on both, which one wrist can never occupy at once.
TEST(OrderGroups, AlternativeRegionsAndTheLastGroupHold) {
    const std::vector<std::string> lane = {
        constraint("n", "nose", nose_zone),
        constraint("first", "right_wrist", Zone{1, 3, 1, 1}, "required", "high", ",\"order\":1"),
        constraint("first_too", "right_wrist", Zone{0, 6, 1, 1}, "required", "high", ",\"order\":1"),
        constraint("second", "right_wrist", Zone{2, 3, 1, 1}, "required", "high", ",\"order\":2")};
    Session s(document({input("o", {step("a", lane, ",\"mode\":\"ordered\"")})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, right_at(0.5f, 6.5f)), none);  // the second region of order 1
    EXPECT_EQ(s.at(1089, right_at(2.5f, 3.5f)), Ids{"o"});
    EXPECT_TRUE(s.active(0));
    EXPECT_EQ(s.at(1122, right_at(2.5f, 3.5f)), none);
    EXPECT_TRUE(s.active(0));

    Session v(document({input("o", {step("a",
                                         {constraint("n", "nose", nose_zone),
                                          constraint("first", "right_wrist", Zone{1, 3, 1, 1}),
                                          constraint("second", "right_wrist", Zone{2, 3, 1, 1})})})}));
    ASSERT_EQ(v.calibrate(), none);
    EXPECT_EQ(v.at(1056, right_at(1.5f, 6.5f)), none);
    EXPECT_EQ(v.at(1089, right_at(1.5f, 3.5f)), none);
    EXPECT_EQ(v.at(1122, right_at(5.5f, 6.5f)), none);
    EXPECT_EQ(v.at(1155, right_at(2.5f, 3.5f)), Ids{"o"});
    EXPECT_FALSE(v.active(0));
}

TEST(Compile, ConfigurationWithoutInputsRunsAndReportsNothing) {
    Session s(document({}));
    ASSERT_NE(s.tracker, nullptr);
    EXPECT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), none);
    EXPECT_EQ(tova_active(s.tracker, 0), 0);
}

// ---------------------------------------------------------------------------
// Finger stability and grace.

struct GraceCase {
    std::int64_t finish_at;  // relative to the first open-hand frame
    bool fires;
};

class FingerGrace : public ::testing::TestWithParam<GraceCase> {};

// Left index extended for 100 ms starts the attempt (frames at 0, 40, 80,
// 120: held from 120). The hand closes at 160; grace of 150 ms from the last
// held frame (120) carries the attempt to 270 but not to 280.
TEST_P(FingerGrace, GraceCarriesAnAttemptForItsLength) {
    Session s(document({input("g",
                              {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                               step("b", {constraint("side", "left_wrist", left_side_zone)})},
                              ",\"fingers\":[" + finger("left", "index", "extended", ",\"grace_ms\":150") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    const std::int64_t t0 = 1100;
    EXPECT_EQ(s.at(t0 - 40, left_at(8, 2, &fist_hand)), none);
    for (std::int64_t dt = 0; dt <= 120; dt += 40) {
        EXPECT_EQ(s.at(t0 + dt, left_at(8, 2, &open_hand)), none) << dt;
    }
    for (std::int64_t dt = 160; dt < GetParam().finish_at; dt += 40) {
        EXPECT_EQ(s.at(t0 + dt, left_at(10, 6, &fist_hand)), none) << dt;
    }
    EXPECT_EQ(s.at(t0 + GetParam().finish_at, left_at(12, 4, &fist_hand)), GetParam().fires ? Ids{"g"} : none);
}

INSTANTIATE_TEST_SUITE_P(Cases, FingerGrace, ::testing::Values(GraceCase{270, true}, GraceCase{280, false}),
                         [](const auto& info) { return "finishAt" + std::to_string(info.param.finish_at); });

TEST(Fingers, StableTimeDelaysTheStart) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)})},
                              ",\"fingers\":[" + finger("left", "index", "extended") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1060, left_at(8, 2, &fist_hand)), none);
    EXPECT_EQ(s.at(1100, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1140, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1180, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1200, left_at(8, 2, &open_hand)), Ids{"g"});
}

// ---------------------------------------------------------------------------
// Body space against calibrated space.

struct SmoothingCase {
    const char* name;
    std::int64_t gap;
    bool fires;
};

class BodySmoothing : public ::testing::TestWithParam<SmoothingCase> {};

// The person steps one grid unit to their left (image right) and at once
// raises the wrist to 8.7 of their own grid. After a 33 ms frame the live
// body frame has followed 1 - e^(-33/35) of the step, so the wrist lies near
// 9.09 in body space, inside x 9..10; after a gap of 181 ms the frame snaps
// to the shoulders and the wrist lies at 8.7, outside.
TEST_P(BodySmoothing, LiveFrameFollowsSmoothlyOnlyWithinContinuity) {
    Session s(document({simple("b", "left_wrist", Zone{9, 1, 1, 2}, ",\"space\":\"body\"")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056), none);
    s.person.centre_x += 0.04f;
    EXPECT_EQ(s.after(GetParam().gap, left_at(8.7f, 2)), GetParam().fires ? Ids{"b"} : none);
}

INSTANTIATE_TEST_SUITE_P(Cases, BodySmoothing,
                         ::testing::Values(SmoothingCase{"smoothed33", 33, true},
                                           SmoothingCase{"smoothed180", 180, false},
                                           SmoothingCase{"snapped181", 181, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BodySpace, CalibratedSpaceKeepsItsAnchorBodySpaceFollows) {
    Session s(document({simple("cal", "left_wrist", left_up_zone),
                        simple("live", "left_wrist", left_up_zone, ",\"space\":\"body\"")}));
    ASSERT_EQ(s.calibrate(), none);
    s.person.centre_x += 0.08f;  // two grid units
    for (std::int64_t t = 1056; t <= 1386; t += 33) {
        EXPECT_EQ(s.at(t), none) << t;
    }
    // In the calibrated grid the raised wrist is at x 10, out of the zone.
    EXPECT_EQ(s.at(1419, left_up), Ids{"live"});
}

// The calibrated grid keeps its origin but its scale follows the person: a
// person who comes closer still makes the calibrated gesture with the same
// arm position.
TEST(BodySpace, CalibratedScaleFollowsThePerson) {
    Session s(document({simple("cal", "left_wrist", left_up_zone)}));
    ASSERT_EQ(s.calibrate(), none);
    s.person.shoulder_width = 0.3f;
    for (std::int64_t t = 1056; t <= 1386; t += 33) {
        EXPECT_EQ(s.at(t), none) << t;
    }
    EXPECT_EQ(s.at(1419, left_up), Ids{"cal"});
}

TEST(BodySpace, HeadIsBetweenTheEarsOrElseTheNose) {
    Session s(document({simple("h", "head", nose_zone)}));
    const Pose nose_low = [](Frame& f) { f.landmark(0, 4.5f, 1.5f); };
    ASSERT_EQ(s.calibrate(nose_low), Ids{"h@1023"});  // ears at (5.5, 0.5) and (3.5, 0.5)
    float out[4] = {};
    ASSERT_EQ(tova_coordinate(s.tracker, TOVA_LANDMARK_HEAD, TOVA_SPACE_IMAGE, out), 1);
    EXPECT_NEAR(out[1], image_of(s.person, 4.5f, 0.5f).y, 1e-6);

    Session t(document({simple("h", "head", nose_zone)}));
    const Pose dim_ear = [](Frame& f) {
        f.landmark(0, 4.5f, 1.5f);
        f.landmark(8, 3.5f, 0.5f, 0.55f);
    };
    EXPECT_EQ(t.calibrate(dim_ear), none);
    ASSERT_EQ(tova_coordinate(t.tracker, TOVA_LANDMARK_HEAD, TOVA_SPACE_IMAGE, out), 1);
    EXPECT_NEAR(out[1], image_of(t.person, 4.5f, 1.5f).y, 1e-6);
}

// ---------------------------------------------------------------------------
// More aborts.

TEST(Aborts, TriggerDoesNotFireInTheFrameItsAttemptAborts) {
    Session s(document({input("t", {step("a", {constraint("l", "left_wrist", left_up_zone, "trigger"),
                                               constraint("no", "right_wrist", right_up_zone, "forbidden")})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, both(left_up, right_up)), none);
    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_EQ(s.at(1122, left_up), Ids{"t"});
}

TEST(Aborts, LostHighPriorityLandmarkEndsTheAttempt) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                                    step("b", {constraint("side", "left_wrist", left_side_zone)})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), none);
    Frame lost = s.make(1089, left_up);
    lost.packet.pose[15].visibility = 0.59f;
    EXPECT_EQ(s.deliver(lost.packet), none);
    EXPECT_EQ(s.at(1122, left_side), none);
    // Control: the same path without the lost frame fires.
    EXPECT_EQ(s.at(1155, left_up), none);
    EXPECT_EQ(s.at(1188, left_side), Ids{"g"});
}

TEST(Aborts, InputLevelForbiddenZoneGuardsEveryStep) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                                    step("b", {constraint("side", "left_wrist", left_side_zone)})},
                              ",\"constraints\":[" +
                                  constraint("no", "right_wrist", right_up_zone, "forbidden") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), none);
    EXPECT_EQ(s.at(1089, both(left_side, right_up)), none);
    EXPECT_EQ(s.at(1122, rest), none);
    EXPECT_EQ(s.at(1155, left_up), none);
    EXPECT_EQ(s.at(1188, left_side), Ids{"g"});
}

TEST(Aborts, LowPriorityForbiddenZoneAbortsToo) {
    Session s(document({input("f", {step("a", {constraint("l", "left_wrist", left_up_zone),
                                               constraint("no", "right_wrist", right_up_zone, "forbidden", "low")})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, both(left_up, right_up)), none);
    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_EQ(s.at(1122, left_up), Ids{"f"});
}

// A forbidden zone crossed between two frames counts as touched.
TEST(Aborts, SweptForbiddenZoneAborts) {
    const std::string json = document({input(
        "g", {step("a", {constraint("up", "left_wrist", left_up_zone)}),
              step("b", {constraint("side", "left_wrist", left_side_zone),
                         constraint("no", "right_wrist", Zone{2, 3, 1, 1}, "forbidden")})})});
    for (const float to_x : {1.9f, 3.5f}) {
        Session s(json);
        ASSERT_EQ(s.calibrate(), none);
        EXPECT_EQ(s.at(1056, both(left_up, right_at(1.5f, 3.5f))), none);
        EXPECT_EQ(s.at(1089, both(left_away, right_at(to_x, 3.5f))), none);
        EXPECT_EQ(s.at(1122, both(left_side, right_at(to_x, 3.5f))), to_x < 2.0f ? Ids{"g"} : none) << to_x;
    }
}

// The frame after an untrackable one is not continuous with anything, so a
// running positional attempt ends there.
TEST(Aborts, FrameAfterAnUntrackableOneBreaksTheAttempt) {
    for (const bool spoil : {false, true}) {
        Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                                        step("b", {constraint("side", "left_wrist", left_side_zone)})})}));
        ASSERT_EQ(s.calibrate(), none);
        EXPECT_EQ(s.at(1056, left_up), none);
        Frame middle = s.make(1089, left_away);
        if (spoil) {
            middle.packet.aspect = 6.0f;
        }
        EXPECT_EQ(s.deliver(middle.packet), none);
        EXPECT_EQ(s.at(1122, left_side), spoil ? none : Ids{"g"}) << spoil;
    }
}

// A trigger waits for its step's hold time before it can fire.
TEST(Steps, TriggerWaitsForTheStepHold) {
    Session s(document({input("t", {step("a",
                                         {constraint("r", "right_wrist", right_up_zone),
                                          constraint("l", "left_wrist", left_up_zone, "trigger")},
                                         ",\"hold_ms\":200")})}));
    ASSERT_EQ(s.calibrate(), none);
    const Pose up = both(left_up, right_up);
    EXPECT_EQ(s.at(1100, up), none);
    EXPECT_EQ(s.at(1200, up), none);
    EXPECT_EQ(s.at(1299, up), none);
    EXPECT_EQ(s.at(1300, up), Ids{"t"});
}

// ---------------------------------------------------------------------------
// Holds with finger conditions.

// The fired gesture stays held while the index finger is within its grace
// time (150 ms from the firing frame), then lets go.
TEST(Fingers, GraceExtendsTheHoldAfterFiring) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)})},
                              ",\"fingers\":[" + finger("left", "index", "extended") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    const Pose open = left_at(8, 2, &open_hand);
    const Pose fist = left_at(8, 2, &fist_hand);
    EXPECT_EQ(s.at(1100, open), none);
    EXPECT_EQ(s.at(1140, open), none);
    EXPECT_EQ(s.at(1180, open), none);
    EXPECT_EQ(s.at(1220, open), Ids{"g"});
    EXPECT_TRUE(s.active(0));
    for (const std::int64_t t : {1260, 1300, 1340, 1370}) {
        EXPECT_EQ(s.at(t, fist), none);
        EXPECT_TRUE(s.active(0)) << t;
    }
    EXPECT_EQ(s.at(1371, fist), none);
    EXPECT_FALSE(s.active(0));
}

// Finger timers keep running while the input cools down: a hand that closed
// and opened again during the cooldown needs its full stable time afresh.
TEST(Fingers, TimersRunWhileCooling) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)})},
                              ",\"cooldown_ms\":300,\"fingers\":[" + finger("left", "index", "extended") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1100, left_at(7.5f, 9, &open_hand)), none);
    EXPECT_EQ(s.at(1180, left_at(7.5f, 9, &open_hand)), none);
    EXPECT_EQ(s.at(1220, left_at(8, 2, &open_hand)), Ids{"g"});  // cooling until 1520
    EXPECT_EQ(s.at(1253, left_at(7.5f, 9, &fist_hand)), none);
    EXPECT_EQ(s.at(1400, left_at(7.5f, 9, &fist_hand)), none);
    EXPECT_EQ(s.at(1510, left_at(7.5f, 9, &open_hand)), none);  // stable from 1510
    EXPECT_EQ(s.at(1520, left_at(7.5f, 9, &open_hand)), none);  // released
    EXPECT_EQ(s.at(1553, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1586, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1619, left_at(8, 2, &open_hand)), Ids{"g"});
}

// Grace never helps before an attempt: a finger that was held long ago and
// has just closed does not let the input start.
TEST(Fingers, NoGraceBeforeTheAttempt) {
    Session s(document({input("g", {step("a", {constraint("up", "left_wrist", left_up_zone)})},
                              ",\"fingers\":[" + finger("left", "index", "extended") + "]")}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1100, left_at(7.5f, 9, &open_hand)), none);
    EXPECT_EQ(s.at(1240, left_at(7.5f, 9, &open_hand)), none);  // held at rest
    EXPECT_EQ(s.at(1280, left_at(8, 2, &fist_hand)), none);
    EXPECT_EQ(s.at(1320, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1400, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1420, left_at(8, 2, &open_hand)), Ids{"g"});
}

// Finger conditions of a step only hold the step back; those of the input
// abort a running attempt when they fail.
TEST(Fingers, StepFingersWaitInputFingersAbort) {
    const std::string index_open = "[" + finger("left", "index", "extended", ",\"grace_ms\":0") + "]";
    Session step_level(document({input(
        "g", {step("a", {constraint("up", "left_wrist", left_up_zone)}, ",\"fingers\":" + index_open)})}));
    ASSERT_EQ(step_level.calibrate(), none);
    EXPECT_EQ(step_level.at(1100, left_at(8, 2, &fist_hand)), none);  // running, step not done
    EXPECT_EQ(step_level.at(1200, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(step_level.at(1300, left_at(8, 2, &open_hand)), Ids{"g"});

    Session input_level(document({input("g",
                                        {step("a", {constraint("up", "left_wrist", left_up_zone)}),
                                         step("b", {constraint("side", "left_wrist", left_side_zone)})},
                                        ",\"fingers\":" + index_open)}));
    ASSERT_EQ(input_level.calibrate(), none);
    EXPECT_EQ(input_level.at(1100, left_at(8, 2, &open_hand)), none);
    EXPECT_EQ(input_level.at(1200, left_at(8, 2, &open_hand)), none);  // started, step a done
    EXPECT_EQ(input_level.at(1300, left_at(10, 6, &fist_hand)), none);  // aborted
    EXPECT_EQ(input_level.at(1400, left_at(12, 4, &open_hand)), none);
    EXPECT_EQ(input_level.at(1500, left_at(12, 4, &open_hand)), none);
}

// A low-priority alternative counts only while its own finger conditions hold.
TEST(Tolerance, AlternativeNeedsItsOwnFingers) {
    Session s(document({input(
        "tol", {step("a", {constraint("x", "left_wrist", left_up_zone),
                           constraint("y", "left_wrist", Zone{9, 1, 2, 2}, "required", "low",
                                      ",\"tolerance_for\":\"x\",\"fingers\":[" + finger("left", "index", "extended") +
                                          "]")})})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1100, left_at(10, 2, &fist_hand)), none);  // not even occupied
    EXPECT_EQ(s.at(1150, left_at(10, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1200, left_at(10, 2, &open_hand)), none);
    EXPECT_EQ(s.at(1250, left_at(10, 2, &open_hand)), Ids{"tol"});
}

struct ModeCase {
    const char* mode;
    bool fires_on_second;
};

class TwoGroups : public ::testing::TestWithParam<ModeCase> {};

// Left wrist up in one frame, then the right wrist up with the left lowered.
TEST_P(TwoGroups, VisitedRemembersSimultaneousDoesNot) {
    Session s(document({input("g", {step("a",
                                         {constraint("n", "nose", nose_zone), constraint("l", "left_wrist", left_up_zone),
                                          constraint("r", "right_wrist", right_up_zone)},
                                         ",\"mode\":" + quote(GetParam().mode))})}));
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), none);
    EXPECT_EQ(s.at(1089, right_up), GetParam().fires_on_second ? Ids{"g"} : none);
    if (!GetParam().fires_on_second) {
        EXPECT_EQ(s.at(1122, both(left_up, right_up)), Ids{"g"});
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoGroups,
                         ::testing::Values(ModeCase{"visited", true}, ModeCase{"simultaneous", false}),
                         [](const auto& info) { return std::string(info.param.mode); });

// ---------------------------------------------------------------------------
// Event texts.

TEST(Events, TextsStayValidAcrossFramesAndFailedLoads) {
    const std::string json = document({simple("raise", "left_wrist", left_up_zone)});
    Session s(json);
    ASSERT_EQ(s.calibrate(), none);
    EXPECT_EQ(s.at(1056, left_up), Ids{"raise"});
    const char* first = tova_event_id(s.tracker, 0);
    EXPECT_EQ(s.at(1089, rest), none);
    EXPECT_EQ(s.at(1122, left_up), Ids{"raise"});
    EXPECT_EQ(tova_event_id(s.tracker, 0), first);
    EXPECT_EQ(tova_load(s.tracker, "{\"schema_version\":2,\"inputs\":[{}]}"), -1);
    EXPECT_STREQ(first, "raise");
    // The failed load changed nothing: the events and the hold are still there.
    EXPECT_EQ(tova_event_count(s.tracker), 1u);
    EXPECT_TRUE(s.active(0));
}

// ---------------------------------------------------------------------------
// Hand gestures at their bounds. A finger reading comes from a joint's cosine
// c as (c - 0.2) / 0.7 in single precision, so not every float is a possible
// reading: 0.55 is, 0.7, 0.4 and 0.3 are not. The cases below use the
// possible readings closest to each bound on either side, and a hand is bent
// until its reading, worked out as the tracker does, is exactly that value.

float reading_of_cosine(float c) {
    return std::fmin(1.0f, std::fmax(0.0f, (c - 0.2f) / 0.7f));
}

// The possible reading nearest to `bound`: at or above it (`upwards`), or at
// or below it; `strict` excludes the bound itself.
float possible_reading(float bound, bool upwards, bool strict) {
    float c = 0.2f + 0.7f * bound;
    for (int i = 0; i < 64; ++i) {
        c = std::nextafter(c, upwards ? 0.0f : 1.0f);
    }
    float best = upwards ? 2.0f : -1.0f;
    for (int i = 0; i < 128; ++i) {
        const float e = reading_of_cosine(c);
        const bool beyond = upwards ? (strict ? e > bound : e >= bound) : (strict ? e < bound : e <= bound);
        if (beyond && (upwards ? e < best : e > best)) {
            best = e;
        }
        c = std::nextafter(c, upwards ? 1.0f : 0.0f);
    }
    return best;
}

// Straightness of the joint at landmark k + 1 between k and k + 2 (aspect 1).
float joint_straightness(const tova_hand_landmark (&h)[21], int k) {
    const float ux = h[k + 2].x - h[k + 1].x, uy = h[k + 2].y - h[k + 1].y, uz = h[k + 2].z - h[k + 1].z;
    const float vx = h[k].x - h[k + 1].x, vy = h[k].y - h[k + 1].y, vz = h[k].z - h[k + 1].z;
    const float length = std::sqrt((ux * ux + uy * uy + uz * uz) * (vx * vx + vy * vy + vz * vz));
    return reading_of_cosine(-(ux * vx + uy * vy + uz * vz) / length);
}

// Bends the tip of `finger` so that its reading is exactly `target`; the
// finger's first measured joint stays nearly straight.
bool shape_finger(tova_hand_landmark (&h)[21], int finger, float target) {
    const int base = 1 + 4 * finger;
    const float dx = h[base + 2].x - h[base + 1].x, dy = h[base + 2].y - h[base + 1].y;
    const float angle = std::acos(0.2f + 0.7f * target);
    const float tx = dx * std::cos(angle) - dy * std::sin(angle);
    const float ty = dx * std::sin(angle) + dy * std::cos(angle);
    const float x0 = h[base + 2].x + tx, y0 = h[base + 2].y + ty;
    for (int nudge = -40; nudge <= 40; ++nudge) {
        float x = x0;
        for (int n = 0; n < std::abs(nudge); ++n) {
            x = std::nextafter(x, nudge < 0 ? -1.0f : 2.0f);
        }
        for (int j = 0; j < 3000; ++j) {
            h[base + 3].x = x;
            h[base + 3].y = y0;
            h[base + 3].z = 1e-7f * static_cast<float>(j);
            if (joint_straightness(h, base + 1) == target && joint_straightness(h, base) > target) {
                return true;
            }
        }
    }
    return false;
}

struct GestureCase {
    const char* name;
    const char* gesture;
    std::array<float, 5> readings;  // a negative value: the builder's own finger (open or closed)
    bool pinch;
    bool matches;
};

class GestureBounds : public ::testing::TestWithParam<GestureCase> {};

TEST_P(GestureBounds, InclusiveBoundsDecideTheMatch) {
    const GestureCase& c = GetParam();
    Session s(document({input("g", {step("a", {constraint("touch", "left_wrist", left_up_zone, "interaction", "high",
                                                          ",\"interaction\":{\"hand\":\"left\",\"gesture\":" +
                                                              quote(c.gesture) + "}")})})}));
    ASSERT_EQ(s.calibrate(), none);
    Extensions start{};
    for (int f = 0; f < 5; ++f) {
        start[f] = c.readings[f] == -1.0f ? 0.0f : 1.0f;  // bent, else open
    }
    Frame frame = s.make(1056, [&](Frame& f) { f.wrist(0, 8, 2, &start, c.pinch); });
    ASSERT_EQ(frame.packet.hand_count, 1u);
    for (int f = 0; f < 5; ++f) {
        if (c.readings[f] >= 0.0f) {
            ASSERT_TRUE(shape_finger(frame.packet.hands[0], f, c.readings[f])) << f << " " << c.readings[f];
        }
    }
    s.now = 1056;
    EXPECT_EQ(s.deliver(frame.packet), c.matches ? Ids{"g"} : none);
}

const float ext_in = possible_reading(0.7f, true, false);     // lowest reading >= 0.7
const float ext_out = possible_reading(0.7f, false, true);    // highest reading < 0.7
const float closed_in = possible_reading(0.3f, false, false);  // highest reading <= 0.3
const float closed_out = possible_reading(0.3f, true, true);   // lowest reading > 0.3
const float v_thumb_in = possible_reading(0.55f, false, false);  // 0.55 itself
const float v_thumb_out = possible_reading(0.55f, true, true);
const float v_low_in = possible_reading(0.4f, false, false);
const float v_low_out = possible_reading(0.4f, true, true);
constexpr float bent = -1.0f;  // the builder's closed finger
constexpr float open = -2.0f;  // the builder's open finger

INSTANTIATE_TEST_SUITE_P(
    Cases, GestureBounds,
    ::testing::Values(
        GestureCase{"thumbAtBounds", "thumb", {ext_in, closed_in, closed_in, closed_in, closed_in}, false, true},
        GestureCase{"thumbBelow07", "thumb", {ext_out, closed_in, closed_in, closed_in, closed_in}, false, false},
        GestureCase{"thumbIndexAbove03", "thumb", {ext_in, closed_out, closed_in, closed_in, closed_in}, false, false},
        GestureCase{"vAtBounds", "v", {v_thumb_in, ext_in, ext_in, v_low_in, v_low_in}, false, true},
        GestureCase{"vThumbAbove055", "v", {v_thumb_out, ext_in, ext_in, v_low_in, v_low_in}, false, false},
        GestureCase{"vThumb056", "v", {possible_reading(0.56f, true, false), open, open, bent, bent}, false, false},
        GestureCase{"vPinkyAbove04", "v", {v_thumb_in, ext_in, ext_in, v_low_in, v_low_out}, false, false},
        GestureCase{"openPalmAtBound", "open_palm", {ext_in, ext_in, ext_in, ext_in, ext_in}, false, true},
        GestureCase{"openPalmOneBelow", "open_palm", {ext_in, ext_in, ext_out, ext_in, ext_in}, false, false},
        GestureCase{"fistAtBound", "fist", {closed_in, closed_in, closed_in, closed_in, closed_in}, false, true},
        GestureCase{"fistOneAbove", "fist", {closed_in, closed_in, closed_in, closed_in, closed_out}, false, false},
        GestureCase{"okIgnoresThumbAndIndex", "ok", {bent, bent, ext_in, ext_in, ext_in}, true, true},
        GestureCase{"okNeedsThePinch", "ok", {bent, bent, ext_in, ext_in, ext_in}, false, false},
        GestureCase{"okRingBelow07", "ok", {bent, bent, ext_in, ext_out, ext_in}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
