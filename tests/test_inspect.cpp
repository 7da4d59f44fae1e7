// The inspection library: the calibration status and its reason after each
// kind of stream, the header fault of a refused packet, the body frames, and
// the matcher views' landmark positions and attempt ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "api/tracker.hpp"
#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "inspect/zones.hpp"
#include "runtime/engine.hpp"
#include "support/session.hpp"

using namespace tova::test;
namespace inspect = tova::inspect;

namespace {

// Frames every 33 ms from a still person; `spoil` may change the last one.
void stand(Session& session, std::int64_t duration_ms, const std::function<void(Frame&)>& spoil = {}) {
    // Each pass takes the frame at the current time and moves session.t on. The frame whose call
    // carries session.t past `until` is the last one fed, and only that one is spoiled. A failed
    // ASSERT returns from stand early.
    const std::int64_t until = session.t + duration_ms;
    while (session.t <= until) {
        Frame frame = session.next();
        if (spoil && session.t > until) spoil(frame);
        ASSERT_GE(session.update(frame), 0);
    }
}

// A detection of nobody: every body landmark cleared.
void empty(Frame& frame) { std::fill(std::begin(frame.packet.pose), std::end(frame.packet.pose), tova_pose_landmark{}); }

}  // namespace

TEST(CalibrationStatus, EachStreamGivesItsReason) {
    struct Case {
        const char* stream;
        std::function<void(Session&)> feed;
        inspect::Reason reason;
        std::string text;
        std::string advice;
        bool calibrated = false;
    };
    // Half a second collects 462 ms, the last frame at 14 × 33. Three frames spanning 1000 ms
    // still fail the 10-frame count, so both duration and frame count are required. The 0.03 step
    // and the 0.025 width change each exceed the 0.02 allowed. The cases show that a calibrated
    // tracker keeps calibrated true while the reason reports the swapped shoulders of its latest
    // frame.
    const Case cases[] = {
        {"nothing yet", [](Session&) {}, inspect::Reason::no_frame, "no frame yet", "no frame yet"},
        {"half a second still", [](Session& s) { stand(s, 480); }, inspect::Reason::collecting,
         "collecting a still stance: 462 of 1000 ms", "stand still: 462 of 1000 ms"},
        {"a second in three frames",
         [](Session& s) {
             for (std::int64_t t : {0, 500, 1000}) s.update(Frame(s.person, t, static_cast<std::uint64_t>(t + 1)));
         },
         inspect::Reason::collecting, "collecting a still stance: 1000 of 1000 ms, 3 of 10 frames",
         "stand still: 3 of 10 still frames"},
        {"the same frame twice",
         [](Session& s) {
             const Frame frame = s.next();
             s.update(frame);
             s.update(frame);
         },
         inspect::Reason::repeated, "frame repeated or out of order (time or sequence not growing)",
         "frame times or numbers are not growing"},
        {"an aspect no camera has", [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.aspect = 7.0f; }); },
         inspect::Reason::aspect, "aspect ratio 7 refused (a camera's is 0.2 to 5)",
         "the image's aspect ratio is not a camera's"},
        {"a hidden left shoulder",
         [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.pose[11].visibility = 0.3f; }); },
         inspect::Reason::shoulder_unusable, "left shoulder not usable: visibility 0.30 under 0.6",
         "left shoulder not visible"},
        {"nobody in view", [](Session& s) { stand(s, 100, [](Frame& f) { empty(f); }); },
         inspect::Reason::shoulder_unusable, "left shoulder not usable: visibility 0.00 under 0.6", "no person in view"},
        {"nobody in view but a foot off the image",
         [](Session& s) {
             stand(s, 100, [](Frame& f) {
                 empty(f);
                 // This off-image foot, at y 1.2 with visibility 0.9, is enough to change the
                 // advice from "no person in view" to the shoulder advice, while the text stays
                 // the same.
                 f.packet.pose[31] = {0.5f, 1.2f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f};
             });
         },
         inspect::Reason::shoulder_unusable, "left shoulder not usable: visibility 0.00 under 0.6",
         "left shoulder not visible"},
        {"a right shoulder off the image",
         [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.pose[12].x = -0.1f; }); },
         inspect::Reason::shoulder_unusable, "right shoulder not usable: off the image (x, y or visibility outside 0..1)",
         "right shoulder outside the image: step back into view"},
        {"a person far away", [](Session& s) { s.person.shoulder_width = 0.05f; stand(s, 100); },
         inspect::Reason::shoulders_close,
         "shoulders too close: 0.050 apart, at least 0.080 needed (turned sideways or too far away?)",
         "shoulders too close together: face the camera, or come closer"},
        {"a mirrored image",
         [](Session& s) {
             stand(s, 100, [](Frame& f) { std::swap(f.packet.pose[11], f.packet.pose[12]); });
         },
         inspect::Reason::shoulders_swapped, "shoulders swapped (is the image mirrored?)", "the image looks mirrored"},
        {"a step aside while collecting",
         [](Session& s) {
             stand(s, 300);
             s.person.centre_x += 0.03f;
             stand(s, 0);
         },
         inspect::Reason::moving, "person moving: shoulders moved 0.030, 0.020 allowed", "stand still"},
        {"a step closer while collecting",
         [](Session& s) {
             stand(s, 300);
             s.person.shoulder_width = 0.225f;
             stand(s, 0);
         },
         inspect::Reason::moving, "person moving: shoulder width changed 0.025, 0.020 allowed", "stand still"},
        {"a still second", [](Session& s) { s.calibrate(); }, inspect::Reason::tracked, "calibrated", "calibrated", true},
        {"a mirrored frame after calibration",
         [](Session& s) {
             s.calibrate();
             stand(s, 0, [](Frame& f) { std::swap(f.packet.pose[11], f.packet.pose[12]); });
         },
         inspect::Reason::shoulders_swapped, "shoulders swapped (is the image mirrored?)",
         "the image looks mirrored", true},
    };
    for (const Case& c : cases) {
        Session session;
        c.feed(session);
        const inspect::CalibrationStatus status = inspect::calibration_status(session.tracker);
        EXPECT_EQ(status.reason, c.reason) << c.stream;
        EXPECT_EQ(inspect::describe(status), c.text) << c.stream;
        EXPECT_EQ(inspect::advice(status), c.advice) << c.stream;
        EXPECT_EQ(status.calibrated, c.calibrated) << c.stream;
        const inspect::Json json = inspect::to_json(status);
        // The JSON carries the reason under its key form and the same sentence as describe.
        EXPECT_EQ(json["reason"], inspect::reason_key(c.reason)) << c.stream;
        EXPECT_EQ(json["text"], c.text) << c.stream;
    }
}

// A refused packet leaves the status of the frame before it, numbers and
// all (the tracker clears its latest frame), and its fault is the field the
// library refused it for.
TEST(CalibrationStatus, RefusedPacketsNameTheirFieldAndChangeNothing) {
    Session session;
    // The spoiled last frame leaves a status with reason aspect and its numbers, which every
    // refused packet below must leave unchanged.
    stand(session, 300, [](Frame& f) { f.packet.aspect = 7.0f; });
    const inspect::CalibrationStatus before = inspect::calibration_status(session.tracker);
    ASSERT_EQ(before.reason, inspect::Reason::aspect);
    struct Case {
        std::function<void(tova_frame_packet&)> spoil;
        std::string fault;
    };
    const Case cases[] = {
        {[](tova_frame_packet& p) { p.timestamp_ms = -5; }, "timestamp_ms -5: negative time"},
        {[](tova_frame_packet& p) { p.aspect = -1.0f; }, "aspect -1: not a finite number above 0"},
        {[](tova_frame_packet& p) { p.hand_count = 3; }, "hand_count 3: more than 2 hands"},
        {[](tova_frame_packet& p) { p.world_hands = 4; }, "world_hands 4: above 3"},
        {[](tova_frame_packet&) {}, ""},
    };
    for (const Case& c : cases) {
        Frame frame = session.next();
        c.spoil(frame.packet);
        EXPECT_EQ(inspect::header_fault(frame.packet), c.fault);
        // The unspoiled packet has no fault and is not fed, so the loop ends once the fault text
        // is empty.
        if (c.fault.empty()) break;
        // A header fault makes update refuse the packet with -1 rather than count events.
        EXPECT_EQ(session.update(frame), -1);
        const inspect::CalibrationStatus after = inspect::calibration_status(session.tracker);
        EXPECT_EQ(inspect::describe(after), inspect::describe(before)) << c.fault;
    }
}

TEST(BodyFrames, MapGridCellsToTheImageAsTheLibraryDoes) {
    // Person's first field is the image aspect, which body_frames reports back as 16/9.
    Session session(raise_config, Person{16.0f / 9.0f, 0.5f, 0.5f, 0.25f});
    EXPECT_FALSE(inspect::body_frames(session.tracker).live.valid);
    session.calibrate();
    Frame frame = session.next();
    frame.wrist(0, 8.0f, -1.0f);
    // The test expects exactly one event from this frame.
    ASSERT_EQ(session.update(frame), 1);
    const inspect::BodyFrames frames = inspect::body_frames(session.tracker);
    EXPECT_TRUE(frames.live.valid && frames.live.calibrated && frames.calibrated.valid);
    EXPECT_EQ(frames.aspect, 16.0f / 9.0f);
    // The wrist placed at grid (8, -1) maps back there through the live frame.
    const tova_pose_landmark& wrist = frame.packet.pose[15];
    // to_body_space takes x in image-height units, so the landmark x is multiplied by the aspect
    // first.
    const tova::GridPoint grid = tova::to_body_space(frames.live, wrist.x * frames.aspect, wrist.y);
    EXPECT_NEAR(grid.x, 8.0f, 1e-3f);
    EXPECT_NEAR(grid.y, -1.0f, 1e-3f);
    const inspect::Json json = inspect::to_json(frames);
    EXPECT_EQ(json["live"]["unit"].get<float>(), frames.live.unit);
    EXPECT_EQ(json["calibrated"]["centre"]["x"].get<float>(), frames.calibrated.centre_x);
}

// Two steps: the left wrist low, then high within 500 ms, the right wrist
// never passing the forbidden zone in front of the chest on the way.
constexpr const char* two_steps = R"({"schema_version": 2, "inputs": [
  {"id": "lift", "name": "", "action": "go", "max_duration_ms": 500, "steps": [
    {"id": "low", "constraints": [
      {"id": "down", "landmark": "left_wrist", "cell": [6, 5, 4, 6], "type": "required", "priority": "high"}]},
    {"id": "high", "constraints": [
      {"id": "up", "landmark": "left_wrist", "cell": [7, -2, 3, 3], "type": "required", "priority": "high"},
      {"id": "chest", "landmark": "right_wrist", "cell": [3, 3, 3, 3], "type": "forbidden", "priority": "high"}]}]}]})";

TEST(MatcherViews, ShowTheStepsLandmarksAndWhyAnAttemptEnded) {
    struct Case {
        const char* stream;
        std::function<void(Session&)> feed;
        tova::AttemptEnd end;
        std::string text;
    };
    // The left wrist at grid (7, 7) lies inside the "low" cell [6, 5, 4, 6], which completes the
    // first step. The right wrist at x 1 lies outside the chest cell [3, 3, 3, 3]; at x 4 it lies
    // inside.
    const auto low = [](Session& s, float right_x) {
        Frame frame = s.next();
        frame.wrist(0, 7.0f, 7.0f).wrist(1, right_x, 4.0f);
        s.update(frame);
    };
    const Case cases[] = {
        {"the right wrist crosses the chest", [&](Session& s) { low(s, 1.0f); low(s, 4.0f); },
         tova::AttemptEnd::forbidden_zone, "forbidden zone entered by right_wrist"},
        {"the lift never comes", [&](Session& s) { for (int i = 0; i < 20; ++i) low(s, 1.0f); },
         tova::AttemptEnd::time_limit, "time limit passed"},
        {"the host resets", [&](Session& s) { low(s, 1.0f); tova_reset(s.tracker, 0); },
         tova::AttemptEnd::reset, "reset"},
        {"a gap in the frames", [&](Session& s) { low(s, 1.0f); s.t += 600; low(s, 1.0f); },
         tova::AttemptEnd::continuity, "continuity broken"},
    };
    for (const Case& c : cases) {
        Session session(two_steps);
        session.calibrate();
        c.feed(session);
        // session.t - 33 is the time of the last frame fed.
        const auto views = inspect::explain_input(session.tracker, 0, session.t - 33);
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].ended, c.end) << c.stream;
        EXPECT_EQ(inspect::describe(views[0].ended, views[0].ended_by), c.text) << c.stream;
    }

    // Once the first step is done, the second one's two wrists are where the
    // frame put them.
    Session session(two_steps);
    session.calibrate();
    low(session, 1.0f);
    const auto views = inspect::explain_input(session.tracker, 0, session.t - 33);
    ASSERT_TRUE(views[0].running);
    EXPECT_EQ(views[0].ended, tova::AttemptEnd::none);
    // The running second step has two constraints, so two positions are shown, in constraint
    // order: up's left wrist and chest's right wrist.
    ASSERT_EQ(views[0].positions.size(), 2u) << views[0].positions[0].name;
    EXPECT_EQ(views[0].positions[0].name, "left_wrist");
    EXPECT_NEAR(views[0].positions[0].x, 7.0f, 1e-3f);
    EXPECT_NEAR(views[0].positions[0].y, 7.0f, 1e-3f);
    EXPECT_EQ(views[0].positions[1].name, "right_wrist");
    EXPECT_NEAR(views[0].positions[1].x, 1.0f, 1e-3f);
}

// A mirrored input's zones are the partner landmark in the cell reflected
// about x = 4.5, with the x edges the other way round: at every edge and
// just beside it, the rule each zone states is what the matcher tests.
TEST(Zones, StateTheTestTheMatchersMake) {
    // Mirroring reflects a cell to x' = 9 - (x + width). For example, calm [-9, w 2] becomes 16
    // and hand [-1, w 3] becomes 7. The nose is its own partner, and [3, w 3] maps to 3 again.
    constexpr const char* mirrored = R"({"schema_version": 2, "inputs": [
      {"id": "wave", "name": "", "action": "go", "mirror": true, "space": "body",
       "constraints": [{"id": "calm", "landmark": "left_elbow", "cell": [-9, 10, 2, 2], "type": "forbidden",
                        "priority": "high"}],
       "steps": [{"id": "up", "constraints": [
         {"id": "hand", "landmark": "right_wrist", "cell": [-1, -2, 3, 4], "type": "required", "priority": "high"},
         {"id": "nose", "landmark": "nose", "cell": [3, 0, 3, 2], "type": "required", "priority": "high"}]}]}]})";
    Session session(mirrored);
    const std::vector<inspect::Zone> zones = inspect::zones(session.tracker, 0);
    ASSERT_EQ(zones.size(), 6u);
    struct Expected {
        const char* id;
        bool mirrored;
        std::int32_t landmark;
        tova::Cell cell;
    };
    // Zones come constraint by constraint, plain then mirrored: the input-level constraint first,
    // then the step's constraints in order, so zone i belongs to constraints[i / 2].
    const Expected expected[] = {
        {"calm", false, TOVA_LANDMARK_LEFT_ELBOW, {-9, 10, 2, 2}},
        {"calm", true, TOVA_LANDMARK_RIGHT_ELBOW, {16, 10, 2, 2}},
        {"hand", false, TOVA_LANDMARK_RIGHT_WRIST, {-1, -2, 3, 4}},
        {"hand", true, TOVA_LANDMARK_LEFT_WRIST, {7, -2, 3, 4}},
        {"nose", false, TOVA_LANDMARK_NOSE, {3, 0, 3, 2}},
        {"nose", true, TOVA_LANDMARK_NOSE, {3, 0, 3, 2}},
    };
    const tova::Configuration& configuration = tova::tracker_of(session.tracker).runtime->configuration;
    const tova::Constraint* constraints[] = {&configuration.inputs[0].constraints[0],
                                             &configuration.inputs[0].steps[0].constraints[0],
                                             &configuration.inputs[0].steps[0].constraints[1]};
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const inspect::Zone& zone = zones[i];
        const Expected& want = expected[i];
        EXPECT_EQ(zone.id, want.id) << i;
        EXPECT_EQ(zone.mirrored, want.mirrored) << i;
        // Reflecting a half-open [x0, x1) gives (x0', x1'], so only mirrored zones are closed at
        // their high x edge.
        EXPECT_EQ(zone.x_closed_high, want.mirrored) << i;
        EXPECT_EQ(zone.landmark, want.landmark) << i;
        EXPECT_EQ(zone.cell.x, want.cell.x) << i;
        EXPECT_EQ(zone.cell.y, want.cell.y) << i;
        EXPECT_EQ(zone.cell.width, want.cell.width) << i;
        EXPECT_EQ(zone.cell.height, want.cell.height) << i;
        EXPECT_EQ(zone.step.has_value(), i >= 2) << i;
        EXPECT_FALSE(zone.calibrated) << "a body-space input is tested in the live frame";
        EXPECT_FALSE(zone.corners) << "no frame yet";
        // The zone's rule against the matcher's own test, which reads the
        // point's grid x reflected when the matcher is mirrored.
        const tova::Constraint& constraint = *constraints[i / 2];
        const float x0 = static_cast<float>(zone.cell.x);
        const float x1 = static_cast<float>(zone.cell.x + zone.cell.width);
        const float y = static_cast<float>(zone.cell.y) + 0.5f;
        // Each x edge is probed exactly and 0.25 to either side, at the cell's middle row.
        for (const float gx : {x0 - 0.25f, x0, x0 + 0.25f, x1 - 0.25f, x1, x1 + 0.25f}) {
            const bool stated = zone.x_closed_high ? x0 < gx && gx <= x1 : x0 <= gx && gx < x1;
            const bool tested = tova::inside_zone(constraint, zone.mirrored ? tova::mirror_grid_x(gx) : gx, y);
            EXPECT_EQ(stated, tested) << zone.id << (zone.mirrored ? " mirrored" : "") << " at x " << gx;
        }
    }

    // Once the live frame is valid the corners are the cell's, mapped.
    session.calibrate();
    // Zone 3 is hand mirrored, cell [7, -2, 3, 4]. Its corner 2 maps back to (7 + 3, -2 + 4) =
    // (10, 2).
    const inspect::Zone zone = inspect::zones(session.tracker, 0)[3];
    ASSERT_TRUE(zone.corners);
    const auto corner = inspect::image_to_grid(session.tracker, false, (*zone.corners)[2]);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->x, 10.0f, 1e-3f);
    EXPECT_NEAR(corner->y, 2.0f, 1e-3f);
}
