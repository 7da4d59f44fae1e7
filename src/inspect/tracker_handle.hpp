// A tracker of the C interface owned the C++ way: destroyed with
// tova_destroy when the handle goes.
#pragma once

#include <memory>

#include "tova.h"

namespace tova::inspect {

using TrackerHandle = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;

// tova_create of `configuration` (NUL-terminated); empty when it refuses.
inline TrackerHandle create_tracker(const char* configuration) {
    return TrackerHandle(tova_create(configuration), tova_destroy);
}

}  // namespace tova::inspect
