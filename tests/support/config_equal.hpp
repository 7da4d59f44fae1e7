// Test helpers for configurations: a field-by-field comparison that names the
// first difference and a catcher that reports which kind of exception a call
// raised. The minimal valid input to build variations from is the kit's.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"
#include "testkit/configs.hpp"

namespace tova_test {

// Path of the first field in which the two configurations differ (for
// example "inputs[0].steps[1].constraints[2].cell.width"), or "" when they
// are equal. Floats are compared by bit pattern.
std::string first_difference(const tova::Configuration& a, const tova::Configuration& b);

using tova::test::basic_constraint;
using tova::test::basic_input;

enum class Raised { nothing, runtime_error, json_error, other };

struct Outcome {
    Raised kind = Raised::nothing;
    std::string message;
};

template <class Call>
Outcome outcome_of(Call&& call) {
    try {
        call();
    } catch (const nlohmann::json::exception& error) {
        return {Raised::json_error, error.what()};
    } catch (const std::runtime_error& error) {
        return {Raised::runtime_error, error.what()};
    } catch (const std::exception& error) {
        return {Raised::other, error.what()};
    }
    return {};
}

// Expectation text: "" means success; a text starting with "[json.exception."
// means a nlohmann error whose message starts with it; anything else is the
// exact message of a std::runtime_error.
std::string mismatch(const Outcome& outcome, const std::string& expected);

}  // namespace tova_test
