// Strict access to a parsed configuration document: the parser's nesting
// callback and the helpers through which the reader touches every JSON value.
// Each helper either returns a checked value or raises std::runtime_error with
// a fixed message; nlohmann's own exceptions pass through untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tova {

using Json = nlohmann::json;

// Parser callback: keeps every value whose callback depth is at most
// max_configuration_depth, raises "Configuration nesting exceeds 32 levels"
// otherwise. The depth counts the containers enclosing an event; a
// container's start and end events carry the depth of the place it stands in.
bool nesting_guard(int depth, Json::parse_event_t event, Json& value);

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

// The integer `value` within [min, max]. Non-integers and non-negative
// integers above `max` raise "Expected a bounded integer"; other integers
// outside the range raise "Integer out of range".
std::int64_t bounded_integer(const Json& value, std::int32_t min, std::int32_t max);

// Position of the string `value` among `options` (exact bytes). A non-string
// makes nlohmann raise type_error 302; a string matching no option raises
// "Unknown option: " + the string.
std::uint32_t option_index(const Json& value, std::initializer_list<std::string_view> options);

}  // namespace tova
