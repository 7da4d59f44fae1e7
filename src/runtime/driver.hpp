// The per-frame driver: frame gating by timestamp and sequence, the
// trackability rule, continuity, calibration, then recognition.
#pragma once

#include <cstddef>

#include "runtime/runtime.hpp"
#include "tracking/frame.hpp"

namespace tova {

// The events of the latest frame; a view into the runtime's event list that
// goes stale at the next frame or reset.
struct EventView {
    const Event* first = nullptr;
    std::size_t count = 0;
};

// Runs one decoded frame. Repeated or older frames change nothing;
// untrackable frames break continuity. Never fails, never allocates.
EventView run_frame(Runtime& runtime, const TrackingState& state);

}  // namespace tova
