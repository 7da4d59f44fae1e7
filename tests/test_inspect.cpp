// The inspection library: the calibration status and its reason after each
// kind of stream, the header fault of a refused packet, the body frames, and
// the matcher views' landmark positions and attempt ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "inspect/inspect.hpp"
#include "inspect/json.hpp"
#include "support/session.hpp"

using namespace tova::test;
namespace inspect = tova::inspect;

namespace {

// Frames every 33 ms from a still person; `spoil` may change the last one.
void stand(Session& session, std::int64_t duration_ms, const std::function<void(Frame&)>& spoil = {}) {
    const std::int64_t until = session.t + duration_ms;
    while (session.t <= until) {
        Frame frame = session.next();
        if (spoil && session.t > until) spoil(frame);
        ASSERT_GE(session.update(frame), 0);
    }
}

}  // namespace

TEST(CalibrationStatus, EachStreamGivesItsReason) {
    struct Case {
        const char* stream;
        std::function<void(Session&)> feed;
        inspect::Reason reason;
        std::string text;
        bool calibrated = false;
    };
    const Case cases[] = {
        {"nothing yet", [](Session&) {}, inspect::Reason::no_frame, "no frame yet"},
        {"half a second still", [](Session& s) { stand(s, 480); }, inspect::Reason::collecting,
         "collecting a still stance: 462 of 1000 ms"},
        {"a second in three frames",
         [](Session& s) {
             for (std::int64_t t : {0, 500, 1000}) s.update(Frame(s.person, t, static_cast<std::uint64_t>(t + 1)));
         },
         inspect::Reason::collecting, "collecting a still stance: 1000 of 1000 ms, 3 of 10 frames"},
        {"the same frame twice",
         [](Session& s) {
             const Frame frame = s.next();
             s.update(frame);
             s.update(frame);
         },
         inspect::Reason::repeated, "frame repeated or out of order (time or sequence not growing)"},
        {"an aspect no camera has", [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.aspect = 7.0f; }); },
         inspect::Reason::aspect, "aspect ratio 7 refused (a camera's is 0.2 to 5)"},
        {"a hidden left shoulder",
         [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.pose[11].visibility = 0.3f; }); },
         inspect::Reason::shoulder_unusable, "left shoulder not usable: visibility 0.30 under 0.6"},
        {"a right shoulder off the image",
         [](Session& s) { stand(s, 100, [](Frame& f) { f.packet.pose[12].x = -0.1f; }); },
         inspect::Reason::shoulder_unusable, "right shoulder not usable: off the image (x, y or visibility outside 0..1)"},
        {"a person far away", [](Session& s) { s.person.shoulder_width = 0.05f; stand(s, 100); },
         inspect::Reason::shoulders_close,
         "shoulders too close: 0.050 apart, at least 0.080 needed (turned sideways or too far away?)"},
        {"a mirrored image",
         [](Session& s) {
             stand(s, 100, [](Frame& f) { std::swap(f.packet.pose[11], f.packet.pose[12]); });
         },
         inspect::Reason::shoulders_swapped, "shoulders swapped (is the image mirrored?)"},
        {"a step aside while collecting",
         [](Session& s) {
             stand(s, 300);
             s.person.centre_x += 0.03f;
             stand(s, 0);
         },
         inspect::Reason::moving, "person moving: shoulders moved 0.030, 0.020 allowed"},
        {"a step closer while collecting",
         [](Session& s) {
             stand(s, 300);
             s.person.shoulder_width = 0.225f;
             stand(s, 0);
         },
         inspect::Reason::moving, "person moving: shoulder width changed 0.025, 0.020 allowed"},
        {"a still second", [](Session& s) { s.calibrate(); }, inspect::Reason::tracked, "calibrated", true},
        {"a mirrored frame after calibration",
         [](Session& s) {
             s.calibrate();
             stand(s, 0, [](Frame& f) { std::swap(f.packet.pose[11], f.packet.pose[12]); });
         },
         inspect::Reason::shoulders_swapped, "shoulders swapped (is the image mirrored?)", true},
    };
    for (const Case& c : cases) {
        Session session;
        c.feed(session);
        const inspect::CalibrationStatus status = inspect::calibration_status(session.tracker);
        EXPECT_EQ(status.reason, c.reason) << c.stream;
        EXPECT_EQ(inspect::describe(status), c.text) << c.stream;
        EXPECT_EQ(status.calibrated, c.calibrated) << c.stream;
        const inspect::Json json = inspect::to_json(status);
        EXPECT_EQ(json["reason"], inspect::reason_key(c.reason)) << c.stream;
        EXPECT_EQ(json["text"], c.text) << c.stream;
    }
}

// A refused packet leaves the status of the frame before it, numbers and
// all (the tracker clears its latest frame), and its fault is the field the
// library refused it for.
TEST(CalibrationStatus, RefusedPacketsNameTheirFieldAndChangeNothing) {
    Session session;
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
        if (c.fault.empty()) break;
        EXPECT_EQ(session.update(frame), -1);
        const inspect::CalibrationStatus after = inspect::calibration_status(session.tracker);
        EXPECT_EQ(inspect::describe(after), inspect::describe(before)) << c.fault;
    }
}

TEST(BodyFrames, MapGridCellsToTheImageAsTheLibraryDoes) {
    Session session(raise_config, Person{16.0f / 9.0f, 0.5f, 0.5f, 0.25f});
    EXPECT_FALSE(inspect::body_frames(session.tracker).live.valid);
    session.calibrate();
    Frame frame = session.next();
    frame.wrist(0, 8.0f, -1.0f);
    ASSERT_EQ(session.update(frame), 1);
    const inspect::BodyFrames frames = inspect::body_frames(session.tracker);
    EXPECT_TRUE(frames.live.valid && frames.live.calibrated && frames.calibrated.valid);
    EXPECT_EQ(frames.aspect, 16.0f / 9.0f);
    // The wrist placed at grid (8, -1) maps back there through the live frame.
    const tova_pose_landmark& wrist = frame.packet.pose[15];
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
    ASSERT_EQ(views[0].positions.size(), 2u) << views[0].positions[0].name;
    EXPECT_EQ(views[0].positions[0].name, "left_wrist");
    EXPECT_NEAR(views[0].positions[0].x, 7.0f, 1e-3f);
    EXPECT_NEAR(views[0].positions[0].y, 7.0f, 1e-3f);
    EXPECT_EQ(views[0].positions[1].name, "right_wrist");
    EXPECT_NEAR(views[0].positions[1].x, 1.0f, 1e-3f);
}
