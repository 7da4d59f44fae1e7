// The grid in the image: mapping points between the grid and the image
// through a tracker's body frames, and the zones of an input as its
// matchers test them, mirrored ones included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "tova.h"
#include "tracking/body_space.hpp"

namespace tova::inspect {

// An image point: normalised 0..1, un-mirrored, as in the packet.
struct ImagePoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Through the calibrated body frame (`calibrated`) or the live one, and the
// latest frame's aspect. Nothing while that frame is not valid, or for a
// result that is not finite.
std::optional<ImagePoint> grid_to_image(const tova_tracker* tracker, bool calibrated, GridPoint grid);
std::optional<GridPoint> image_to_grid(const tova_tracker* tracker, bool calibrated, ImagePoint image);

// One zone as a matcher tests it. A landmark at grid point (gx, gy) is in
// it when y <= gy < y + height and, along x, x <= gx < x + width, or, with
// `x_closed_high`, x < gx <= x + width. A mirrored matcher reads each
// landmark's partner with its grid x reflected about the grid's centre
// line: its zone is the partner in the reflected cell, whose edges along x
// are the other way round.
struct Zone {
    std::string id;
    std::optional<std::size_t> step;  // none: a constraint of the whole input
    std::string step_id;
    ConstraintType type = ConstraintType::required;
    Priority priority = Priority::high;
    bool mirrored = false;
    std::int32_t landmark = 0;  // the landmark tested, 0..33
    Cell cell;                  // in the tested landmark's own grid
    bool x_closed_high = false;
    bool calibrated = true;  // tested in the calibrated body frame, else the live one
    // The cell's corners (x, y), (x + w, y), (x + w, y + h), (x, y + h) in
    // the image; none while that frame is not valid.
    std::optional<std::array<ImagePoint, 4>> corners;
};

// Input-level zones, then each step's; each followed by its mirror image
// when the input is mirrored. Empty for an input that does not exist.
std::vector<Zone> zones(const tova_tracker* tracker, std::size_t input);

}  // namespace tova::inspect
