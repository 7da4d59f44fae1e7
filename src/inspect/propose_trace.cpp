// Recordings replayed for a proposal. Every frame is mapped into the grid
// through a real tracker (the calibrated body frame after its update), so the
// cells proposed are tested against the very positions the engine will see
// when the recording is replayed.
#include "inspect/propose_trace.hpp"

#include <algorithm>
#include <memory>

#include "api/tracker.hpp"
#include "config/config.hpp"
#include "inspect/inspect.hpp"
#include "inspect/tracker_handle.hpp"
#include "runtime/engine.hpp"

namespace tova::inspect {
namespace detail {

std::string document_of(const Configuration& base, const Input* input) {
    Configuration configuration = base;
    // The inputs are cleared first, so the document holds at most the one given input.
    configuration.inputs.clear();
    if (input) configuration.inputs.push_back(*input);
    return export_configuration(configuration);
}

Trace trace(const std::string& configuration, const Packets& packets, bool sample) {
    // A fresh tracker for each call, so every replay starts uncalibrated and with no matcher
    // state.
    TrackerHandle tracker = create_tracker(configuration.c_str());
    if (!tracker) throw ProposeError(tova_last_error());
    Trace result;
    for (const tova_frame_packet& packet : packets) {
        // first_ms is the first packet's time; last_ms is the largest time seen, since packet
        // times need not rise.
        if (result.first_ms < 0) result.first_ms = packet.timestamp_ms;
        result.last_ms = std::max(result.last_ms, packet.timestamp_ms);
        ++result.packets;
        const std::int32_t count = tova_update(tracker.get(), &packet);
        // A negative count (a refused packet) adds no firing; each event of a positive count
        // records this packet's time.
        for (std::int32_t e = 0; e < count; ++e) result.fired.push_back(packet.timestamp_ms);
        if (count < 0) {
            // Only the first refusal's message is kept, while refused counts every refusal.
            if (result.refused++ == 0) result.first_refusal = tova_last_error();
            continue;
        }
        const CalibrationStatus status = calibration_status(tracker.get());
        // Frames that are uncalibrated, not tracked, or without a valid live body frame are
        // skipped, both for calibrated_ms and for sampling.
        if (!status.calibrated || status.reason != Reason::tracked || !body_frames(tracker.get()).live.valid) continue;
        if (result.calibrated_ms < 0) result.calibrated_ms = packet.timestamp_ms;
        // Without sample, only the counters, the calibrated time and the firings are gathered,
        // which is all firings needs.
        if (!sample) continue;
        const TrackingState& state = tracker_of(tracker.get()).state;
        const BodyFrame body = body_frames(tracker.get()).calibrated;
        Sample s;
        // The sample takes the tracking state's timestamp, not the packet's.
        s.t = state.timestamp_ms;
        for (std::int32_t slot = 0; slot < landmark_slots; ++slot) {
            const PoseLandmark landmark = landmark_at(state, static_cast<std::uint32_t>(slot));
            s.usable[slot] = landmark_usable(landmark);
            // x is scaled by the aspect ratio before it is mapped into the calibrated body frame's
            // grid.
            s.grid[slot] = to_body_space(body, landmark.x * state.aspect, landmark.y);
        }
        for (std::uint32_t side = 0; side < hands; ++side) {
            s.readable[side] = readings_usable(state, side);
            for (std::size_t f = 0; f < fingers; ++f) s.extension[side][f] = state.fingers[side][f].extension;
            for (std::size_t g = 0; g < gestures; ++g) {
                s.gesture[side][g] = gesture_matches(state, side, static_cast<HandGesture>(g));
            }
        }
        result.frames.push_back(s);
    }
    return result;
}

}  // namespace detail

Firings firings(const std::string& configuration, const Packets& recording) {
    // Traced without sampling, so only the firing times are kept.
    return detail::trace(configuration, recording, false).fired;
}

}  // namespace tova::inspect
