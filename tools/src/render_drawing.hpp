// What `tova render` pictures: a replay over a time window with the zones of
// the inputs drawn (the body, the zones, the trails of the landmarks they
// name, a timeline of events and holds, a legend and a title), and the grid
// itself with a person at rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "render_replay.hpp"
#include "render_svg.hpp"
#include "tova.h"

namespace tova::tool {

// The zones of input `input` of the tracker, as its matchers test them
// (inspect::zones: the landmark really tested, mirror images included), with
// their labels; `configuration` is the one the tracker was
// made from. `named`: several inputs are drawn, so labels start "input: ".
std::vector<LabelledZone> labelled_zones(const tova_tracker* tracker, const Configuration& configuration,
                                         std::size_t input, bool named);

struct Drawing {
    std::string svg;
    std::string frames_json;  // for the slider: [[t, x0, y0, ...], ...], null for an unusable slot
};

// The replay's frames, events and holds from `from` to `to` ms (inclusive),
// with `zones`; `ids` are the tracker's input ids.
Drawing draw(const Replay& replay, const std::vector<std::string>& ids, const std::vector<LabelledZone>& zones,
             std::int64_t from, std::int64_t to, const std::string& title);

// The grid picture: a person at rest with the shoulders, the head and the
// grid units labelled.
std::string grid_picture();

}  // namespace tova::tool
