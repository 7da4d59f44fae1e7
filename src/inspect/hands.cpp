/*
 * Tells whether a tracker's latest frame shows a hand gesture, using the engine's own gesture
 * matching on that side.
 */
#include "inspect/hands.hpp"

#include "api/tracker.hpp"
#include "runtime/engine.hpp"

namespace tova::inspect {

bool shows_gesture(const tova_tracker* tracker, Hand side, HandGesture gesture) {
    if (tracker == nullptr || gesture == HandGesture::none) return false;
    return gesture_matches(tracker_of(tracker).state, static_cast<std::uint32_t>(side), gesture);
}

}  // namespace tova::inspect
