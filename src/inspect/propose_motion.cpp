// The movement analysis of a demonstration: the landmarks that carry it (the
// ones that move most; of those moving as one, the first stands for all), its
// key poses (the longest rests inside the span, then the sharpest turns) and
// the jitter seen while it rests.
#include "inspect/propose_motion.hpp"

#include <numeric>

#include "config/landmarks.hpp"

namespace tova::inspect::detail {
namespace {

std::vector<KeyPose> dwells(const Path& path) {
    std::vector<KeyPose> found;
    const std::size_t n = path.frames.size();
    std::size_t i = 0;
    while (i < n) {
        std::vector<GridPoint> mean(path.landmarks.size());
        for (std::size_t k = 0; k < path.landmarks.size(); ++k) mean[k] = path.frames[i]->grid[path.landmarks[k]];
        std::size_t j = i;
        while (j + 1 < n) {
            bool near = true;
            for (std::size_t k = 0; k < path.landmarks.size(); ++k) {
                near = near && distance(path.frames[j + 1]->grid[path.landmarks[k]], mean[k]) <= dwell_radius;
            }
            if (!near) break;
            ++j;
            const float count = static_cast<float>(j - i + 1);
            for (std::size_t k = 0; k < path.landmarks.size(); ++k) {
                const GridPoint p = path.frames[j]->grid[path.landmarks[k]];
                mean[k].x += (p.x - mean[k].x) / count;
                mean[k].y += (p.y - mean[k].y) / count;
            }
        }
        KeyPose pose{i, j, true, 0.0f};
        if (j - i >= 2 && path.duration(pose) >= min_dwell_ms) {
            pose.score = static_cast<float>(path.duration(pose));
            found.push_back(pose);
            i = j + 1;
        } else {
            ++i;
        }
    }
    return found;
}

// Interior vertices of the path simplified to within turn_tolerance (every
// chosen landmark at once), with how far each bends the path.
void turns(const Path& path, std::size_t a, std::size_t b, std::vector<KeyPose>& found) {
    if (b <= a + 1) return;
    float worst = 0.0f;
    std::size_t at = a;
    for (std::size_t i = a + 1; i < b; ++i) {
        float d = 0.0f;
        const float f = static_cast<float>(i - a) / static_cast<float>(b - a);
        for (std::int32_t l : path.landmarks) {
            const GridPoint pa = path.frames[a]->grid[l];
            const GridPoint pb = path.frames[b]->grid[l];
            // Deviation from the straight, evenly timed movement between a and b.
            const GridPoint expected{pa.x + (pb.x - pa.x) * f, pa.y + (pb.y - pa.y) * f};
            d = std::max(d, distance(path.frames[i]->grid[l], expected));
        }
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (worst <= turn_tolerance) return;
    turns(path, a, at, found);
    found.push_back({at, at, false, worst});
    turns(path, at, b, found);
}

std::vector<KeyPose> key_poses(const Path& path, std::size_t max_steps) {
    const std::size_t n = path.frames.size();
    const std::vector<KeyPose> rests = dwells(path);
    std::vector<KeyPose> dwelling;
    for (const KeyPose& rest : rests) {
        // A rest at an edge of the span is where the movement starts or ends, not one of its poses.
        if (rest.first > 0 && rest.last + 1 < n) dwelling.push_back(rest);
    }
    std::vector<KeyPose> bends;
    turns(path, 0, n - 1, bends);
    std::vector<KeyPose> chosen;
    for (const KeyPose& bend : bends) {
        // A turn into or out of a dwell is that dwell.
        const bool near_rest = std::any_of(rests.begin(), rests.end(), [&](const KeyPose& rest) {
            return (bend.first + 1 >= rest.first && bend.first <= rest.last + 1) ||
                   path.apart(bend.first, (rest.first + rest.last) / 2) <= 2.0f * dwell_radius;
        });
        if (!near_rest) chosen.push_back(bend);
    }
    std::stable_sort(dwelling.begin(), dwelling.end(), [](const KeyPose& a, const KeyPose& b) { return a.score > b.score; });
    std::stable_sort(chosen.begin(), chosen.end(), [](const KeyPose& a, const KeyPose& b) { return a.score > b.score; });
    chosen.insert(chosen.begin(), dwelling.begin(), dwelling.end());
    if (chosen.empty()) {
        // No pose inside the span: the longest rest (the span may be nothing
        // but a held pose), or the movement's two ends.
        if (!rests.empty()) {
            chosen.push_back(*std::max_element(rests.begin(), rests.end(), [&](const KeyPose& a, const KeyPose& b) {
                return path.duration(a) < path.duration(b);
            }));
        } else if (path.apart(0, n - 1) > turn_tolerance) {
            chosen = {{0, 0, false, 0.0f}, {n - 1, n - 1, false, 0.0f}};
        } else {
            chosen = {{0, n - 1, true, 0.0f}};
        }
    }
    const KeyPose latest =
        *std::max_element(chosen.begin(), chosen.end(), [](const KeyPose& a, const KeyPose& b) { return a.first < b.first; });
    // Still moving when the span ends: further than a rest's jitter in its last moments.
    std::size_t settled = n - 1;
    while (settled > 0 && path.elapsed(settled - 1, n - 1) <= end_window_ms) --settled;
    const bool moving_at_end = path.apart(settled, n - 1) > dwell_radius;
    if (moving_at_end && path.apart(latest.last, n - 1) > turn_tolerance) {
        // The span ends mid-movement, away from the last pose: where it ends
        // is a step too, or the input would fire before the movement is
        // over (at a rest it leaves, say, before a swipe starts).
        chosen.push_back({n - 1, n - 1, false, 0.0f});
    }
    if (chosen.size() > max_steps) {
        // The input fires at its last step: the pose the movement reaches
        // last always stays, the others by score.
        const auto last = std::max_element(chosen.begin(), chosen.end(),
                                           [](const KeyPose& a, const KeyPose& b) { return a.first < b.first; });
        std::rotate(chosen.begin(), last, last + 1);
        chosen.resize(max_steps);
    }
    std::sort(chosen.begin(), chosen.end(), [](const KeyPose& a, const KeyPose& b) { return a.first < b.first; });
    return chosen;
}

// Landmarks close together whose offset from each other barely changes: one
// moves the other (a wrist and its fingers). Far apart, they are two limbs
// moving in step (both hands raised together), and both are followed.
bool attached(const std::vector<const Sample*>& frames, std::int32_t a, std::int32_t b) {
    Box offset;
    float farthest = 0.0f;
    for (const Sample* s : frames) {
        if (!s->usable[a] || !s->usable[b]) continue;
        offset.add({s->grid[a].x - s->grid[b].x, s->grid[a].y - s->grid[b].y});
        farthest = std::max(farthest, distance(s->grid[a], s->grid[b]));
    }
    return !offset.empty && offset.diagonal() < attached_spread && farthest < attached_reach;
}

std::vector<std::int32_t> moving_landmarks(const std::vector<const Sample*>& frames, const ProposeOptions& options) {
    float movement[landmark_slots];
    std::size_t seen[landmark_slots] = {};
    for (std::int32_t l = 0; l < landmark_slots; ++l) {
        Box box;
        for (const Sample* s : frames) {
            if (s->usable[l]) {
                box.add(s->grid[l]);
                ++seen[l];
            }
        }
        // Landmarks hidden for half of the span cannot carry the movement.
        movement[l] = 2 * seen[l] >= frames.size() ? box.diagonal() : -1.0f;
    }
    if (!options.landmarks.empty()) {
        for (std::int32_t l : options.landmarks) {
            if (seen[l] == 0) throw ProposeError(name_of(l) + " is never usable from " + span_text(options));
        }
        return options.landmarks;
    }
    std::vector<std::int32_t> order(landmark_slots);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return movement[a] > movement[b]; });
    const float top = movement[order.front()];
    if (top < 0.0f) throw ProposeError("no landmark is usable from " + span_text(options));
    std::vector<std::int32_t> chosen;
    for (std::int32_t candidate : order) {
        if (movement[candidate] < carrier_share * top) break;
        const auto moved_by = [&](std::int32_t other) { return attached(frames, candidate, other); };
        if (std::any_of(chosen.begin(), chosen.end(), moved_by)) continue;
        // Of the landmarks that move as one (a wrist and its fingers), the first by index stands for all.
        std::int32_t representative = candidate;
        for (std::int32_t other = 0; other < candidate; ++other) {
            if (movement[other] >= carrier_share * top && attached(frames, candidate, other)) {
                representative = other;
                break;
            }
        }
        chosen.push_back(representative);
    }
    return chosen;
}

}  // namespace

Cell cell_around(const Box& box, float margin) {
    const auto span = [](float lo, float hi, std::int32_t& origin, std::int32_t& size) {
        std::int32_t first = static_cast<std::int32_t>(std::floor(lo));
        std::int32_t end = static_cast<std::int32_t>(std::floor(hi)) + 1;
        first = std::clamp(first, Cell::origin_range.min, Cell::origin_range.max);
        end = std::clamp(end, first + Cell::size_range.min, grid_end);
        origin = first;
        size = end - first;
    };
    Cell cell;
    span(box.min_x - margin, box.max_x + margin, cell.x, cell.width);
    span(box.min_y - margin, box.max_y + margin, cell.y, cell.height);
    return cell;
}

std::string name_of(std::int32_t landmark) { return std::string(landmark_name(landmark).name); }

std::string span_text(const ProposeOptions& options) {
    return std::to_string(options.from_ms) + " to " + std::to_string(options.to_ms) + " ms";
}

Analysis analyse(const Trace& source, const ProposeOptions& options) {
    Analysis analysis;
    for (const Sample& s : source.frames) {
        if (s.t >= options.from_ms && s.t <= options.to_ms) analysis.span.push_back(&s);
    }
    if (analysis.span.size() < 2) {
        throw ProposeError("the span from " + span_text(options) +
                           " holds fewer than two tracked frames; a demonstration needs at least two");
    }
    Path& path = analysis.path;
    path.landmarks = moving_landmarks(analysis.span, options);
    for (const Sample* s : analysis.span) {
        if (std::all_of(path.landmarks.begin(), path.landmarks.end(), [&](std::int32_t l) { return s->usable[l]; })) {
            path.frames.push_back(s);
        }
    }
    if (path.frames.size() < 2) {
        std::string names;
        for (std::int32_t l : path.landmarks) names += (names.empty() ? "" : ", ") + name_of(l);
        throw ProposeError(names + " are usable together in fewer than two frames from " + span_text(options));
    }
    analysis.poses = key_poses(path, options.max_steps);
    // The jitter seen while the landmarks rest: twice the largest spread.
    for (const KeyPose& pose : analysis.poses) {
        if (!pose.dwell) continue;
        for (std::int32_t l : path.landmarks) {
            float sx = 0, sy = 0, sxx = 0, syy = 0;
            const float count = static_cast<float>(pose.last - pose.first + 1);
            for (std::size_t i = pose.first; i <= pose.last; ++i) {
                const GridPoint p = path.frames[i]->grid[l];
                sx += p.x;
                sy += p.y;
                sxx += p.x * p.x;
                syy += p.y * p.y;
            }
            const float spread = std::sqrt(std::max(0.0f, std::max(sxx / count - (sx / count) * (sx / count),
                                                                    syy / count - (sy / count) * (sy / count))));
            analysis.jitter_margin = std::max(analysis.jitter_margin, 2.0f * spread);
        }
    }
    return analysis;
}

}  // namespace tova::inspect::detail
