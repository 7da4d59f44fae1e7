// Keyframe tracks of synthetic motion: a grid point moving linearly between
// keys, holding still before the first key and after the last.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "tracking/body_space.hpp"

namespace tova::synth {

// Time is whole milliseconds (scenes) or seconds as a double (benchmark
// motion); keys are in increasing time.
template <class Time>
struct Keyframe {
    Time t{};
    GridPoint position;
};

// Share of the way from `from` to `to` at `t`. Whole times divide as floats;
// seconds divide exactly and round once.
template <class Time>
float fraction(Time t, Time from, Time to) {
    if constexpr (std::is_integral_v<Time>) {
        return static_cast<float>(t - from) / static_cast<float>(to - from);
    } else {
        return static_cast<float>((t - from) / (to - from));
    }
}

// The position at `t` along the keys [first, last), which are not empty.
template <class Time>
GridPoint track_at(const Keyframe<Time>* first, const Keyframe<Time>* last, Time t) {
    if (t <= first->t) return first->position;
    if (t >= (last - 1)->t) return (last - 1)->position;
    const Keyframe<Time>* next =
        std::upper_bound(first, last, t, [](Time time, const Keyframe<Time>& key) { return time < key.t; });
    const Keyframe<Time>* previous = next - 1;
    const float f = fraction(t, previous->t, next->t);
    return {previous->position.x + (next->position.x - previous->position.x) * f,
            previous->position.y + (next->position.y - previous->position.y) * f};
}

}  // namespace tova::synth
