// Where in a configuration document a fault lies. The reader and validation
// raise their faults carrying a Place: PlacedError, a std::runtime_error, for
// the library's own messages, and nlohmann's errors as themselves with a
// Place beside; what() stays byte for byte the library's message. The place
// grows as the error leaves each value on its way out. The C interface uses
// only the message; the tool and the inspection library the place and the
// accepted values as well.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"

namespace tova {

struct Place {
    // Keys and indices from the document's root, as ".inputs[0].steps[1]";
    // empty: the whole document.
    std::string path;
    // What the refused value could have been: a range, or the accepted
    // spellings (views into the library's static tables) with the refused one.
    std::optional<Range> range;
    std::vector<std::string_view> options;
    std::string given;
};

struct PlacedError : std::runtime_error, Place {
    explicit PlacedError(const std::string& message) : std::runtime_error(message) {}
};

// One of nlohmann's errors (a missing key, a wrong type), still of its own
// type and message, with its place.
template <class JsonError>
struct PlacedJsonError : JsonError, Place {
    explicit PlacedJsonError(const JsonError& error) : JsonError(error) {}
};

// One step of a path: a key of an object, or (key null) an index of an array.
struct PathStep {
    const char* key;
    std::size_t index;
};

inline PathStep at_key(const char* key) { return {key, 0}; }
inline PathStep at_index(std::size_t index) { return {nullptr, index}; }

inline std::string path_text(PathStep step) {
    return step.key != nullptr ? "." + std::string(step.key) : "[" + std::to_string(step.index) + "]";
}

// Raises `message` placed at `steps` below the value being judged.
[[noreturn]] inline void fail_at(const std::string& message, std::initializer_list<PathStep> steps,
                                 std::optional<Range> range = std::nullopt) {
    PlacedError error(message);
    for (PathStep step : steps) error.path += path_text(step);
    error.range = range;
    throw error;
}

template <class Error>
[[noreturn]] void throw_placed(const Error& error, PathStep step) {
    Error placed(error);
    placed.path = path_text(step);
    throw placed;
}

// Runs `judge` and returns its result; a configuration fault it raises
// leaves with `step` put in front of its place: an error with a place as
// itself, nlohmann's type and range errors as themselves with a place, any
// other std::runtime_error as a PlacedError with the same message. Other
// failures (out of memory) pass through untouched.
template <class Judge>
decltype(auto) within(PathStep step, Judge&& judge) {
    using nlohmann::json;
    try {
        return judge();
    } catch (Place& place) {
        place.path.insert(0, path_text(step));
        throw;
    } catch (const json::type_error& error) {
        throw_placed(PlacedJsonError<json::type_error>(error), step);
    } catch (const json::out_of_range& error) {
        throw_placed(PlacedJsonError<json::out_of_range>(error), step);
    } catch (const std::runtime_error& error) {
        throw_placed(PlacedError(error.what()), step);
    }
}

}  // namespace tova
