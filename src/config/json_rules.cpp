// Document-level rules (nesting) and the strict field helpers used by the
// configuration reader.
#include "config/json_rules.hpp"

#include <stdexcept>
#include <string>

#include "config/configuration.hpp"

namespace tova {
namespace {

constexpr const char* nesting_message = "Configuration nesting exceeds 32 levels";
constexpr const char* not_integer_suffix = " must be an integer";
constexpr const char* out_of_range_suffix = " is out of range";
constexpr const char* not_object_message = "Expected a JSON object";
constexpr const char* unknown_field_prefix = "Unknown configuration field: ";
constexpr const char* not_array_message = "Expected a bounded array";
constexpr const char* not_integer_message = "Expected a bounded integer";
constexpr const char* integer_range_message = "Integer out of range";
constexpr const char* unknown_option_prefix = "Unknown option: ";

[[noreturn]] void fail(std::string message) { throw std::runtime_error(message); }

}  // namespace

bool nesting_guard(int depth, Json::parse_event_t /*event*/, Json& /*value*/) {
    if (depth > max_configuration_depth) fail(nesting_message);
    return true;
}

std::int64_t require_integer_field(const Json& object, std::string_view key,
                                   std::int64_t min, std::int64_t max) {
    const std::string name(key);
    const Json& value = object.at(name);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (max < 0 || number > static_cast<std::uint64_t>(max)) fail(name + out_of_range_suffix);
        const auto signed_number = static_cast<std::int64_t>(number);
        if (signed_number < min) fail(name + out_of_range_suffix);
        return signed_number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < min || number > max) fail(name + out_of_range_suffix);
        return number;
    }
    fail(name + not_integer_suffix);
}

void check_known_fields(const Json& value, std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) fail(not_object_message);
    for (const auto& member : value.items()) {
        const std::string& key = member.key();
        bool known = false;
        for (std::string_view candidate : allowed) {
            if (candidate == key) {
                known = true;
                break;
            }
        }
        if (!known) fail(unknown_field_prefix + key);
    }
}

std::size_t bounded_array_size(const Json& value, std::size_t max) {
    if (!value.is_array() || value.size() > max) fail(not_array_message);
    return value.size();
}

std::int64_t bounded_integer(const Json& value, std::int32_t min, std::int32_t max) {
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (max < 0 || raw > static_cast<std::uint64_t>(max)) fail(not_integer_message);
        number = static_cast<std::int64_t>(raw);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
        // A signed value that is not negative only arises from a value built
        // in memory; it is judged like its unsigned spelling.
        if (number >= 0 && number > max) fail(not_integer_message);
    } else {
        fail(not_integer_message);
    }
    if (number < min || number > max) fail(integer_range_message);
    return number;
}

std::uint32_t option_index(const Json& value, std::initializer_list<std::string_view> options) {
    const auto text = value.get<std::string>();
    std::uint32_t position = 0;
    for (std::string_view option : options) {
        if (option == text) return position;
        ++position;
    }
    fail(unknown_option_prefix + text);
}

}  // namespace tova
