// The tracker behind the opaque C handle: the runtime compiled from the
// current configuration and the tracking state of the latest frame.
#pragma once

#include <memory>

#include "runtime/runtime.hpp"
#include "runtime/driver.hpp"
#include "tracking/frame.hpp"

namespace tova {

struct Tracker {
    std::unique_ptr<Runtime> runtime;  // never empty once created
    TrackingState state;
    EventView events;
    HandFrame hand_frame;
};

// Back to the cleared state: every frame member, leaving the runtime alone.
void clear_tracking(Tracker& tracker);

// reset_matching, or reset_runtime when `full`, then clear_tracking.
void reset_tracker(Tracker& tracker, bool full);

}  // namespace tova

// The C handle is the tracker itself. Its layout belongs to src/api: code
// beside the core reads a tracker through tova::tracker_of.
struct tova_tracker {
    tova::Tracker tracker;
};

namespace tova {

// The tracker behind a handle that is not null. Inline, so that a library
// beside the core reads a tracker the shared library created without any
// further export of the shared library.
inline const Tracker& tracker_of(const tova_tracker* handle) { return handle->tracker; }
inline Tracker& tracker_of(tova_tracker* handle) { return handle->tracker; }

}  // namespace tova
