// Validation of configuration records: the rules for constraint lists and
// finger-condition lists, used by validate_configuration (config.hpp) for
// every scope of every input.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "config/configuration.hpp"

namespace tova {

// Checks one constraint list (an input's or a step's) and the finger
// conditions attached to its constraints. Every id checked is inserted into
// `constraint_ids`, which the caller shares across all scopes of one input.
void validate_constraints(const std::vector<Constraint>& constraints,
                          std::unordered_set<std::string>& constraint_ids);

// Checks one finger-condition list (an input's, a step's or a constraint's).
void validate_finger_constraints(const std::vector<FingerConstraint>& fingers);

}  // namespace tova
