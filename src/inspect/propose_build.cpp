// Building the proposed input from the movement analysis: a step per key
// pose with a cell per followed landmark, hold times from the dwells, finger
// conditions or a hand gesture from the poses the hands hold steadily, and a
// time limit from the span; and the forbidden zones a counterexample suggests.
#include "inspect/propose_build.hpp"

#include <limits>
#include <utility>

#include "config/landmarks.hpp"
#include "runtime/engine.hpp"
#include "tracking/thresholds.hpp"

namespace tova::inspect::detail {
namespace {

// The longest run of frames [first, last] of a key pose where `same` holds
// between the run's first frame and each later one, and `ok` on every frame.
template <class Ok, class Same>
std::pair<std::size_t, std::size_t> longest_run(const Path& path, const KeyPose& pose, Ok ok, Same same) {
    // best starts as the empty pair {1, 0}, with first greater than second, and run_ms reports it
    // as -1. So a pose with no ok frame yields no run.
    std::pair<std::size_t, std::size_t> best{1, 0};
    std::int64_t best_ms = -1;
    // Runs are found greedily. Each starts at an ok frame and extends while the next frame is ok
    // and the same as the run's first frame, so runs never overlap.
    for (std::size_t i = pose.first; i <= pose.last; ++i) {
        if (!ok(*path.frames[i])) continue;
        std::size_t j = i;
        while (j + 1 <= pose.last && ok(*path.frames[j + 1]) && same(*path.frames[i], *path.frames[j + 1])) ++j;
        const std::int64_t ms = path.elapsed(i, j);
        // Only a strictly longer run replaces the best, so among equal durations the earliest run
        // is kept.
        if (ms > best_ms) {
            best_ms = ms;
            best = {i, j};
        }
        // The loop's ++i then resumes at the frame after the run.
        i = j;
    }
    return best;
}

// Returns -1 for the empty run, so any real run, even one of 0 ms, compares as longer.
std::int64_t run_ms(const Path& path, std::pair<std::size_t, std::size_t> run) {
    return run.first > run.second ? -1 : path.elapsed(run.first, run.second);
}

// Each finger straight or bent as a finger condition sees it; -1 for neither.
int finger_state(const Sample& s, std::size_t side, std::size_t finger) {
    // A hand that cannot be read counts as neither straight nor bent, which breaks any steady
    // finger run.
    if (!s.readable[side]) return -1;
    const float e = s.extension[side][finger];
    // Between finger_bent and finger_extended a finger returns -1, so only clear poses become
    // conditions.
    if (e >= finger_extended) return static_cast<int>(FingerPose::extended);
    if (e <= finger_bent) return static_cast<int>(FingerPose::closed);
    return -1;
}

std::int32_t round_down(std::int64_t ms, const Range& range) {
    // Truncates to a multiple of 10 ms, then clamps into the range. For example, 1237 gives 1230,
    // and anything below range.min becomes range.min.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms / 10 * 10, range.min, range.max));
}

}  // namespace

// Builds a whole input from scratch on each call. propose calls it again with a smaller
// margin_scale or more forbidden zones, and nothing else carries over between calls.
Input build(const Analysis& analysis, const ProposeOptions& options, float margin_scale,
            const std::vector<Constraint>& forbidden) {
    const Path& path = analysis.path;
    // The jitter margin and the user's margin are scaled together. A margin_scale of 0 gives cells
    // around exactly the positions seen.
    const float margin = (analysis.jitter_margin + options.margin) * margin_scale;
    Input input;
    input.id = options.id;
    input.name = options.id;
    // The name is the id with every underscore and hyphen turned into a space.
    std::replace_if(input.name.begin(), input.name.end(), [](char c) { return c == '_' || c == '-'; }, ' ');
    input.action = options.id;
    input.mirror = options.mirror;
    // Half the span again, rounded up to 100 ms. The span is taken in
    // unsigned arithmetic and capped first: packet times may be any int64.
    const std::uint64_t span = options.to_ms > options.from_ms
        ? static_cast<std::uint64_t>(options.to_ms) - static_cast<std::uint64_t>(options.from_ms) : 0;
    const std::int64_t span_ms =
        static_cast<std::int64_t>(std::min<std::uint64_t>(span, static_cast<std::uint64_t>(Input::max_duration_range.max)));
    // For example, a span of 1000 gives 1500 + 99 = 1599, which rounds to 1500. A span of 1050
    // gives 1575 + 99 = 1674, which rounds to 1600.
    const std::int64_t headroom = (span_ms * 3 / 2 + 99) / 100 * 100;
    input.max_duration_ms = std::clamp<std::int64_t>(headroom, Input::max_duration_range.min, Input::max_duration_range.max);
    // Forbidden zones are placed at input level, outside every step.
    input.constraints = forbidden;
    for (std::size_t k = 0; k < analysis.poses.size(); ++k) {
        const KeyPose& pose = analysis.poses[k];
        const bool last = k + 1 == analysis.poses.size();
        Step step;
        step.id = options.id + "_" + std::to_string(k + 1);
        step.mode = path.landmarks.size() == 1 ? StepMode::visited : StepMode::simultaneous;
        // The box covers one landmark over every frame of the key pose. cell_around then pads it
        // by the margin.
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
        // Only dwelling poses get a hold time, half the dwell rounded down to 10 ms and clamped.
        // For example, a 905 ms dwell gives 452, then 450.
        if (pose.dwell) step.hold_ms = round_down(path.duration(pose) / 2, Step::hold_range);
        bool gesture_used = false;
        // Hands are examined only for dwelling poses; otherwise this loop does not run at all.
        for (std::size_t side = 0; side < hands && pose.dwell; ++side) {
            const Hand hand = static_cast<Hand>(side);
            // A gesture fires the input, so only the last step may wait for one.
            std::size_t best_gesture = 0;
            std::pair<std::size_t, std::size_t> best_run{1, 0};
            // g starts at 1 because best_gesture 0 means none was found. Once one hand uses a
            // gesture, gesture_used stops the other hand from adding one.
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
            // A gesture also needs a run of at least min_steady_ms and the wrist usable on every
            // frame of the pose, because the interaction is placed on the wrist's cell.
            if (best_gesture != 0 && run_ms(path, best_run) >= min_steady_ms && wrist_seen) {
                auto held = std::find_if(step.constraints.begin(), step.constraints.end(),
                                         [&](const Constraint& c) { return c.landmark == wrist; });
                // If the wrist is already a followed landmark, its existing constraint becomes the
                // interaction instead of a second one being added.
                if (held == step.constraints.end()) {
                    Constraint c;
                    c.id = step.id + "_" + name_of(wrist);
                    c.landmark = wrist;
                    c.cell = cell_around(box_of(wrist), margin);
                    held = step.constraints.insert(step.constraints.end(), c);
                }
                held->type = ConstraintType::interaction;
                // 70% of the run; a run too long to scale is far beyond the range anyway.
                const std::int64_t run = std::min(run_ms(path, best_run), std::numeric_limits<std::int64_t>::max() / 7);
                held->interaction = Interaction{hand, static_cast<HandGesture>(best_gesture),
                                                round_down(run * 7 / 10, Interaction::hold_range)};
                // The gesture's own hold replaces the step's hold time.
                step.hold_ms = 0;
                gesture_used = true;
                // Skips the finger conditions for a hand that carries a gesture.
                continue;
            }
            // Otherwise, takes the longest run in which every finger of this hand is clearly
            // straight or bent and none changes from the run's first frame.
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
            // A run shorter than min_steady_ms gives no finger conditions for this hand.
            if (run_ms(path, run) < min_steady_ms) continue;
            for (std::size_t f = 0; f < fingers; ++f) {
                FingerConstraint condition;
                condition.hand = hand;
                condition.finger = static_cast<Finger>(f);
                // The poses come from the run's first frame; the same check made every frame in
                // the run agree with it.
                condition.pose = static_cast<FingerPose>(finger_state(*path.frames[run.first], side, f));
                step.fingers.push_back(condition);
            }
        }
        input.steps.push_back(step);
    }
    return input;
}

// For each landmark, gathers the counterexample positions that fall within window_ms before some
// firing and lie farther than far_from_demonstration from every demonstrated position in the span.
// Their box becomes a forbidden-zone candidate.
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
            // A frame counts if it lies in [f - window_ms, f] for some firing f. propose passes
            // the input's max_duration_ms as the window.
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
        // With zero margin, the zone is exactly the box of the far positions.
        c.cell = cell_around(far, 0.0f);
        // The box can still cover a demonstrated position lying between far points, so a candidate
        // is kept only if no span frame falls inside it.
        const bool clear = std::none_of(analysis.span.begin(), analysis.span.end(),
                                        [&](const Sample* d) { return inside_zone(c, d->grid[l].x, d->grid[l].y); });
        if (clear) found.push_back({c, points});
    }
    // Sorts candidates with the most points first. stable_sort keeps landmark-index order among
    // ties, so the result is deterministic.
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.points > b.points; });
    std::vector<Constraint> constraints;
    for (const Candidate& candidate : found) constraints.push_back(candidate.constraint);
    return constraints;
}

// Walks back from the last key pose's first frame while the earlier frame still meets every
// constraint of the last step. Returns the time of the earliest frame in that unbroken stretch.
std::int64_t arrival_ms(const Analysis& analysis, const Input& input) {
    const Path& path = analysis.path;
    const auto in_last_step = [&](const Sample& s) {
        return std::all_of(input.steps.back().constraints.begin(), input.steps.back().constraints.end(),
                           [&](const Constraint& c) {
                               const GridPoint at = s.grid[c.landmark];
                               // Forbidden constraints count as met here, so only the cells the
                               // landmarks must be in decide arrival.
                               return c.type == ConstraintType::forbidden ||
                                      (s.usable[c.landmark] && inside_zone(c, at.x, at.y));
                           });
    };
    // Needs non-empty poses and steps, since back() is taken on both.
    std::size_t first = analysis.poses.back().first;
    while (first > 0 && in_last_step(*path.frames[first - 1])) --first;
    return path.frames[first]->t;
}

}  // namespace tova::inspect::detail
