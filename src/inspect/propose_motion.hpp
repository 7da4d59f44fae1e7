// The movement of a demonstration: which landmarks carry it, the frames where
// they are all seen, its key poses (where it rests or turns) and the jitter
// seen at rest; with the grid geometry and the wording that the analysis and
// the input built from it share. Internal to the inspection library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "inspect/propose.hpp"
#include "inspect/propose_trace.hpp"
#include "tracking/body_space.hpp"

namespace tova::inspect::detail {

// Grid units and milliseconds of the movement analysis and of the input built from it.
constexpr float dwell_radius = 0.6f;            // a dwell stays this close to its mean position
constexpr std::int64_t min_dwell_ms = 150;      // a rest is a dwell once it lasts this long (and three frames)
constexpr std::int64_t end_window_ms = 100;     // a span whose landmarks move in its last 100 ms ends mid-movement
constexpr float turn_tolerance = 1.5f;          // a path bending less than this has no turn
constexpr float attached_spread = 1.0f;         // landmarks whose offset varies less than this move as one,
constexpr float attached_reach = 2.0f;          // when also this close (both hands raised together stay two)
constexpr float carrier_share = 0.6f;           // chosen landmarks move at least this share of the most moving one
constexpr float min_jitter_margin = 0.5f;       // cells reach at least this far beyond the positions seen
constexpr std::int64_t min_steady_ms = 300;     // a hand pose held this long is proposed
constexpr float far_from_demonstration = 1.5f;  // forbidden zones cover points at least this far from it

inline float distance(GridPoint a, GridPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The bounding box of the points added so far.
struct Box {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    bool empty = true;

    void add(GridPoint p) {
        if (empty) {
            min_x = max_x = p.x;
            min_y = max_y = p.y;
            empty = false;
            return;
        }
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    float diagonal() const { return empty ? 0.0f : std::hypot(max_x - min_x, max_y - min_y); }
};

// The smallest whole cell covering the box widened by `margin`, kept on the grid.
Cell cell_around(const Box& box, float margin);

// The landmark's name, as configurations spell it.
std::string name_of(std::int32_t landmark);

// "<from> to <to> ms": the demonstration's span, for messages.
std::string span_text(const ProposeOptions& options);

// A run of path frames [first, last] where the movement rests (a dwell) or
// changes direction (a turn, first == last).
struct KeyPose {
    std::size_t first = 0;
    std::size_t last = 0;
    bool dwell = false;
    float score = 0.0f;  // a dwell: its duration (ms); a turn: how far it bends the path (grid units)
};

// The demonstration: the frames of the span where every chosen landmark is usable.
struct Path {
    std::vector<const Sample*> frames;
    std::vector<std::int32_t> landmarks;

    // How far apart two frames are: the most any chosen landmark moved between them.
    float apart(std::size_t a, std::size_t b) const {
        float d = 0.0f;
        for (std::int32_t l : landmarks) d = std::max(d, distance(frames[a]->grid[l], frames[b]->grid[l]));
        return d;
    }
    // Milliseconds from frame `first` to the later frame `last`, taken in
    // unsigned arithmetic and capped: packet times may be any int64, so two
    // of them can be further apart than an int64 holds.
    std::int64_t elapsed(std::size_t first, std::size_t last) const {
        const std::uint64_t ms = static_cast<std::uint64_t>(frames[last]->t) - static_cast<std::uint64_t>(frames[first]->t);
        return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
    }
    std::int64_t duration(const KeyPose& pose) const { return elapsed(pose.first, pose.last); }
};

struct Analysis {
    Path path;
    std::vector<KeyPose> poses;  // the steps to propose, in time order
    float jitter_margin = min_jitter_margin;
    std::vector<const Sample*> span;  // every tracked frame of the span
};

// The movement between options.from_ms and options.to_ms in the traced
// demonstration, whose frames it points into. Raises ProposeError when the
// span holds too few frames or its landmarks are not usable.
Analysis analyse(const Trace& source, const ProposeOptions& options);

}  // namespace tova::inspect::detail
