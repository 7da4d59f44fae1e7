// Entry points of the configuration subsystem: reading a document into a
// validated Configuration, validating records built by any route, and
// writing a Configuration back as canonical JSON.
#pragma once

#include <string>
#include <string_view>

#include "config/configuration.hpp"

namespace tova {

// Reads and validates a configuration document. `text` need not be
// NUL-terminated. Raises the first error with its message.
Configuration parse_configuration(std::string_view text);

// Raises a std::runtime_error carrying the message of the first failed rule.
void validate_configuration(const Configuration& configuration);

// Validates, then writes the canonical JSON text (sorted keys, four-space
// indentation, final line feed). Raises on validation failure or when the
// text exceeds 1 MiB.
std::string export_configuration(const Configuration& configuration);

}  // namespace tova
