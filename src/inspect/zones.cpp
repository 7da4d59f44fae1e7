/*
 * Maps points between a tracker's grid and the normalised image by inverting the body-space
 * transform, and lists an input's zones with their corners in the image. mapping picks the
 * calibrated or live body frame plus the tracker's aspect, and refuses when either is unusable.
 * grid_to_image and image_to_grid both go through it, and the aspect correction touches x only.
 * zones walks the input-level constraints and then each step's, adding a mirrored copy after each
 * one when the input mirrors, and maps each cell's four corners with grid_to_image.
 */
#include "inspect/zones.hpp"

#include <cmath>

#include "api/tracker.hpp"
#include "config/landmarks.hpp"

namespace tova::inspect {
namespace {

// The body frame and the aspect that map image x to aspect-corrected x.
struct Mapping {
    const BodyFrame& frame;
    float aspect;
};

std::optional<Mapping> mapping(const tova_tracker* tracker, bool calibrated) {
    const Tracker& t = tracker_of(tracker);
    const BodyFrame& frame = calibrated ? t.runtime->calibrated_body : t.runtime->body;
    // The negated comparisons also reject a NaN unit or aspect, which a plain `<= 0` test would
    // let through.
    if (!frame.valid || !(frame.unit > 0.0f) || !(t.state.aspect > 0.0f)) return std::nullopt;
    return Mapping{frame, t.state.aspect};
}

bool finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// The inverse of to_body_space, in aspect-corrected image units.
ImagePoint from_body_space(const BodyFrame& frame, GridPoint grid) {
    // The grid offset is scaled by the frame's unit, rotated by the frame's axis and moved to its
    // centre. With unit 0.1, axis (1, 0), centre (0.5, 0.4) and an offset from the grid origin of
    // (2, 1), u = 0.2 and v = 0.1, so the point lands at (0.7, 0.5).
    const float u = (grid.x - grid_origin_x) * frame.unit;
    const float v = (grid.y - grid_origin_y) * frame.unit;
    return {frame.centre_x + u * frame.axis_x - v * frame.axis_y, frame.centre_y + u * frame.axis_y + v * frame.axis_x};
}

}  // namespace

std::optional<ImagePoint> grid_to_image(const tova_tracker* tracker, bool calibrated, GridPoint grid) {
    const auto map = mapping(tracker, calibrated);
    if (!map) return std::nullopt;
    const ImagePoint corrected = from_body_space(map->frame, grid);
    // The body frame works in aspect-corrected x, so x is divided back by the aspect and y is left
    // alone: a corrected x of 0.9 with aspect 1.5 gives image x 0.6.
    const ImagePoint image{corrected.x / map->aspect, corrected.y};
    if (!finite(image.x, image.y)) return std::nullopt;
    return image;
}

std::optional<GridPoint> image_to_grid(const tova_tracker* tracker, bool calibrated, ImagePoint image) {
    const auto map = mapping(tracker, calibrated);
    if (!map) return std::nullopt;
    // This is the reverse order of grid_to_image: x is aspect-corrected before entering body
    // space.
    const GridPoint grid = to_body_space(map->frame, image.x * map->aspect, image.y);
    if (!finite(grid.x, grid.y)) return std::nullopt;
    return grid;
}

std::vector<Zone> zones(const tova_tracker* tracker, std::size_t input) {
    std::vector<Zone> list;
    const Configuration& configuration = tracker_of(tracker).runtime->configuration;
    // An input index past the end yields an empty list rather than an error.
    if (input >= configuration.inputs.size()) return list;
    const Input& config = configuration.inputs[input];
    const bool calibrated = config.space == Space::calibrated;
    const auto add = [&](const Constraint& constraint, std::optional<std::size_t> step) {
        // The normal zone comes first, and the mirrored pass runs only for a mirroring input, so
        // each constraint yields one or two zones.
        for (const bool mirrored : {false, true}) {
            if (mirrored && !config.mirror) break;
            Zone zone;
            zone.id = constraint.id;
            zone.step = step;
            // A step index is only passed for constraints taken from config.steps, so it is always
            // in range here.
            if (step) zone.step_id = config.steps[*step].id;
            zone.type = constraint.type;
            zone.priority = constraint.priority;
            zone.mirrored = mirrored;
            zone.landmark = mirrored ? mirror_landmark(constraint.landmark) : constraint.landmark;
            zone.cell = constraint.cell;
            if (mirrored) {
                // The matcher tests x <= mirror(gx) < x + width: mirror(x + width) < gx <= mirror(x).
                zone.cell.x = static_cast<std::int32_t>(mirror_grid_x(static_cast<float>(constraint.cell.x + constraint.cell.width)));
                zone.x_closed_high = true;
            }
            zone.calibrated = calibrated;
            // The corners come from zone.cell rather than the constraint's cell, so a mirrored
            // zone is drawn at its reflected x.
            const float x0 = static_cast<float>(zone.cell.x);
            const float y0 = static_cast<float>(zone.cell.y);
            const float x1 = static_cast<float>(zone.cell.x + zone.cell.width);
            const float y1 = static_cast<float>(zone.cell.y + zone.cell.height);
            std::array<ImagePoint, 4> corners;
            const GridPoint grid[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            bool mapped = true;
            // Mapping stops at the first corner that fails. corners then stays empty rather than
            // partly filled, and the zone is still listed.
            for (int k = 0; k < 4 && mapped; ++k) {
                const auto image = grid_to_image(tracker, calibrated, grid[k]);
                mapped = image.has_value();
                if (mapped) corners[static_cast<std::size_t>(k)] = *image;
            }
            if (mapped) zone.corners = corners;
            list.push_back(std::move(zone));
        }
    };
    for (const Constraint& constraint : config.constraints) add(constraint, std::nullopt);
    for (std::size_t s = 0; s < config.steps.size(); ++s) {
        for (const Constraint& constraint : config.steps[s].constraints) add(constraint, s);
    }
    return list;
}

}  // namespace tova::inspect
