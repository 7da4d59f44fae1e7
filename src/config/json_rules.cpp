// Document-level rules (the parse with its nesting limit) and the strict field
// helpers used by the configuration reader.
#include "config/json_rules.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "config/messages.hpp"
#include "config/place.hpp"

namespace tova {
namespace {

// Builds the document with nlohmann's own builder (the one Json::parse uses;
// a detail of the pinned 3.11 release) and counts the open containers on the
// way. A parser callback could count them too, but makes the library rescan
// the parent container after each value it closes: quadratic in a wide
// document.
class DepthLimitedBuilder {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

    explicit DepthLimitedBuilder(Json& result) : builder(result) {}

    bool null() { return enter() && builder.null(); }
    bool boolean(bool value) { return enter() && builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return enter() && builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return enter() && builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return enter() && builder.number_float(value, text);
    }
    bool string(Json::string_t& value) { return enter() && builder.string(value); }
    bool binary(Json::binary_t& value) { return enter() && builder.binary(value); }
    bool key(Json::string_t& value) { return enter() && builder.key(value); }
    bool start_object(std::size_t size) {
        enter();
        ++open;
        return builder.start_object(size);
    }
    bool start_array(std::size_t size) {
        enter();
        ++open;
        return builder.start_array(size);
    }
    bool end_object() {
        --open;
        return builder.end_object();
    }
    bool end_array() {
        --open;
        return builder.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return builder.parse_error(position, token, error);
    }

private:
    // A key, a value or a container starts inside the `open` containers.
    bool enter() const {
        if (open > max_configuration_depth) raise_fault(messages::nesting_too_deep);
        return true;
    }

    Builder builder;
    int open = 0;
};

// A refused integer field, placed at its key with its range when a Range
// can hold it.
[[noreturn]] void refuse_field(const std::string& key, const char* suffix, std::int64_t min, std::int64_t max) {
    std::optional<Range> range;
    if (min >= INT32_MIN && max <= INT32_MAX) {
        range = Range{static_cast<std::int32_t>(min), static_cast<std::int32_t>(max)};
    }
    raise_fault(key + suffix, {at_key(key.c_str())}, range);
}

}  // namespace

Json parse_document(std::string_view text) {
    // An empty view may carry a null pointer; parse it from a valid empty range.
    const char* begin = text.empty() ? "" : text.data();
    Json document;
    DepthLimitedBuilder builder(document);
    Json::sax_parse(begin, begin + text.size(), &builder, nlohmann::detail::input_format_t::json,
                    /*strict=*/true, /*ignore_comments=*/false);
    return document;
}

std::int64_t require_integer_field(const Json& object, std::string_view key,
                                   std::int64_t min, std::int64_t max) {
    const std::string name(key);
    const Json& value = object.at(name);
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (max < 0 || number > static_cast<std::uint64_t>(max)) {
            refuse_field(name, messages::out_of_range_suffix, min, max);
        }
        const auto signed_number = static_cast<std::int64_t>(number);
        if (signed_number < min) refuse_field(name, messages::out_of_range_suffix, min, max);
        return signed_number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < min || number > max) refuse_field(name, messages::out_of_range_suffix, min, max);
        return number;
    }
    refuse_field(name, messages::not_integer_suffix, min, max);
}

void check_known_fields(const Json& value, std::initializer_list<std::string_view> allowed) {
    if (!value.is_object()) raise_fault(messages::not_object);
    for (const auto& member : value.items()) {
        const std::string& key = member.key();
        bool known = false;
        for (std::string_view candidate : allowed) {
            if (candidate == key) {
                known = true;
                break;
            }
        }
        if (!known) {
            raise_fault(messages::unknown_field_prefix + key, {}, {allowed.begin(), allowed.end(), key});
        }
    }
}

std::size_t bounded_array_size(const Json& value, std::size_t max) {
    if (!value.is_array() || value.size() > max) raise_fault(messages::not_bounded_array);
    return value.size();
}

std::int64_t bounded_integer(const Json& value, Range range) {
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (range.max < 0 || raw > static_cast<std::uint64_t>(range.max)) {
            raise_fault(messages::not_bounded_integer, {}, range);
        }
        number = static_cast<std::int64_t>(raw);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
        // A signed value that is not negative only arises from a value built
        // in memory; it is judged like its unsigned spelling.
        if (number >= 0 && number > range.max) raise_fault(messages::not_bounded_integer, {}, range);
    } else {
        raise_fault(messages::not_bounded_integer, {}, range);
    }
    if (!range.contains(number)) raise_fault(messages::integer_out_of_range, {}, range);
    return number;
}

std::uint32_t option_index(const Json& value, const std::string_view* options, std::size_t count) {
    const auto text = value.get<std::string>();
    for (std::size_t position = 0; position < count; ++position) {
        if (options[position] == text) return static_cast<std::uint32_t>(position);
    }
    raise_fault(messages::unknown_option_prefix + text, {}, {options, options + count, text});
}

}  // namespace tova
