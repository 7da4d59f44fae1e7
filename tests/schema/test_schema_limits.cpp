// The JSON Schema's numbers against the library's own: every bound and
// default the schema states is one of the rows below, and each row's value
// is taken from the constant the library enforces.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"

namespace tova {
namespace {

using Json = nlohmann::json;

// The path comes from the build as TOVA_SCHEMA; an unreadable file leaves the text empty, and
// Json::parse then throws, which fails the test.
Json read_schema() {
    std::ifstream file(TOVA_SCHEMA);
    std::stringstream text;
    text << file.rdbuf();
    return Json::parse(text.str());
}

// The keywords whose numbers must come from the library.
const std::set<std::string> numeric_keywords = {"minimum", "maximum", "exclusiveMaximum", "minItems", "maxItems",
                                                "minLength", "maxLength", "const", "default"};

// `key` as one step of a JSON pointer.
std::string pointer_step(const std::string& key) {
    // Escapes a key as JSON Pointer requires, one character at a time, so "a/b~c" becomes
    // "a~1b~0c" and cannot be read as two steps.
    std::string step;
    for (const char c : key) step += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return step;
}

// Every numeric bound and default of the schema, by JSON pointer.
void collect(const Json& node, const std::string& pointer, std::map<std::string, Json>& found) {
    // Walks objects and arrays depth first, building each child's pointer from its parent's, so
    // every value is reached whatever its nesting.
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            const std::string child = pointer + "/" + pointer_step(key);
            // A key is recorded only when it is one of the keywords and its value is a number, so
            // a "default" holding an object or a string is skipped but still walked into.
            if (numeric_keywords.count(key) != 0 && value.is_number()) found[child] = value;
            collect(value, child, found);
        }
    } else if (node.is_array()) {
        // Array elements take their index as the step, giving pointers such as
        // "/$defs/cell/anyOf/1/minItems".
        for (std::size_t index = 0; index < node.size(); ++index) {
            collect(node[index], pointer + "/" + std::to_string(index), found);
        }
    }
}

// Maps every expected pointer to the value the library uses; the test needs this set to equal the
// set the schema yields, in both directions.
std::map<std::string, std::int64_t> library_numbers() {
    const std::string controls = "/properties/controls/properties";
    const std::string input = "/$defs/input/properties";
    const std::string finger = "/$defs/finger/properties";
    const std::string step = "/$defs/step/properties";
    const std::string cell = "/$defs/cell";
    const std::string points = "/$defs/recording/properties/points";
    const std::string keys = "/$defs/keyboard_action/properties/keys";
    // Default-constructed records supply the expected defaults: each "/default" row is that
    // member's initial value.
    const Controls controls_record;
    const Input input_record;
    const FingerConstraint finger_record;
    const Step step_record;
    const Interaction interaction_record;
    const Constraint constraint_record;
    // Turns size_t limits into int64 so every row has the map's value type.
    const auto count = [](std::size_t limit) { return static_cast<std::int64_t>(limit); };
    // Rows with literal values (1, 2, 4, 0) state structural rules rather than library constants;
    // the inline comments name the rule each one encodes.
    return {
        {"/properties/schema_version/const", schema_version},
        {controls + "/validation_ms/minimum", Controls::validation_range.min},
        {controls + "/validation_ms/maximum", Controls::validation_range.max},
        {controls + "/validation_ms/default", controls_record.validation_ms},
        {controls + "/post_gesture_delay_ms/const", Controls::post_gesture_delay_range.min},
        {controls + "/post_gesture_delay_ms/default", controls_record.post_gesture_delay_ms},
        {"/properties/inputs/maxItems", count(max_inputs)},
        // An id is never empty.
        {"/$defs/id/minLength", 1},
        {"/$defs/id/maxLength", count(max_id_bytes)},
        {input + "/name/maxLength", count(max_id_bytes)},
        {input + "/action/maxLength", count(max_id_bytes)},
        // A shortcut has keys.
        {keys + "/minItems", 1},
        {keys + "/maxItems", count(max_shortcut_keys)},
        {keys + "/items/minimum", KeyboardAction::key_range.min},
        {keys + "/items/maximum", KeyboardAction::key_range.max},
        {input + "/keyboard/maxItems", count(max_keyboard_actions)},
        {finger + "/stable_ms/minimum", FingerConstraint::stable_range.min},
        {finger + "/stable_ms/maximum", FingerConstraint::stable_range.max},
        {finger + "/stable_ms/default", finger_record.stable_ms},
        {finger + "/grace_ms/minimum", FingerConstraint::grace_range.min},
        {finger + "/grace_ms/maximum", FingerConstraint::grace_range.max},
        {finger + "/grace_ms/default", finger_record.grace_ms},
        {"/$defs/fingers/maxItems", count(max_fingers)},
        // A cell is [x, y] or [x, y, width, height].
        {cell + "/anyOf/0/minItems", 2},
        {cell + "/anyOf/0/maxItems", 2},
        {cell + "/anyOf/1/minItems", 4},
        {cell + "/anyOf/1/maxItems", 4},
        {cell + "/prefixItems/0/minimum", Cell::origin_range.min},
        {cell + "/prefixItems/0/maximum", Cell::origin_range.max},
        {cell + "/prefixItems/1/minimum", Cell::origin_range.min},
        {cell + "/prefixItems/1/maximum", Cell::origin_range.max},
        {cell + "/prefixItems/2/minimum", Cell::size_range.min},
        {cell + "/prefixItems/2/maximum", Cell::size_range.max},
        {cell + "/prefixItems/3/minimum", Cell::size_range.min},
        {cell + "/prefixItems/3/maximum", Cell::size_range.max},
        {"/$defs/interaction/properties/hold_ms/minimum", Interaction::hold_range.min},
        {"/$defs/interaction/properties/hold_ms/maximum", Interaction::hold_range.max},
        {"/$defs/interaction/properties/hold_ms/default", interaction_record.hold_ms},
        {"/$defs/constraint/properties/order/minimum", Constraint::order_range.min},
        {"/$defs/constraint/properties/order/maximum", Constraint::order_range.max},
        {"/$defs/constraint/properties/order/default", constraint_record.order},
        // A low-priority constraint names its target; an order group is not 0
        // (none), and input-level constraints and unordered steps have none.
        {"/$defs/constraint/allOf/2/then/properties/tolerance_for/minLength", 1},
        {"/$defs/constraint/allOf/3/if/properties/order/minimum", 1},
        {"/$defs/input_constraint/properties/order/const", 0},
        {"/$defs/step/then/properties/constraints/items/properties/order/const", 0},
        {step + "/hold_ms/minimum", Step::hold_range.min},
        {step + "/hold_ms/maximum", Step::hold_range.max},
        {step + "/hold_ms/default", step_record.hold_ms},
        {step + "/constraints/minItems", 1},
        {step + "/constraints/maxItems", count(max_constraints)},
        {points + "/maxItems", count(max_points)},
        // A point is [x, y], inside the grid.
        {points + "/items/minItems", 2},
        {points + "/items/maxItems", 2},
        {points + "/items/items/minimum", grid_first},
        {points + "/items/items/exclusiveMaximum", grid_end},
        {input + "/max_duration_ms/minimum", Input::max_duration_range.min},
        {input + "/max_duration_ms/maximum", Input::max_duration_range.max},
        {input + "/max_duration_ms/default", input_record.max_duration_ms},
        {input + "/cooldown_ms/minimum", Input::cooldown_range.min},
        {input + "/cooldown_ms/maximum", Input::cooldown_range.max},
        {input + "/cooldown_ms/default", input_record.cooldown_ms},
        {input + "/constraints/maxItems", count(max_constraints)},
        {input + "/steps/minItems", 1},
        {input + "/steps/maxItems", count(max_steps)},
        {input + "/recordings/maxItems", count(max_recordings)},
        {input + "/repeat_interval_ms/minimum", Input::repeat_interval_range.min},
        {input + "/repeat_interval_ms/maximum", Input::repeat_interval_range.max},
        {input + "/repeat_interval_ms/default", input_record.repeat_interval_ms},
    };
}

// A schema number with no row fails, a row whose pointer the schema lacks fails, and a matching
// pointer must carry the same value.
TEST(SchemaLimits, EveryNumberOfTheSchemaIsTheLibrarys) {
    std::map<std::string, Json> found;
    // The root pointer is empty, so found pointers begin with "/", e.g.
    // "/properties/schema_version/const".
    collect(read_schema(), "", found);
    const std::map<std::string, std::int64_t> expected = library_numbers();
    for (const auto& [pointer, value] : found) {
        const auto row = expected.find(pointer);
        if (row == expected.end()) {
            ADD_FAILURE() << pointer << " = " << value.dump() << " has no row of the library's numbers";
            continue;
        }
        // The value must be stored as an integer: a number written as 2.0 parses as a float and
        // fails even though it equals 2.
        EXPECT_TRUE(value.is_number_integer() && value.get<std::int64_t>() == row->second)
            << pointer << ": the schema says " << value.dump() << ", the library " << row->second;
    }
    // Catches bounds that the schema has dropped or moved to another pointer, which the first loop
    // cannot see.
    for (const auto& [pointer, value] : expected) {
        EXPECT_EQ(found.count(pointer), 1u) << pointer << " (" << value << ") is missing from the schema";
    }
}

}  // namespace
}  // namespace tova
