// Strict access to a configuration document: the parse with its nesting
// limit, and the helpers through which the reader touches every JSON value.
// Each helper either returns a checked value or raises std::runtime_error with
// a fixed message, recording the accepted range or spellings as the fault's
// place (config/place.hpp); nlohmann's own exceptions pass through untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"

namespace tova {

using Json = nlohmann::json;

// Parses a whole document (strict: nothing but white space may follow the
// value, no comments) in time linear in its size. Raises
// "Configuration nesting exceeds 32 levels" at the first key, value or
// container start met while more than max_configuration_depth containers are
// open, before any error later in the text; nlohmann's own parse errors pass
// through untouched.
Json parse_document(std::string_view text);

// Reads the integer stored under `key` of `object` (nlohmann raises
// type_error 304 for a non-object and out_of_range 403 for a missing key).
// Raises key + " must be an integer" for any non-integer and
// key + " is out of range" for an integer outside [min, max].
std::int64_t require_integer_field(const Json& object, std::string_view key,
                                   std::int64_t min, std::int64_t max);

// Raises "Expected a JSON object" unless `value` is an object, and
// "Unknown configuration field: " + key for the smallest key (in the
// object's sorted order) that is not one of `allowed`.
void check_known_fields(const Json& value, std::initializer_list<std::string_view> allowed);

// Element count of an array of at most `max` elements; anything else raises
// "Expected a bounded array".
std::size_t bounded_array_size(const Json& value, std::size_t max);

// The integer `value` within `range`. Non-integers and non-negative integers
// above range.max raise "Expected a bounded integer"; other integers outside
// the range raise "Integer out of range".
std::int64_t bounded_integer(const Json& value, Range range);

// Position of the string `value` among `options` (exact bytes). A non-string
// makes nlohmann raise type_error 302; a string matching no option raises
// "Unknown option: " + the string.
std::uint32_t option_index(const Json& value, const std::string_view* options, std::size_t count);

// The value of `E` spelled by the string `value`, raising as option_index.
template <class E>
E option(const Json& value) {
    const auto& names = Spellings<E>::names;
    return static_cast<E>(option_index(value, names.data(), names.size()));
}

}  // namespace tova
