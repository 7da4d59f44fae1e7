// `tova render`: a recording replayed through a tracker and drawn in grid
// units (the body, an input's zones, the trails of the landmarks they name, a
// timeline of events and holds) as SVG, or as HTML with a slider over time;
// and `tova render --grid`, the picture of the grid itself.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace tova::tool {

struct RenderOptions {
    std::string config;           // empty: not given
    std::string recording;        // empty: not given
    std::string output;           // FILE.svg or FILE.html
    std::string input;            // input id; empty: every input
    std::int64_t from_ms = -1;    // recording time; -1: the first frame
    std::int64_t to_ms = -1;      // recording time; -1: the last frame
    bool grid = false;            // the grid picture: no files are read
};

// Draws options.recording replayed with options.config, or with options.grid
// the grid alone (no files). Exit statuses as run() documents them.
int render(const RenderOptions& options, std::ostream& err);

}  // namespace tova::tool
