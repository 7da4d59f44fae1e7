// The inspection records as JSON objects, shared by `tova replay --json` and
// the WebAssembly module's inspection queries, so both spell them alike.
// Floats are the library's 32-bit values exactly (widened to double).
#pragma once

#include <nlohmann/json.hpp>

#include "inspect/inspect.hpp"
#include "inspect/zones.hpp"

namespace tova::inspect {

using Json = nlohmann::ordered_json;

// {"calibrated", "reason", "text"} and the reason's own fields:
// shoulder_unusable {"shoulder", "off_image", "visibility", "min_visibility"},
// aspect {"aspect", "min_aspect", "max_aspect"},
// shoulders_close {"width", "min_width"}, moving {"resized", "distance", "allowed"},
// collecting {"collected_ms", "needed_ms", "frames", "frames_needed"}.
Json to_json(const CalibrationStatus& status);

// {"live", "calibrated"}, each {"valid", "calibrated", "centre": {x, y},
// "axis": {x, y}, "unit"}, and "aspect".
Json to_json(const BodyFrames& frames);

// The matcher's state: "matcher", "state", "step", ..., "positions" (a list
// of {"landmark", "x", "y"}, x and y null when not usable) and "ended"
// (null while running or when no attempt ended) with "ended_by".
Json to_json(const MatcherView& view);

// {"id", "step" (null for the whole input), "step_id", "type", "mirrored",
// "landmark", "cell": [x, y, w, h], "x_edges" ("[)" or "(]"), "frame"
// ("calibrated" or "live"), "corners": [[x, y] x 4] or null}.
Json to_json(const Zone& zone);

}  // namespace tova::inspect
