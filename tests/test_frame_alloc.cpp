// A frame allocates nothing: the program's global operator new and delete
// are the kit's counting ones, and only the tova_update calls are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "testkit/alloc_count.hpp"
#include "synth/packet.hpp"
#include "tova.h"

using namespace tova::synth;
using namespace tova::test;

namespace {

// Mirrored inputs, finger conditions at every level, an interaction, a
// trigger, order groups with alternatives, tolerance and forbidden zones.
const char* const rich_configuration = R"({"schema_version": 2, "inputs": [
  {"id": "raise", "name": "", "action": "a", "mirror": true, "cooldown_ms": 200,
   "fingers": [{"hand": "left", "finger": "index", "pose": "extended", "stable_ms": 50, "grace_ms": 100}],
   "constraints": [{"id": "no_head", "landmark": "head", "priority": "high", "cell": [0, 6, 9, 3], "type": "forbidden"}],
   "steps": [{"id": "up", "constraints": [
     {"id": "hand_up", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [7, -2, 3, 3]},
     {"id": "hand_near", "landmark": "left_wrist", "type": "required", "cell": [10, -2, 1, 3], "priority": "low",
      "tolerance_for": "hand_up",
      "fingers": [{"hand": "left", "finger": "middle", "pose": "extended"}]}]}]},
  {"id": "grab", "name": "", "action": "g", "mirror": true, "space": "body",
   "steps": [{"id": "s", "constraints": [
     {"id": "g", "landmark": "right_wrist", "priority": "high", "cell": [-5, -5, 12, 15], "type": "interaction",
      "interaction": {"hand": "right", "gesture": "fist", "hold_ms": 300}}]}]},
  {"id": "swipe", "name": "", "action": "s", "mirror": true, "max_duration_ms": 3000,
   "steps": [
     {"id": "path", "mode": "ordered", "fingers": [{"hand": "left", "finger": "thumb", "pose": "closed"}],
      "constraints": [
        {"id": "p1", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [8, 5, 2, 2], "order": 1},
        {"id": "p1b", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [10, 5, 1, 2], "order": 1},
        {"id": "p2", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [8, 2, 2, 2], "order": 2},
        {"id": "p3", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [8, -1, 2, 2], "order": 3},
        {"id": "stay", "landmark": "right_wrist", "type": "required", "priority": "high", "cell": [0, 6, 3, 5]}]},
     {"id": "go", "hold_ms": 50, "constraints": [
        {"id": "rest", "landmark": "left_wrist", "type": "required", "priority": "high", "cell": [5, 6, 5, 5]},
        {"id": "tap", "landmark": "right_wrist", "priority": "high", "cell": [0, -2, 3, 3], "type": "trigger"}]}]}
]})";

}  // namespace

// The test builds every frame before it counts anything, because growing the vector and
// constructing each Frame allocate. Only the span around each tova_update call is measured, and
// per_frame_max keeps the worst single frame, so one allocating frame among 401 fails the test.
TEST(FrameAllocations, NonePerFrameFromTheFirstFrameOn) {
    tova_tracker* tracker = tova_create(rich_configuration);
    // A null tracker means the configuration was refused, and tova_last_error carries the reason
    // into the failure message.
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    const Person person;
    // Build every packet before counting.
    std::vector<Frame> frames;
    // Wrist heights cycle with phase % 7: phase 0 gives 9, phase 3 gives 0 and phase 6 gives 9
    // again, so the left wrist sweeps up through the order cells of "swipe" at heights 5, 2 and -1
    // and then back down.
    const float path[] = {9.0f, 6.0f, 3.0f, 0.0f, 3.0f, 6.0f, 9.0f};
    // Frames 0 to 39 show the still person at 33 ms steps, up to 1287 ms, which gives calibration
    // time before the script starts moving.
    for (int i = 0; i < 400; ++i) {
        // Sequence numbers start at 1 and grow with the timestamps, so only the appended copy at
        // the end repeats.
        Frame frame(person, 33 * i, static_cast<std::uint64_t>(i + 1));
        if (i >= 40) {
            // Each 40-frame cycle holds the left hand open for phases 0 to 19 and closed for 20 to
            // 39. The right hand changes every 5 frames (phase % 10 below 5 is a fist), so the 300
            // ms fist hold of "grab" is reached and broken in turn.
            const int phase = i % 40;
            const Extensions* left_hand = phase < 20 ? &open_hand : &fist_hand;
            const Extensions* right_hand = phase % 10 < 5 ? &fist_hand : &open_hand;
            frame.wrist(0, 8.5f, path[phase % 7], left_hand);
            // Until phase 30 the right wrist sits at (1.5, 8), inside the "stay" cell [0, 6, 3,
            // 5]. From phase 30 on it is at (1, -1), inside the "tap" trigger cell [0, -2, 3, 3].
            frame.wrist(1, phase < 30 ? 1.5f : 1.0f, phase < 30 ? 8.0f : -1.0f, right_hand);
            if (phase == 35) {
                // The aspect 6 lies outside the 0.2 to 5 a camera may have, so the tracker accepts
                // the packet but cannot track it; the result is still non-negative.
                frame.packet.aspect = 6.0f;  // an untrackable frame now and then
            }
        }
        frames.push_back(frame);
    }
    // The copy carries the same timestamp and sequence number, so the last update takes the
    // repeated-frame path.
    frames.push_back(frames.back());  // a repeated frame
    std::int64_t per_frame_max = 0;
    long events = 0;
    for (const Frame& frame : frames) {
        // The tally is read right before and right after the call, so allocations made by gtest's
        // assertion machinery fall outside the difference.
        const std::int64_t before = allocation_tally().allocations;
        const std::int32_t result = tova_update(tracker, &frame.packet);
        const std::int64_t allocations = allocation_tally().allocations - before;
        // A negative result marks a refused packet; otherwise the result is the number of events
        // fired, which is summed.
        ASSERT_GE(result, 0) << tova_last_error();
        events += result;
        per_frame_max = std::max(per_frame_max, allocations);
    }
    EXPECT_EQ(per_frame_max, 0);
    EXPECT_GT(events, 0);  // the script does exercise firing
    tova_destroy(tracker);
    // The counter does see the library's allocations.
    const std::int64_t before = allocation_tally().allocations;
    tracker = tova_create(rich_configuration);
    EXPECT_GT(allocation_tally().allocations - before, 0);
    tova_destroy(tracker);
}
