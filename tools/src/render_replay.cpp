/*
 * Runs a recording through a tracker and gathers what the picture needs: tracked poses, events,
 * holds and the time calibration completed. pose_of decodes each landmark slot into grid units of
 * the chosen body frame and adds a neck slot between the shoulders. pose_at_rest synthesises a
 * short scene, replays it through a tracker that has no inputs, and keeps the last tracked pose.
 */
#include "render_replay.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "inspect/inspect.hpp"
#include "inspect/tracker_handle.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "tracking/frame.hpp"

namespace tova::tool {
namespace {

// x is scaled by the packet's aspect before to_body_space. A slot counts as usable only if the
// library calls the landmark usable and both grid coordinates come out finite.
Pose pose_of(const TrackingState& state, const BodyFrame& body) {
    Pose pose;
    for (int slot = 0; slot < landmark_slots; ++slot) {
        const PoseLandmark landmark = landmark_at(state, static_cast<std::uint32_t>(slot));
        const GridPoint grid = to_body_space(body, landmark.x * state.aspect, landmark.y);
        pose.at[slot] = grid;
        pose.usable[slot] = landmark_usable(landmark) && std::isfinite(grid.x) && std::isfinite(grid.y);
    }
    const GridPoint& l = pose.at[left_shoulder];
    const GridPoint& r = pose.at[right_shoulder];
    // The neck is the midpoint of the shoulders: shoulders at (7, 3.5) and (2, 3.5) give (4.5,
    // 3.5). It is usable only when both shoulders are.
    pose.at[neck_slot] = {(l.x + r.x) / 2.0f, (l.y + r.y) / 2.0f};
    pose.usable[neck_slot] = pose.usable[left_shoulder] && pose.usable[right_shoulder];
    return pose;
}

}  // namespace

// A loop of its own: inspect::Replay words each packet as `tova replay` lines
// and keeps its holds to itself, while the picture needs each tracked pose.
Replay replay_packets(tova_tracker* tracker, const std::string& packets, bool body_space) {
    Replay replay;
    const std::size_t inputs = inspect::input_ids(tracker).size();
    std::vector<bool> holding(inputs, false);
    std::vector<std::size_t> open_hold(inputs, 0);
    TrackingState state;
    tova_frame_packet packet;
    bool tracked = false;
    // `packets` must hold whole packets back to back; each step copies exactly one packet.
    for (std::size_t offset = 0; offset < packets.size(); offset += sizeof packet) {
        std::memcpy(&packet, packets.data() + offset, sizeof packet);
        const std::int64_t t = packet.timestamp_ms;
        // first_t is the first packet's time even if the tracker rejects that packet. last_t is
        // the largest time seen, so a packet arriving out of order never shrinks the window.
        if (offset == 0) replay.first_t = t;
        replay.last_t = std::max(replay.last_t, t);
        const std::int32_t count = tova_update(tracker, &packet);
        // A rejected packet adds no events, holds or frame, and leaves `tracked` as the last
        // accepted packet set it.
        if (count < 0) continue;
        const inspect::CalibrationStatus status = inspect::calibration_status(tracker);
        if (replay.calibrated_at < 0 && status.calibrated) replay.calibrated_at = t;
        for (std::int32_t e = 0; e < count; ++e) {
            if (const auto input = inspect::event_input(tracker, static_cast<std::uint32_t>(e))) {
                replay.events.push_back({t, *input});
            }
        }
        // A rising edge of tova_active opens a hold with to = -1 and remembers its index; a
        // falling edge closes that hold at this packet's time. A hold still active at the end
        // keeps -1.
        for (std::size_t i = 0; i < inputs; ++i) {
            const bool now = tova_active(tracker, static_cast<std::uint32_t>(i)) == 1;
            if (now && !holding[i]) {
                open_hold[i] = replay.holds.size();
                replay.holds.push_back({i, t, -1});
            } else if (!now && holding[i]) {
                replay.holds[open_hold[i]].to = t;
            }
            holding[i] = now;
        }
        const inspect::BodyFrames frames = inspect::body_frames(tracker);
        const BodyFrame& body = body_space ? frames.live : frames.calibrated;
        // follows records whether the previous accepted packet was tracked, so a trail breaks
        // across any untracked packet.
        const bool follows = tracked;
        tracked = status.reason == inspect::Reason::tracked && body.valid;
        if (!tracked) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
        // The same packet bytes are decoded again into `state`, which is reused from packet to
        // packet.
        decode_pose(bytes, read_header(bytes), state);
        replay.frames.push_back({t, follows, pose_of(state, body)});
    }
    return replay;
}

Pose pose_at_rest() {
    inspect::TrackerHandle tracker = inspect::create_tracker(R"({"schema_version": 2, "inputs": []})");
    std::string packets;
    synth::synthesise(synth::read_scene(R"({"duration_ms": 100})"), [&](const tova_frame_packet& packet) {
        packets.append(reinterpret_cast<const char*>(&packet), sizeof packet);
        return true;
    });
    // This needs the 100 ms scene to yield at least one tracked frame, since it takes
    // frames.back().
    return replay_packets(tracker.get(), packets, false).frames.back().pose;
}

}  // namespace tova::tool
