// Readers that turn a parsed configuration document into records. Each one
// starts from default records, checks keys and values strictly and raises the
// first error; parse_configuration (config.hpp) is the entry point that also
// applies the document rules and validation.
#pragma once

#include <vector>

#include "config/configuration.hpp"
#include "config/json_rules.hpp"

namespace tova {

// Fills `configuration` from `document`, which is already known to be an
// object with an accepted "schema_version".
void read_configuration(const Json& document, Configuration& configuration);

GestureBinding read_gesture_binding(const Json& value);
std::vector<Constraint> read_constraints(const Json& value);
std::vector<FingerConstraint> read_finger_constraints(const Json& value);
std::vector<KeyboardAction> read_keyboard_actions(const Json& value);
Step read_step(const Json& value);
std::vector<Recording> read_recordings(const Json& value);

// A JSON number as the nearest 32-bit float. Doubles beyond the float range
// round to the largest float or to infinity as IEEE rounding would, without
// relying on an out-of-range conversion.
float nearest_float(const Json& number);

}  // namespace tova
