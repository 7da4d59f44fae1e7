// The proposed input as built from the movement analysis, the forbidden
// zones that separate it from a counterexample, and when the demonstrated
// movement arrives at its last step. Internal to the inspection library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/configuration.hpp"
#include "inspect/propose.hpp"
#include "inspect/propose_motion.hpp"
#include "inspect/propose_trace.hpp"

namespace tova::inspect::detail {

// The input of options.id: a step per key pose, its cells widened by
// (jitter + options.margin) * margin_scale, and `forbidden` as the input's
// own constraints.
Input build(const Analysis& analysis, const ProposeOptions& options, float margin_scale,
            const std::vector<Constraint>& forbidden);

// A forbidden cell for a landmark that the counterexample moved where the
// demonstration never went, in the window_ms before each of its firings;
// the landmarks with most such points first.
std::vector<Constraint> avoid_candidates(const Analysis& analysis, const Trace& counter, const Firings& fired,
                                         std::int64_t window_ms, const std::string& id);

// When the demonstration arrives, for the last time, in the last step's
// cells on its way to the last key pose: a firing before that comes from
// something else than the demonstrated movement's end.
std::int64_t arrival_ms(const Analysis& analysis, const Input& input);

}  // namespace tova::inspect::detail
