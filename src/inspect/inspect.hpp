// A read-only look inside a tracker, for what the C interface does not show:
// the configured inputs, whether calibration has completed, why a packet was
// refused or a frame ignored, and the state of an input's matchers (for
// `tova replay --explain`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tova.h"
#include "tracking/body_space.hpp"

namespace tova::inspect {

std::vector<std::string> input_ids(const tova_tracker* tracker);

// Position of the input with this id, if any.
std::optional<std::size_t> input_index(const tova_tracker* tracker, const std::string& id);

// Why the library ignored a frame it accepted, in the order it checks:
// a time or sequence that does not grow, an aspect ratio no camera has,
// a shoulder that is missing, hidden or outside the image.
enum class Ignored { none, not_growing, aspect, shoulders };
inline constexpr std::size_t ignored_kinds = 4;

// "time or sequence not growing", "implausible aspect ratio", "no usable
// shoulders"; empty for Ignored::none.
const char* ignored_reason(Ignored ignored);

struct FrameView {
    Ignored ignored = Ignored::none;
    bool calibrated = false;  // calibration has completed
    bool tracked = false;     // the body frames are valid after this frame
};

// Runtime members read before an update, to tell afterwards what it did.
struct GateMark {
    std::int64_t last_frame_ms = -1;
};

GateMark gate_mark(const tova_tracker* tracker);

// What the latest tova_update did with a frame it accepted.
FrameView frame_view(const tova_tracker* tracker, const GateMark& before);

// Which header field makes the library refuse this packet with "Invalid
// frame metadata": a negative time, an aspect that is not finite or not
// above 0, more than two hands, a world_hands bit for a hand slot that does
// not exist. Empty when the header is valid.
std::string header_fault(const tova_frame_packet& packet);

// The grid the tracker placed after its latest frame: `live` follows the
// shoulders frame by frame, `calibrated` is anchored when calibration
// completes. Map a point with tova::to_body_space (image x times the
// aspect, image y) exactly as the library does.
struct BodyFrames {
    BodyFrame live;
    BodyFrame calibrated;
};

BodyFrames body_frames(const tova_tracker* tracker);

// The state of one matcher of an input after a frame.
struct MatcherView {
    bool mirrored = false;
    bool running = false;
    bool aborted = false;
    bool waiting_for_release = false;
    bool holding = false;
    bool fingers_ok = true;
    std::int64_t cooling_until = -1;  // -1: not cooling down at this frame
    std::size_t step = 0;             // 0-based
    std::size_t steps = 0;
    std::string step_id;
    std::int64_t started_at = -1;
    std::int64_t step_complete_since = -1;
    std::vector<std::string> reached;          // constraint ids, in compiled order
    std::vector<std::string> triggers_timing;  // "id since t" for running trigger timers
};

// The normal matcher, then the mirrored one when the input is mirrored.
std::vector<MatcherView> explain_input(const tova_tracker* tracker, std::size_t input, std::int64_t now);

}  // namespace tova::inspect
