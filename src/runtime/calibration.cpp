// Body calibration: a still stance of one second (and ten frames) anchors the
// calibrated grid; afterwards the live body frame follows the shoulders,
// smoothed with the time constant body_smoothing_ms. All arithmetic is in
// 32-bit floats.
#include "runtime/calibration.hpp"

#include <algorithm>
#include <cmath>

#include "tracking/body.hpp"
#include "tracking/thresholds.hpp"

namespace tova {

// Returns true only when the live body frame was updated; false while the shoulders are unusable
// or calibration is still collecting. A prev below 0, or a gap longer than positional_window_ms,
// makes the update jump straight to the new pose.
bool update_body_frame(Runtime& runtime, const TrackingState& state, std::int64_t prev) {
    const std::int64_t t = state.timestamp_ms;
    const float a = state.aspect;
    const PoseLandmark& left = state.pose[left_shoulder];
    const PoseLandmark& right = state.pose[right_shoulder];
    // x is scaled by the aspect, so distances count in the same unit along both axes.
    const float lx = a * left.x;
    const float ly = left.y;
    const float rx = a * right.x;
    const float ry = right.y;
    const float width = planar_length(lx - rx, ly - ry);
    // Narrow shoulders, or a left shoulder that is not on the image's right:
    // the person turned away or the host mirrored the image.
    if (width < min_shoulder_width || !(lx > rx)) {
        break_continuity(runtime);
        runtime.note = width < min_shoulder_width
                           ? FrameNote{FrameOutcome::shoulders_close, width, min_shoulder_width}
                           : FrameNote{FrameOutcome::shoulders_swapped};
        return false;
    }
    const float cx = (lx + rx) / 2.0f;
    const float cy = (ly + ry) / 2.0f;
    // A unit vector pointing from the right shoulder to the left one.
    const float ux = (lx - rx) / width;
    const float uy = (ly - ry) / width;

    BodyFrame& body = runtime.body;
    float previous_cx = body.centre_x;
    float previous_cy = body.centre_y;
    float previous_ax = body.axis_x;
    float previous_ay = body.axis_y;
    if (!body.calibrated) {
        const float drift = planar_length(cx - runtime.collect_centre_x, cy - runtime.collect_centre_y);
        const float resize = std::fabs(width - runtime.collect_width);
        // The drift limit scales with shoulder width, so a person further from the camera may move
        // less in image terms.
        const bool moved = drift > calibration_drift * width;
        const bool resized = runtime.sample_count != 0 && resize > calibration_drift * runtime.collect_width;
        runtime.note = {FrameOutcome::collecting};
        if (runtime.collect_start_ms >= 0 && moved) {
            runtime.note = {FrameOutcome::moved, drift, calibration_drift * width};
        } else if (runtime.collect_start_ms >= 0 && resized) {
            runtime.note = {FrameOutcome::resized, resize, calibration_drift * runtime.collect_width};
        }
        // Collection starts over on the first frame and after any move or resize, with this frame
        // as its first sample.
        if (runtime.collect_start_ms < 0 || moved || resized) {
            runtime.collect_start_ms = t;
            runtime.sample_count = 0;
            runtime.collect_width = width;
            runtime.collect_centre_x = cx;
            runtime.collect_centre_y = cy;
        }
        // The cap keeps the count bounded through a long still stance.
        runtime.sample_count = std::min(runtime.sample_count + 1, max_calibration_samples);
        // Calibration needs both calibration_ms of time and calibration_frames samples.
        if (t - runtime.collect_start_ms < calibration_ms || runtime.sample_count < calibration_frames) {
            return false;
        }
        body.calibrated = true;
        body.centre_x = cx;
        body.centre_y = cy;
        body.axis_x = ux;
        body.axis_y = uy;
        runtime.calibrated_body = body;
        // Setting previous to the current pose leaves the centre and axis at the calibrated values
        // after the smoothing below.
        previous_cx = cx;
        previous_cy = cy;
        previous_ax = ux;
        previous_ay = uy;
    }

    float alpha = 1.0f;
    if (body.valid && prev >= 0 && t - prev <= positional_window_ms) {
        // A frame gap equal to body_smoothing_ms gives alpha = 1 - e^-1, about 0.63.
        alpha = 1.0f - std::exp(-static_cast<float>(t - prev) / body_smoothing_ms);
    }
    body.centre_x += (cx - previous_cx) * alpha;
    body.centre_y += (cy - previous_cy) * alpha;
    const float sx = previous_ax + (ux - previous_ax) * alpha;
    const float sy = previous_ay + (uy - previous_ay) * alpha;
    // The floor avoids dividing by zero when the blended axis shrinks to nothing.
    const float length = std::max(0.000001f, planar_length(sx, sy));
    body.axis_x = sx / length;
    body.axis_y = sy / length;
    body.unit += (grid_unit_shoulders * width - body.unit) * alpha;
    body.valid = true;
    runtime.note = {FrameOutcome::tracked};
    runtime.calibrated_body.unit = body.unit;
    runtime.calibrated_body.valid = true;
    return true;
}

}  // namespace tova
