// Proposing an input from a demonstration. Every frame is mapped into the
// grid through a real tracker (the calibrated body frame after its update),
// so the cells proposed here are tested against the very positions the
// engine will see when the recording is replayed.
#include "inspect/propose.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "api/tracker.hpp"
#include "config/config.hpp"
#include "config/landmarks.hpp"
#include "inspect/inspect.hpp"
#include "runtime/engine.hpp"
#include "tracking/body_space.hpp"
#include "tracking/thresholds.hpp"

namespace tova::inspect {
namespace {

// Grid units and milliseconds of the movement analysis.
constexpr float dwell_radius = 0.6f;     // a dwell stays this close to its mean position
constexpr std::int64_t min_dwell_ms = 150;
constexpr std::int64_t end_window_ms = 100;  // a span whose landmarks move in its last 100 ms ends mid-movement
constexpr float turn_tolerance = 1.5f;   // a path bending less than this has no turn
constexpr float attached_spread = 1.0f;  // landmarks whose offset varies less move as one,
constexpr float attached_reach = 2.0f;   // when also this close (both hands raised together stay two)
constexpr float carrier_share = 0.6f;    // chosen landmarks move at least this share of the most moving one
constexpr float min_jitter_margin = 0.5f;   // cells reach at least this far beyond the positions seen
constexpr std::int64_t min_steady_ms = 300;  // a hand pose held this long is proposed
constexpr float far_from_demonstration = 1.5f;  // forbidden zones cover points at least this far from it

constexpr std::size_t hands = Spellings<Hand>::names.size();
constexpr std::size_t fingers = Spellings<Finger>::names.size();
constexpr std::size_t gestures = Spellings<HandGesture>::names.size();

struct Sample {
    std::int64_t t = 0;
    bool usable[landmark_slots] = {};
    GridPoint grid[landmark_slots] = {};
    // Per hand: whether its five readings are usable, each finger's
    // extension, and which gestures match.
    bool readable[hands] = {};
    float extension[hands][fingers] = {};
    bool gesture[hands][gestures] = {};
};

struct Trace {
    std::vector<Sample> frames;  // tracked frames after calibration
    std::int64_t first_ms = -1;
    std::int64_t last_ms = -1;
    std::int64_t calibrated_ms = -1;
    std::size_t packets = 0;
    std::size_t refused = 0;    // packets tova_update refused
    std::string first_refusal;  // the library's message for the first of them
    Firings fired;
};

using TrackerHandle = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;

// The base configuration's controls and tracking with the given input alone:
// its other inputs never change what this one does, its controls may.
std::string document_of(const Configuration& base, const Input* input) {
    Configuration configuration = base;
    configuration.inputs.clear();
    if (input) configuration.inputs.push_back(*input);
    return export_configuration(configuration);
}

Trace trace(const std::string& configuration, const Packets& packets, bool sample) {
    TrackerHandle tracker(tova_create(configuration.c_str()), tova_destroy);
    if (!tracker) throw ProposeError(tova_last_error());
    Trace result;
    for (const tova_frame_packet& packet : packets) {
        if (result.first_ms < 0) result.first_ms = packet.timestamp_ms;
        result.last_ms = std::max(result.last_ms, packet.timestamp_ms);
        ++result.packets;
        const std::int32_t count = tova_update(tracker.get(), &packet);
        for (std::int32_t e = 0; e < count; ++e) result.fired.push_back(packet.timestamp_ms);
        if (count < 0) {
            if (result.refused++ == 0) result.first_refusal = tova_last_error();
            continue;
        }
        const CalibrationStatus status = calibration_status(tracker.get());
        if (!status.calibrated || status.reason != Reason::tracked || !body_frames(tracker.get()).live.valid) continue;
        if (result.calibrated_ms < 0) result.calibrated_ms = packet.timestamp_ms;
        if (!sample) continue;
        const TrackingState& state = tracker_of(tracker.get()).state;
        const BodyFrame body = body_frames(tracker.get()).calibrated;
        Sample s;
        s.t = state.timestamp_ms;
        for (std::int32_t slot = 0; slot < landmark_slots; ++slot) {
            const PoseLandmark landmark = landmark_at(state, static_cast<std::uint32_t>(slot));
            s.usable[slot] = landmark_usable(landmark);
            s.grid[slot] = to_body_space(body, landmark.x * state.aspect, landmark.y);
        }
        for (std::uint32_t side = 0; side < hands; ++side) {
            s.readable[side] = readings_usable(state, side);
            for (std::size_t f = 0; f < fingers; ++f) s.extension[side][f] = state.fingers[side][f].extension;
            for (std::size_t g = 0; g < gestures; ++g) {
                s.gesture[side][g] = gesture_matches(state, side, static_cast<HandGesture>(g));
            }
        }
        result.frames.push_back(s);
    }
    return result;
}

float distance(GridPoint a, GridPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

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

bool inside(const Cell& cell, GridPoint p) {
    return p.x >= static_cast<float>(cell.x) && p.x < static_cast<float>(cell.x + cell.width) &&
           p.y >= static_cast<float>(cell.y) && p.y < static_cast<float>(cell.y + cell.height);
}

std::string name_of(std::int32_t landmark) { return std::string(landmark_name(landmark).name); }

std::string cell_text(const Cell& cell) {
    return "[" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ", " + std::to_string(cell.width) +
           ", " + std::to_string(cell.height) + "]";
}

std::string span_text(const ProposeOptions& options) {
    return std::to_string(options.from_ms) + " to " + std::to_string(options.to_ms) + " ms";
}

// A run of path frames [first, last] where the movement rests (a dwell) or
// changes direction (a turn, first == last).
struct KeyPose {
    std::size_t first = 0;
    std::size_t last = 0;
    bool dwell = false;
    float score = 0.0f;
};

// The demonstration: the frames of the span where every chosen landmark is usable.
struct Path {
    std::vector<const Sample*> frames;
    std::vector<std::int32_t> landmarks;

    float apart(std::size_t a, std::size_t b) const {
        float d = 0.0f;
        for (std::int32_t l : landmarks) d = std::max(d, distance(frames[a]->grid[l], frames[b]->grid[l]));
        return d;
    }
    std::int64_t duration(const KeyPose& pose) const { return frames[pose.last]->t - frames[pose.first]->t; }
};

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
    while (settled > 0 && path.frames[n - 1]->t - path.frames[settled - 1]->t <= end_window_ms) --settled;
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

// The longest run of frames [first, last] of a key pose where `same` holds
// between the run's first frame and each later one, and `ok` on every frame.
template <class Ok, class Same>
std::pair<std::size_t, std::size_t> longest_run(const Path& path, const KeyPose& pose, Ok ok, Same same) {
    std::pair<std::size_t, std::size_t> best{1, 0};
    std::int64_t best_ms = -1;
    for (std::size_t i = pose.first; i <= pose.last; ++i) {
        if (!ok(*path.frames[i])) continue;
        std::size_t j = i;
        while (j + 1 <= pose.last && ok(*path.frames[j + 1]) && same(*path.frames[i], *path.frames[j + 1])) ++j;
        const std::int64_t ms = path.frames[j]->t - path.frames[i]->t;
        if (ms > best_ms) {
            best_ms = ms;
            best = {i, j};
        }
        i = j;
    }
    return best;
}

std::int64_t run_ms(const Path& path, std::pair<std::size_t, std::size_t> run) {
    return run.first > run.second ? -1 : path.frames[run.second]->t - path.frames[run.first]->t;
}

// Each finger straight or bent as a finger condition sees it; -1 for neither.
int finger_state(const Sample& s, std::size_t side, std::size_t finger) {
    if (!s.readable[side]) return -1;
    const float e = s.extension[side][finger];
    if (e >= finger_extended) return static_cast<int>(FingerPose::extended);
    if (e <= finger_bent) return static_cast<int>(FingerPose::closed);
    return -1;
}

std::int32_t round_down(std::int64_t ms, const Range& range) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms / 10 * 10, range.min, range.max));
}

struct Analysis {
    Path path;
    std::vector<KeyPose> poses;
    float jitter_margin = min_jitter_margin;
    std::vector<const Sample*> span;  // every tracked frame of the span
};

Input build(const Analysis& analysis, const ProposeOptions& options, float margin_scale,
            const std::vector<Constraint>& forbidden) {
    const Path& path = analysis.path;
    const float margin = (analysis.jitter_margin + options.margin) * margin_scale;
    Input input;
    input.id = options.id;
    input.name = options.id;
    std::replace_if(input.name.begin(), input.name.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
    input.action = options.id;
    input.mirror = options.mirror;
    // Half the span again, rounded up to 100 ms. The span is taken in
    // unsigned arithmetic and capped first: packet times may be any int64.
    const std::uint64_t span = options.to_ms > options.from_ms
        ? static_cast<std::uint64_t>(options.to_ms) - static_cast<std::uint64_t>(options.from_ms) : 0;
    const std::int64_t span_ms =
        static_cast<std::int64_t>(std::min<std::uint64_t>(span, static_cast<std::uint64_t>(Input::max_duration_range.max)));
    const std::int64_t headroom = (span_ms * 3 / 2 + 99) / 100 * 100;
    input.max_duration_ms = std::clamp<std::int64_t>(headroom, Input::max_duration_range.min, Input::max_duration_range.max);
    input.constraints = forbidden;
    for (std::size_t k = 0; k < analysis.poses.size(); ++k) {
        const KeyPose& pose = analysis.poses[k];
        const bool last = k + 1 == analysis.poses.size();
        Step step;
        step.id = options.id + "_" + std::to_string(k + 1);
        step.mode = path.landmarks.size() == 1 ? StepMode::visited : StepMode::simultaneous;
        const auto box_of = [&](std::int32_t l) {
            Box box;
            for (std::size_t i = pose.first; i <= pose.last; ++i) box.add(path.frames[i]->grid[l]);
            return box;
        };
        for (std::int32_t l : path.landmarks) {
            Constraint c;
            c.id = step.id + "_" + name_of(l);
            c.landmark = l;
            c.cell = cell_around(box_of(l), margin);
            step.constraints.push_back(c);
        }
        if (pose.dwell) step.hold_ms = round_down(path.duration(pose) / 2, Step::hold_range);
        bool gesture_used = false;
        for (std::size_t side = 0; side < hands && pose.dwell; ++side) {
            const Hand hand = static_cast<Hand>(side);
            // A gesture fires the input, so only the last step may wait for one.
            std::size_t best_gesture = 0;
            std::pair<std::size_t, std::size_t> best_run{1, 0};
            for (std::size_t g = 1; g < gestures && last && !gesture_used; ++g) {
                const auto run = longest_run(
                    path, pose, [&](const Sample& s) { return s.gesture[side][g]; },
                    [](const Sample&, const Sample&) { return true; });
                if (run_ms(path, run) > run_ms(path, best_run)) {
                    best_gesture = g;
                    best_run = run;
                }
            }
            const std::int32_t wrist = landmark_index(std::string(spelling(hand)) + "_wrist");
            const bool wrist_seen = std::all_of(path.frames.begin() + static_cast<std::ptrdiff_t>(pose.first),
                                                path.frames.begin() + static_cast<std::ptrdiff_t>(pose.last) + 1,
                                                [&](const Sample* s) { return s->usable[wrist]; });
            if (best_gesture != 0 && run_ms(path, best_run) >= min_steady_ms && wrist_seen) {
                auto held = std::find_if(step.constraints.begin(), step.constraints.end(),
                                         [&](const Constraint& c) { return c.landmark == wrist; });
                if (held == step.constraints.end()) {
                    Constraint c;
                    c.id = step.id + "_" + name_of(wrist);
                    c.landmark = wrist;
                    c.cell = cell_around(box_of(wrist), margin);
                    held = step.constraints.insert(step.constraints.end(), c);
                }
                held->type = ConstraintType::interaction;
                held->interaction = Interaction{hand, static_cast<HandGesture>(best_gesture),
                                                round_down(run_ms(path, best_run) * 7 / 10, Interaction::hold_range)};
                step.hold_ms = 0;
                gesture_used = true;
                continue;
            }
            const auto run = longest_run(
                path, pose,
                [&](const Sample& s) {
                    for (std::size_t f = 0; f < fingers; ++f) {
                        if (finger_state(s, side, f) < 0) return false;
                    }
                    return true;
                },
                [&](const Sample& a, const Sample& b) {
                    for (std::size_t f = 0; f < fingers; ++f) {
                        if (finger_state(a, side, f) != finger_state(b, side, f)) return false;
                    }
                    return true;
                });
            if (run_ms(path, run) < min_steady_ms) continue;
            for (std::size_t f = 0; f < fingers; ++f) {
                FingerConstraint condition;
                condition.hand = hand;
                condition.finger = static_cast<Finger>(f);
                condition.pose = static_cast<FingerPose>(finger_state(*path.frames[run.first], side, f));
                step.fingers.push_back(condition);
            }
        }
        input.steps.push_back(step);
    }
    return input;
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

// A forbidden cell for a landmark that the counterexample moved where the
// demonstration never went, in the time before each of its firings.
std::vector<Constraint> avoid_candidates(const Analysis& analysis, const Trace& counter, const Firings& fired,
                                         std::int64_t window_ms, const std::string& id) {
    struct Candidate {
        Constraint constraint;
        std::size_t points;
    };
    std::vector<Candidate> found;
    for (std::int32_t l = 0; l < landmark_slots; ++l) {
        // A forbidden landmark that cannot be seen ends the attempt.
        if (!std::all_of(analysis.span.begin(), analysis.span.end(), [&](const Sample* s) { return s->usable[l]; })) {
            continue;
        }
        Box far;
        std::size_t points = 0;
        for (const Sample& s : counter.frames) {
            const bool before_firing = std::any_of(fired.begin(), fired.end(), [&](std::int64_t f) {
                return s.t <= f && s.t >= f - window_ms;
            });
            if (!before_firing || !s.usable[l]) continue;
            const bool away = std::all_of(analysis.span.begin(), analysis.span.end(), [&](const Sample* d) {
                return distance(d->grid[l], s.grid[l]) > far_from_demonstration;
            });
            if (away) {
                far.add(s.grid[l]);
                ++points;
            }
        }
        if (points == 0) continue;
        Constraint c;
        c.id = id + "_avoid_" + name_of(l);
        c.landmark = l;
        c.type = ConstraintType::forbidden;
        c.cell = cell_around(far, 0.0f);
        const bool clear = std::none_of(analysis.span.begin(), analysis.span.end(),
                                        [&](const Sample* d) { return inside(c.cell, d->grid[l]); });
        if (clear) found.push_back({c, points});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.points > b.points; });
    std::vector<Constraint> constraints;
    for (const Candidate& candidate : found) constraints.push_back(candidate.constraint);
    return constraints;
}

// When the demonstration arrives, for the last time, in the last step's
// cells on its way to the last key pose: a firing before that comes from
// something else than the demonstrated movement's end.
std::int64_t arrival_ms(const Analysis& analysis, const Input& input) {
    const Path& path = analysis.path;
    const auto in_last_step = [&](const Sample& s) {
        return std::all_of(input.steps.back().constraints.begin(), input.steps.back().constraints.end(),
                           [&](const Constraint& c) {
                               return c.type == ConstraintType::forbidden || (s.usable[c.landmark] && inside(c.cell, s.grid[c.landmark]));
                           });
    };
    std::size_t first = analysis.poses.back().first;
    while (first > 0 && in_last_step(*path.frames[first - 1])) --first;
    return path.frames[first]->t;
}

struct Verdict {
    Firings source;
    std::vector<Firings> counterexamples;
    bool in_span = false;
    std::int64_t first_in_span = -1;
    std::size_t counter_firings = 0;
};

Verdict prove(const Configuration& base, const Input& input, const Packets& source,
              const std::vector<Packets>& counterexamples, const ProposeOptions& options) {
    const std::string document = document_of(base, &input);
    Verdict verdict;
    verdict.source = firings(document, source);
    const auto first = std::find_if(verdict.source.begin(), verdict.source.end(),
                                    [&](std::int64_t t) { return t >= options.from_ms && t <= options.to_ms; });
    verdict.in_span = first != verdict.source.end();
    if (verdict.in_span) verdict.first_in_span = *first;
    for (const Packets& counter : counterexamples) {
        verdict.counterexamples.push_back(firings(document, counter));
        verdict.counter_firings += verdict.counterexamples.back().size();
    }
    return verdict;
}

}  // namespace

Firings firings(const std::string& configuration, const Packets& recording) {
    return trace(configuration, recording, false).fired;
}

std::size_t max_proposed_id_bytes() {
    std::size_t longest_name = 0;
    for (const LandmarkName& row : landmark_names) longest_name = std::max(longest_name, row.name.size());
    // "<id>_<step>_<landmark>" with up to max_steps steps, and "<id>_avoid_<landmark>".
    const std::size_t step_suffix = 1 + std::to_string(max_steps).size() + 1 + longest_name;
    const std::size_t avoid_suffix = std::string_view("_avoid_").size() + longest_name;
    return max_id_bytes - std::max(step_suffix, avoid_suffix);
}

Proposal propose(const Packets& source, const std::vector<Packets>& counterexamples, const ProposeOptions& options,
                 const Configuration& base) {
    if (options.from_ms >= options.to_ms) throw ProposeError("the span from " + span_text(options) + " is empty");
    const std::string plain = document_of(base, nullptr);
    const Trace demonstration = trace(plain, source, true);
    if (demonstration.first_ms < 0) throw ProposeError("the recording holds no frame packets");
    if (options.to_ms < demonstration.first_ms || options.from_ms > demonstration.last_ms) {
        throw ProposeError("the span from " + span_text(options) + " is outside the recording (" +
                           std::to_string(demonstration.first_ms) + " to " + std::to_string(demonstration.last_ms) +
                           " ms)");
    }
    if (demonstration.calibrated_ms < 0) throw ProposeError("the recording never completes calibration");
    if (options.from_ms < demonstration.calibrated_ms) {
        throw ProposeError("the span starts at " + std::to_string(options.from_ms) +
                           " ms, before calibration completes at " + std::to_string(demonstration.calibrated_ms) +
                           " ms");
    }
    const Analysis analysis = analyse(demonstration, options);
    // A counterexample in which no input could fire proves nothing about this one.
    std::vector<Trace> counter_traces;
    for (std::size_t c = 0; c < counterexamples.size(); ++c) {
        counter_traces.push_back(trace(plain, counterexamples[c], true));
        const Trace& counter = counter_traces.back();
        const auto index = static_cast<std::ptrdiff_t>(c);
        const std::string useless = "; a counterexample must be tracked for no input to fire in it to mean anything";
        if (counter.packets == 0) throw ProposeError("the recording holds no frame packets" + useless, index);
        if (counter.refused == counter.packets) {
            throw ProposeError("the library refused every one of its " + std::to_string(counter.packets) +
                                   " frame packets (the first: " + counter.first_refusal + ")" + useless,
                               index);
        }
        if (counter.calibrated_ms < 0) throw ProposeError("the recording never completes calibration" + useless, index);
    }

    float scale = 1.0f;
    std::vector<Constraint> forbidden;
    Proposal proposal;
    proposal.input = build(analysis, options, scale, forbidden);
    Verdict verdict = prove(base, proposal.input, source, counterexamples, options);
    // Tighten while a counterexample fires: first forbid where it went and
    // the demonstration did not, then narrow the cells to the jitter alone.
    while (verdict.in_span && verdict.counter_firings > 0) {
        bool improved = false;
        for (std::size_t c = 0; c < counterexamples.size() && !improved; ++c) {
            if (verdict.counterexamples[c].empty()) continue;
            for (const Constraint& zone : avoid_candidates(analysis, counter_traces[c], verdict.counterexamples[c],
                                                           proposal.input.max_duration_ms, options.id)) {
                if (std::any_of(forbidden.begin(), forbidden.end(),
                                [&](const Constraint& f) { return f.id == zone.id; })) {
                    continue;
                }
                std::vector<Constraint> tighter = forbidden;
                tighter.push_back(zone);
                const Input input = build(analysis, options, scale, tighter);
                const Verdict next = prove(base, input, source, counterexamples, options);
                if (!next.in_span || next.counter_firings >= verdict.counter_firings) continue;
                proposal.tightened.push_back("forbade " + name_of(zone.landmark) + " in " + cell_text(zone.cell) +
                                             ", where counterexample " + std::to_string(c + 1) +
                                             " went and the demonstration did not");
                forbidden = tighter;
                proposal.input = input;
                verdict = next;
                improved = true;
                break;
            }
        }
        if (improved) continue;
        if (scale == 0.0f) break;
        scale = scale > 0.5f ? 0.5f : 0.0f;
        const Input input = build(analysis, options, scale, forbidden);
        const Verdict next = prove(base, input, source, counterexamples, options);
        if (!next.in_span) break;
        proposal.tightened.push_back(scale > 0.0f ? "narrowed the cells to half their margin"
                                                  : "narrowed the cells to the positions seen");
        proposal.input = input;
        verdict = next;
    }
    proposal.source = verdict.source;
    proposal.counterexamples = verdict.counterexamples;
    proposal.fires_in_span = verdict.in_span;
    proposal.first_in_span_ms = verdict.first_in_span;
    proposal.movement_end_ms = arrival_ms(analysis, proposal.input);
    proposal.separated = verdict.counter_firings == 0;
    return proposal;
}

}  // namespace tova::inspect
