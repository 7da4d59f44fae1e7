// Writers that turn configuration records into the JSON document of the
// configuration format. export_configuration (config.hpp) validates first and
// serialises; these builders assume a validated configuration and index the
// enumeration names without range checks.
#pragma once

#include <vector>

#include "config/configuration.hpp"
#include "config/json_rules.hpp"

namespace tova {

Json write_configuration(const Configuration& configuration);
Json write_constraints(const std::vector<Constraint>& constraints);
Json write_finger_constraints(const std::vector<FingerConstraint>& fingers);
Json write_gesture_binding(const GestureBinding& binding);

}  // namespace tova
