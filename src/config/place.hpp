// Raising a fault, and where in a configuration document it lies. The
// library raises its own messages through raise_fault only (nlohmann's
// errors pass as themselves), which starts the place of the fault in a
// per-thread record: the path grows as the error leaves each value on its
// way out, and the accepted values are noted where the value is refused. The
// C interface uses only the message; the tool and the inspection library
// read the place as well.
//
// The place rides beside the exception rather than in it, and the path is
// added by guards as the fault unwinds, with no handler catching and
// rethrowing it: handlers that did so corrupted the heap under MinGW's
// unwinder.
#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The place of the fault this thread raised last while reading or
// validating a configuration; cleared when a reading starts.
inline Place& fault_place() {
    static thread_local Place place;
    return place;
}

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

// Starts the place of a new fault at `steps` below the value being judged.
inline Place& new_fault(std::initializer_list<PathStep> steps = {}) {
    Place& place = fault_place();
    place = Place{};
    // Room for any path a document can have, so the guards that lengthen it
    // while a fault unwinds never allocate.
    place.path.reserve(1024);
    for (PathStep step : steps) place.path += path_text(step);
    return place;
}

// What a refused value could have been: a range, or the accepted spellings
// [first, last) (views into a table that outlives the fault) with the
// refused one.
struct Accepted {
    std::optional<Range> range;
    const std::string_view* first = nullptr;
    const std::string_view* last = nullptr;
    std::string_view given;

    Accepted() = default;
    Accepted(std::optional<Range> accepted_range) : range(accepted_range) {}
    Accepted(Range accepted_range) : range(accepted_range) {}
    Accepted(const std::string_view* spellings_first, const std::string_view* spellings_last,
             std::string_view refused)
        : first(spellings_first), last(spellings_last), given(refused) {}
};

// The one way the library raises a fault: `message` as a std::runtime_error
// (the guarded exported functions turn it into the calling thread's last
// error), placed at `steps` below the value being judged, with what the
// value could have been. The spellings come as a range of the caller's
// table: a vector passed by value to a never-returning function was freed
// twice by GCC 12's optimised code.
[[noreturn]] inline void raise_fault(std::string_view message, std::initializer_list<PathStep> steps = {},
                                     const Accepted& accepted = {}) {
    Place& place = new_fault(steps);
    place.range = accepted.range;
    if (accepted.first != nullptr) place.options.assign(accepted.first, accepted.last);
    place.given = std::string(accepted.given);
    throw std::runtime_error(std::string(message));
}

// Puts its step in front of the fault's place when a fault unwinds through
// it. No handler is involved: the fault passes untouched, as thrown.
class PathStepGuard {
public:
    explicit PathStepGuard(PathStep step) : step_(step), faults_(std::uncaught_exceptions()) {}
    PathStepGuard(const PathStepGuard&) = delete;
    PathStepGuard& operator=(const PathStepGuard&) = delete;
    ~PathStepGuard() {
        if (std::uncaught_exceptions() > faults_) fault_place().path.insert(0, path_text(step_));
    }

private:
    PathStep step_;
    int faults_;
};

// Runs `judge` and returns its result; any fault it raises leaves unchanged,
// with `step` put in front of its place.
template <class Judge>
decltype(auto) within(PathStep step, Judge&& judge) {
    const PathStepGuard guard(step);
    return judge();
}

}  // namespace tova
