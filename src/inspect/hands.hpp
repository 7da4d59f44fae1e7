// The library's own reading of the hand gestures (thumb, v, ok, open_palm,
// fist) in a tracker's latest frame, for hosts that bind controls to them.
#pragma once

#include "config/configuration.hpp"
#include "tova.h"

namespace tova::inspect {

// True when the hand the latest frame assigned to `side` shows `gesture`, as
// the tracker's own matchers read it; false for HandGesture::none, a missing
// or unreadable hand, and a null tracker.
bool shows_gesture(const tova_tracker* tracker, Hand side, HandGesture gesture);

}  // namespace tova::inspect
