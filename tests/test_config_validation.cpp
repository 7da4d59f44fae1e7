// Validation of configuration records built in memory: the rule order and
// messages for controls, inputs, steps, landmark lanes, trigger slots,
// recordings, constraints and finger conditions, including values that no
// document could produce.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/validate.hpp"
#include "support/config_equal.hpp"
#include "tova.h"

namespace {

using namespace tova;
using tova_test::basic_constraint;
using tova_test::basic_input;
using tova_test::mismatch;
using tova_test::outcome_of;

// One table case: a label printed when the case fails, an edit applied to the baseline
// configuration, and the exact error text validation must produce, where an empty string means
// validation must succeed.
struct Row {
    const char* name;
    std::function<void(Configuration&)> change;
    std::string expected;  // "" = accepted
};

// Every row starts from one valid input "a" with step "s" and constraint "c".
void check_rows(const std::vector<Row>& rows) {
    // Each row starts from a fresh configuration, so an edit made by one row never reaches the
    // next.
    for (const Row& row : rows) {
        Configuration configuration;
        configuration.inputs.push_back(basic_input("a"));
        row.change(configuration);
        // The copy is taken after the edit but before validation, so the second expectation can
        // show that validate_configuration leaves its argument untouched, whether it accepts or
        // refuses.
        const Configuration before = configuration;
        // outcome_of runs the call and captures what happened, and mismatch compares that with the
        // expected text; the row passes when mismatch returns an empty string.
        EXPECT_EQ(mismatch(outcome_of([&] { validate_configuration(configuration); }), row.expected), "")
            << row.name;
        // first_difference yields an empty string only when the copy and the validated
        // configuration still compare equal field by field.
        EXPECT_EQ(tova_test::first_difference(before, configuration), "") << row.name << ": configuration changed";
    }
}

// Defaults give a high-priority required constraint with order 0, meaning no explicit order group.
// Interaction constraints also get right-hand fist settings with hold 0. The rows refuse an
// interaction without settings and refuse settings on any other type, so without this every
// interaction built here would fail.
Constraint make(const std::string& id, std::int32_t landmark, ConstraintType type = ConstraintType::required,
                Priority priority = Priority::high, std::int32_t order = 0) {
    Constraint constraint = basic_constraint(id);
    constraint.landmark = landmark;
    constraint.type = type;
    constraint.priority = priority;
    constraint.order = order;
    if (type == ConstraintType::interaction) constraint.interaction = Interaction{Hand::right, HandGesture::fist, 0};
    return constraint;
}

// Rows expect a low required or trigger constraint to name a tolerance target, so this helper sets
// both the priority and the target id together.
Constraint tolerating(Constraint constraint, const std::string& target) {
    constraint.priority = Priority::low;
    constraint.tolerance_for = target;
    return constraint;
}

// The default mode is visited, so rows that use order groups must pass StepMode::ordered; order
// groups in visited or simultaneous steps are refused.
Step step_of(const std::string& id, std::vector<Constraint> constraints, StepMode mode = StepMode::visited) {
    Step step;
    step.id = id;
    step.mode = mode;
    step.constraints = std::move(constraints);
    return step;
}

// These accessors use at(), so an edit that removed the input, step or constraint it expects
// throws std::out_of_range instead of reading past the vector.
Input& first(Configuration& c) { return c.inputs.at(0); }
Step& first_step(Configuration& c) { return c.inputs.at(0).steps.at(0); }
Constraint& first_constraint(Configuration& c) { return c.inputs.at(0).steps.at(0).constraints.at(0); }

// Only hand, finger and pose are set; the timing fields keep their defaults, which the rows treat
// as valid.
FingerConstraint finger(Hand hand, Finger which, FingerPose pose = FingerPose::extended) {
    FingerConstraint condition;
    condition.hand = hand;
    condition.finger = which;
    condition.pose = pose;
    return condition;
}

// Two hands times five fingers gives ten distinct conditions, the largest list the rows accept in
// one scope.
std::vector<FingerConstraint> all_ten_fingers() {
    std::vector<FingerConstraint> fingers;
    // Hands 0..1 and fingers 0..4 are the values the rows accept; Hand(2) and Finger(5) are
    // refused elsewhere.
    for (std::uint32_t hand = 0; hand < 2; ++hand) {
        for (std::uint32_t which = 0; which < 5; ++which) fingers.push_back(finger(Hand(hand), Finger(which)));
    }
    return fingers;
}

// A shortcut action carries key codes and empty text, and a text action carries text and no codes;
// hold mode looks at which kind comes last.
KeyboardAction keys(std::vector<std::int32_t> codes) { return {KeyboardActionKind::keys, std::move(codes), ""}; }
KeyboardAction text(const std::string& value) { return {KeyboardActionKind::text, {}, value}; }

// An empty configuration with no inputs is accepted.
TEST(ConfigValidation, DefaultConfigurationIsValid) {
    EXPECT_EQ(mismatch(outcome_of([] { validate_configuration(Configuration{}); }), ""), "");
}

// Rows with two faults fix which rule speaks first: control timing before binding validity,
// binding validity before conflicts, and every control rule before any input rule.
TEST(ConfigValidation, ConfigurationLevelRulesInOrder) {
    check_rows({
        {"64 inputs", [](Configuration& c) {
             // The baseline input is removed so that ids i0 to i63 make exactly 64 inputs.
             c.inputs.clear();
             for (int i = 0; i < 64; ++i) c.inputs.push_back(basic_input("i" + std::to_string(i)));
         }, ""},
        {"65 inputs are refused before any is looked at",
         [](Configuration& c) { c.inputs.assign(65, Input{}); }, "Maximum 64 inputs"},
        {"delay 999", [](Configuration& c) { c.controls.post_gesture_delay_ms = 999; }, "Invalid control timing"},
        {"delay 1001", [](Configuration& c) { c.controls.post_gesture_delay_ms = 1001; }, "Invalid control timing"},
        {"validation 99", [](Configuration& c) { c.controls.validation_ms = 99; }, "Invalid control timing"},
        {"validation 1001", [](Configuration& c) { c.controls.validation_ms = 1001; }, "Invalid control timing"},
        {"validation 100", [](Configuration& c) { c.controls.validation_ms = 100; }, ""},
        {"validation 1000", [](Configuration& c) { c.controls.validation_ms = 1000; }, ""},
        {"timing before bindings", [](Configuration& c) {
             // A validation time of 99 is below the 100..1000 window the rows accept, and gesture
             // 6 is out of range; the timing message shows timing is judged first.
             c.controls.validation_ms = 99;
             c.controls.restart.gesture = HandGesture(6);
         }, "Invalid control timing"},
        {"controls before inputs", [](Configuration& c) {
             // Clearing the id would give the input id message, but the control timing fault is
             // reported instead.
             c.controls.validation_ms = 99;
             first(c).id.clear();
         }, "Invalid control timing"},
        {"gesture 6", [](Configuration& c) { c.controls.record_toggle.gesture = HandGesture(6); },
         "Invalid control binding"},
        {"hand 2", [](Configuration& c) { c.controls.recalibrate.hand = Hand(2); }, "Invalid control binding"},
        {"bindings checked before conflicts", [](Configuration& c) {
             // restart and recalibrate clash, and record_toggle has the invalid gesture 7; the
             // binding message shows every binding is checked before conflicts are looked for.
             c.controls.restart = {HandGesture::fist, Hand::right};
             c.controls.recalibrate = {HandGesture::fist, Hand::right};
             c.controls.record_toggle = {HandGesture(7), Hand::left};
         }, "Invalid control binding"},
        {"restart and record_toggle share fist right", [](Configuration& c) {
             // A conflict is the same gesture on the same hand; the same gesture on different
             // hands is accepted in a later row.
             c.controls.restart = {HandGesture::fist, Hand::right};
             c.controls.record_toggle = {HandGesture::fist, Hand::right};
         }, "Each hand gesture can control only one action; choose a different binding"},
        {"recalibrate and record_toggle share v left", [](Configuration& c) {
             c.controls.recalibrate = {HandGesture::v, Hand::left};
             c.controls.record_toggle = {HandGesture::v, Hand::left};
         }, "Each hand gesture can control only one action; choose a different binding"},
        {"fist on both hands", [](Configuration& c) {
             c.controls.restart = {HandGesture::fist, Hand::right};
             c.controls.recalibrate = {HandGesture::fist, Hand::left};
         }, ""},
        {"all unbound on one hand", [](Configuration& c) {
             // The chained assignment leaves all three controls unbound on one hand, and the row
             // expects no conflict, so unbound bindings are exempt from the one-action-per-gesture
             // rule.
             c.controls.restart = c.controls.recalibrate = c.controls.record_toggle = {HandGesture::none, Hand::right};
         }, ""},
    });
}

// Input ids must be 1..80 bytes and distinct; matching is case-sensitive. Name and action are
// capped at 80 bytes, durations at 0..10000, repeat intervals at 20..60000 in every mode. Errors
// from keyboard actions carry an "Input <id>: " prefix. The rule order is parameters, then
// keyboard actions, then action mode.
TEST(ConfigValidation, InputIdsAndParameters) {
    check_rows({
        {"empty id", [](Configuration& c) { first(c).id.clear(); }, "Input IDs must be nonempty and unique"},
        {"80-byte id", [](Configuration& c) { first(c).id = std::string(80, 'x'); }, ""},
        {"81-byte id", [](Configuration& c) { first(c).id = std::string(81, 'x'); },
         "Input IDs must be nonempty and unique"},
        {"80-byte id of multibyte characters", [](Configuration& c) {
             // Forty copies of a two-byte sequence make 80 bytes but only 40 characters; multibyte
             // text at the 80-byte limit is accepted.
             first(c).id.clear();
             for (int i = 0; i < 40; ++i) first(c).id += "\xC3\xA9";
         }, ""},
        {"same id twice", [](Configuration& c) { c.inputs.push_back(basic_input("a", "d")); },
         "Input IDs must be nonempty and unique"},
        {"ids differing in case", [](Configuration& c) { c.inputs.push_back(basic_input("A", "c")); }, ""},
        {"first of two equal ids is checked completely first", [](Configuration& c) {
             // The first input has an oversized name, and a second input repeats id "a". The
             // parameters message shows the first input is checked completely before the second
             // input's id is compared.
             first(c).name = std::string(81, 'n');
             c.inputs.push_back(basic_input("a", "d"));
         }, "Invalid input parameters"},
        {"81-byte name", [](Configuration& c) { first(c).name = std::string(81, 'n'); }, "Invalid input parameters"},
        {"81-byte action", [](Configuration& c) { first(c).action = std::string(81, 'n'); },
         "Invalid input parameters"},
        {"80-byte name and action", [](Configuration& c) { first(c).name = first(c).action = std::string(80, 'n'); },
         ""},
        {"max duration 10000", [](Configuration& c) { first(c).max_duration_ms = 10000; }, ""},
        {"max duration 10001", [](Configuration& c) { first(c).max_duration_ms = 10001; }, "Invalid input parameters"},
        {"negative max duration", [](Configuration& c) { first(c).max_duration_ms = -1; }, "Invalid input parameters"},
        {"cooldown 10001", [](Configuration& c) { first(c).cooldown_ms = 10001; }, "Invalid input parameters"},
        {"space 2", [](Configuration& c) { first(c).space = Space(2); }, "Invalid input parameters"},
        {"parameters before keyboard", [](Configuration& c) {
             // An unknown space and 257 keyboard actions, one over the limit; the parameters
             // message comes first.
             first(c).space = Space(2);
             first(c).keyboard.assign(257, text("x"));
         }, "Invalid input parameters"},
        {"keyboard error carries the input id", [](Configuration& c) {
             // The custom id shows up in the message prefix, here as "Input jump: ".
             first(c).id = "jump";
             first(c).keyboard.assign(257, text("x"));
         }, "Input jump: Maximum 256 keyboard actions"},
        {"keyboard before action mode", [](Configuration& c) {
             // An unknown action kind and an unknown action mode; the keyboard message, prefixed
             // with the baseline id "a", wins.
             first(c).keyboard = {KeyboardAction{KeyboardActionKind(2), {}, ""}};
             first(c).action_mode = ActionMode(3);
         }, "Input a: Unknown keyboard action type"},
        {"action mode 3", [](Configuration& c) { first(c).action_mode = ActionMode(3); },
         "Invalid action mode or repeat interval (20..60000 ms)"},
        {"repeat interval 19 in single press", [](Configuration& c) { first(c).repeat_interval_ms = 19; },
         "Invalid action mode or repeat interval (20..60000 ms)"},
        {"repeat interval 60001", [](Configuration& c) { first(c).repeat_interval_ms = 60001; },
         "Invalid action mode or repeat interval (20..60000 ms)"},
        {"repeat interval 20", [](Configuration& c) { first(c).repeat_interval_ms = 20; }, ""},
        {"repeat interval 60000", [](Configuration& c) { first(c).repeat_interval_ms = 60000; }, ""},
        {"hold ending in a shortcut", [](Configuration& c) {
             // In hold mode the list ends in a shortcut, so it is accepted; the text before it is
             // the part that runs once.
             first(c).action_mode = ActionMode::hold;
             first(c).keyboard = {text("hi"), keys({0x11})};
         }, ""},
        {"hold ending in text", [](Configuration& c) {
             // The same two actions in the opposite order end in text, which hold mode refuses.
             first(c).action_mode = ActionMode::hold;
             first(c).keyboard = {keys({0x11}), text("hi")};
         }, "Hold requires a final shortcut; preceding text/actions run once"},
        {"hold without actions", [](Configuration& c) { first(c).action_mode = ActionMode::hold; }, ""},
        {"repeat ending in text", [](Configuration& c) {
             // Repeat mode has no final-shortcut rule, so a list ending in text is accepted.
             first(c).action_mode = ActionMode::repeat;
             first(c).keyboard = {keys({0x11}), text("hi")};
         }, ""},
    });
}

// Ids and actions come back from the C interface as NUL-terminated strings,
// so a NUL inside one would cut it short; other texts may hold one.
TEST(ConfigValidation, NulCharactersInIdsAndActionsAreRefusedThroughTheCInterface) {
    // This message is expected whenever a NUL reaches an id or an action, at any position.
    const std::string nul_message = "Input IDs and actions must not contain NUL characters";
    const auto document = [](const std::string& id, const std::string& name, const std::string& action) {
        return R"({"schema_version": 2, "inputs": [{"id": ")" + id + R"(", "name": ")" + name +
               R"(", "action": ")" + action +
               R"(", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [0, 0],
                   "type": "required", "priority": "high"}]}]}]})";
    };
    // The rows also fix the order: an empty id is reported before a NUL in the action, and a NUL
    // in the id is reported before an oversized name.
    const struct {
        const char* name;
        std::string text;
        std::string expected;  // "" = accepted
    } rows[] = {
        {"NUL inside the id", document("a\\u0000x", "n", "go"), nul_message},
        {"id of one NUL", document("\\u0000", "n", "go"), nul_message},
        {"NUL ending the action", document("a", "n", "go\\u0000"), nul_message},
        {"NUL in the name", document("a", "n\\u0000m", "go"), ""},
        {"id rule first", document("", "n", "go\\u0000"), "Input IDs must be nonempty and unique"},
        {"before the parameters", document("a\\u0000", std::string(81, 'n'), "go"), nul_message},
    };
    // These rows go through tova_create, which parses and validates the text in one call.
    for (const auto& row : rows) {
        // A null tracker means the document was refused.
        tova_tracker* tracker = tova_create(row.text.c_str());
        // tova_last_error is read only after a failed create and is copied at once; a successful
        // create is compared as the empty string, so accepted rows expect "".
        EXPECT_EQ(tracker == nullptr ? std::string(tova_last_error()) : std::string(), row.expected) << row.name;
        // Each tracker is destroyed before the next row, including the null ones from refused
        // rows.
        tova_destroy(tracker);
    }
}

// Steps are counted first, 1..64 per input. Input-level finger conditions are checked before
// input-level constraints. Input-level constraints get the full per-constraint checks, but
// trigger, interaction and order-group constraints are refused there, and all of this happens
// before any step is examined.
TEST(ConfigValidation, StepCountAndInputLevelLists) {
    check_rows({
        {"no steps", [](Configuration& c) { first(c).steps.clear(); }, "Generic inputs need 1..64 steps"},
        {"64 steps", [](Configuration& c) {
             first(c).steps.clear();
             for (int i = 0; i < 64; ++i) {
                 first(c).steps.push_back(step_of("s" + std::to_string(i), {make("c" + std::to_string(i), 15)}));
             }
         }, ""},
        {"65 steps", [](Configuration& c) {
             // Built the same way as the 64-step case, with one more step, so the step count is
             // the only thing that differs.
             first(c).steps.clear();
             for (int i = 0; i < 65; ++i) {
                 first(c).steps.push_back(step_of("s" + std::to_string(i), {make("c" + std::to_string(i), 15)}));
             }
         }, "Generic inputs need 1..64 steps"},
        {"input fingers before input constraints", [](Configuration& c) {
             // stable_ms 49 is below the 50 minimum, and the constraint has an empty id; the
             // finger message shows the input's fingers are judged first.
             first(c).fingers = {finger(Hand::left, Finger::index)};
             first(c).fingers[0].stable_ms = 49;
             first(c).constraints = {make("", 0)};
         }, "Invalid finger constraint"},
        {"input-level constraint is checked", [](Configuration& c) {
             // A zero width is refused at input level exactly as in a step.
             first(c).constraints = {make("k", 0)};
             first(c).constraints[0].cell.width = 0;
         }, "Constraint cell/zone outside the grid"},
        {"input-level required and forbidden", [](Configuration& c) {
             // Required and forbidden constraints may stand at input level.
             first(c).constraints = {make("k", 0), make("f", 0, ConstraintType::forbidden)};
         }, ""},
        {"input-level trigger", [](Configuration& c) { first(c).constraints = {make("k", 0, ConstraintType::trigger)}; },
         "Triggers and order groups belong to steps"},
        {"input-level interaction", [](Configuration& c) {
             first(c).constraints = {make("k", 0, ConstraintType::interaction)};
         }, "Triggers and order groups belong to steps"},
        {"input-level order group", [](Configuration& c) {
             // The order group is 2 on a high required constraint, which would pass the
             // per-constraint rule, so the step-only rule is what refuses it.
             first(c).constraints = {make("k", 0, ConstraintType::required, Priority::high, 2)};
         }, "Triggers and order groups belong to steps"},
        {"input-level forbidden order group fails the constraint rule first", [](Configuration& c) {
             // A forbidden constraint with an order group fails the per-constraint order rule,
             // which runs before the step-only check.
             first(c).constraints = {make("k", 0, ConstraintType::forbidden, Priority::high, 2)};
         }, "Order groups require High Required/Trigger constraints"},
        {"input-level checks before steps", [](Configuration& c) {
             // An input-level trigger and an empty step id: the trigger message shows input-level
             // lists are finished before steps are examined.
             first(c).constraints = {make("k", 0, ConstraintType::trigger)};
             first_step(c).id.clear();
         }, "Triggers and order groups belong to steps"},
    });
}

// Step ids are 1..80 bytes, unique within an input and may repeat across inputs. A step needs at
// least one constraint, a mode below 3 and a hold of 0..1000. Its constraints are checked before
// its finger conditions.
TEST(ConfigValidation, StepRules) {
    check_rows({
        {"empty step id", [](Configuration& c) { first_step(c).id.clear(); }, "Invalid step"},
        {"81-byte step id", [](Configuration& c) { first_step(c).id = std::string(81, 's'); }, "Invalid step"},
        {"repeated step id", [](Configuration& c) { first(c).steps.push_back(step_of("s", {make("d", 15)})); },
         "Invalid step"},
        {"step ids repeat across inputs", [](Configuration& c) { c.inputs.push_back(basic_input("b")); }, ""},
        {"step without constraints", [](Configuration& c) { first_step(c).constraints.clear(); }, "Invalid step"},
        {"mode 3", [](Configuration& c) { first_step(c).mode = StepMode(3); }, "Invalid step"},
        {"hold 1000", [](Configuration& c) { first_step(c).hold_ms = 1000; }, ""},
        {"hold 1001", [](Configuration& c) { first_step(c).hold_ms = 1001; }, "Invalid step"},
        {"negative hold", [](Configuration& c) { first_step(c).hold_ms = -1; }, "Invalid step"},
        {"constraint id repeated in another step", [](Configuration& c) {
             // A second step reusing constraint id "c" on another landmark breaks uniqueness
             // within the input.
             first(c).steps.push_back(step_of("t", {make("c", 16)}));
         }, "Constraint IDs must be unique within an input"},
        {"constraint id repeated at input level", [](Configuration& c) { first(c).constraints = {make("c", 0)}; },
         "Constraint IDs must be unique within an input"},
        {"constraint id repeated in another input", [](Configuration& c) { c.inputs.push_back(basic_input("b", "c")); },
         ""},
        {"step constraints before step fingers", [](Configuration& c) {
             // x of -10 lies outside the grid, and the step also has a duplicate finger; the
             // constraint message shows constraints come first.
             first_constraint(c).cell.x = -10;
             first_step(c).fingers = {finger(Hand::left, Finger::ring), finger(Hand::left, Finger::ring)};
         }, "Constraint cell/zone outside the grid"},
        {"duplicate finger in a step", [](Configuration& c) {
             first_step(c).fingers = {finger(Hand::left, Finger::ring), finger(Hand::left, Finger::ring)};
         }, "Duplicate finger binding in one scope"},
        {"same finger at input level and in a step", [](Configuration& c) {
             // The same finger in two scopes is allowed. Within one scope, a later row refuses the
             // same finger even with different poses.
             first_step(c).fingers = {finger(Hand::left, Finger::ring)};
             first(c).fingers = {finger(Hand::left, Finger::ring, FingerPose::closed)};
         }, ""},
    });
}

// A lane is the set of high required or trigger constraints on one landmark in one step. Low and
// forbidden constraints stay out of lanes.
TEST(ConfigValidation, LanesAnchorsAndTriggerSlots) {
    // Each edit replaces the first input's whole step list, dropping the baseline step.
    auto steps = [](std::vector<Step> list) { return [list](Configuration& c) { first(c).steps = list; }; };
    // Shorthands that keep the long rows below on one line each.
    const auto ordered = StepMode::ordered;
    const auto required = ConstraintType::required;
    const auto trigger = ConstraintType::trigger;
    const auto forbidden = ConstraintType::forbidden;
    const auto high = Priority::high;
    const auto low = Priority::low;
    // Rows show that order groups need an ordered step, and that this is reported before a mixed
    // lane. Within a lane, all orders are 0 or all are explicit. Constraints sharing an order on
    // one landmark are alternative regions and must share a type. Each step needs a high required
    // or trigger constraint. Across an input, one trigger slot is accepted and two are refused; a
    // slot is one trigger or interaction, or one trigger group within one ordered step. Slots are
    // counted only after every step has passed.
    check_rows({
        {"order group in a visited step", steps({step_of("s", {make("c", 15, required, high, 1)})}),
         "Order groups require an ordered step"},
        {"order group in a simultaneous step",
         steps({step_of("s", {make("c", 15, required, high, 1)}, StepMode::simultaneous)}),
         "Order groups require an ordered step"},
        {"order group in an ordered step", steps({step_of("s", {make("c", 15, required, high, 1)}, ordered)}), ""},
        {"unordered step is reported before a mixed lane",
         steps({step_of("s", {make("c", 15), make("d", 15, required, high, 1)})}),
         "Order groups require an ordered step"},
        {"alternative regions of different types",
         steps({step_of("s", {make("c", 15, required, high, 1), make("d", 15, trigger, high, 1)}, ordered)}),
         "Alternative regions must have the same constraint type"},
        {"alternative regions of the same type",
         steps({step_of("s", {make("c", 15, required, high, 1), make("d", 15, required, high, 1)}, ordered)}), ""},
        {"same group number on different landmarks may differ in type",
         steps({step_of("s", {make("c", 15, required, high, 1), make("d", 16, trigger, high, 1)}, ordered)}), ""},
        {"mixed lane", steps({step_of("s", {make("c", 15), make("d", 15, required, high, 1)}, ordered)}),
         "A landmark lane cannot mix automatic and explicit orders"},
        {"mixed lane, explicit first",
         steps({step_of("s", {make("d", 15, required, high, 1), make("c", 15)}, ordered)}),
         "A landmark lane cannot mix automatic and explicit orders"},
        {"automatic and explicit on different landmarks",
         steps({step_of("s", {make("c", 15), make("d", 16, required, high, 1)}, ordered)}), ""},
        {"low and forbidden constraints take no part in lanes",
         steps({step_of("s",
                        {make("c", 15, required, high, 1), tolerating(make("d", 15), "c"),
                         make("f", 15, forbidden), make("g", 15, forbidden, low)},
                        ordered)}),
         ""},
        {"only forbidden constraints",
         steps({step_of("s", {make("f", 15, forbidden), make("g", 16, forbidden, low)})}),
         "Each step needs a High Required or Trigger"},
        {"a lone high trigger anchors a step", steps({step_of("s", {make("t", 15, trigger)})}), ""},
        {"a lone interaction anchors a step", steps({step_of("s", {make("t", 15, ConstraintType::interaction)})}), ""},
        {"two triggers in one step", steps({step_of("s", {make("t", 15, trigger), make("u", 16, trigger)})}),
         "Too many triggers/constraints"},
        {"trigger and interaction in one step",
         steps({step_of("s", {make("t", 15, trigger), make("u", 16, ConstraintType::interaction)})}),
         "Too many triggers/constraints"},
        {"triggers in two steps",
         steps({step_of("s", {make("t", 15, trigger)}), step_of("r", {make("u", 16, trigger)})}),
         "Too many triggers/constraints"},
        {"one trigger group in one ordered step",
         steps({step_of("s", {make("t", 15, trigger, high, 3), make("u", 15, trigger, high, 3)}, ordered)}), ""},
        {"the same trigger group in two ordered steps",
         steps({step_of("s", {make("t", 15, trigger, high, 3)}, ordered),
                step_of("r", {make("u", 15, trigger, high, 3)}, ordered)}),
         "Too many triggers/constraints"},
        {"two trigger groups of one landmark",
         steps({step_of("s", {make("t", 15, trigger, high, 3), make("u", 15, trigger, high, 4)}, ordered)}),
         "Too many triggers/constraints"},
        {"a low trigger is a tolerance, not a slot",
         steps({step_of("s", {make("t", 15, trigger), tolerating(make("u", 15, trigger), "t")})}), ""},
        {"slots are judged after every step passed",
         steps({step_of("s", {make("t", 15, trigger), make("u", 16, trigger)}), step_of("", {make("v", 15)})}),
         "Invalid step"},
        {"triggers before recordings", [](Configuration& c) {
             // Two triggers in the baseline step, plus 35 recordings, one over the limit; the
             // trigger message shows slots are judged before recordings.
             first_step(c).constraints = {make("t", 15, trigger), make("u", 16, trigger)};
             first(c).recordings.assign(35, Recording{});
         }, "Too many triggers/constraints"},
    });
}

// Builds count high required constraints on landmark 15 with ids prefix0, prefix1 and so on, so
// lists with different prefixes never share an id.
std::vector<Constraint> many_constraints(const std::string& prefix, int count) {
    std::vector<Constraint> list;
    for (int i = 0; i < count; ++i) list.push_back(make(prefix + std::to_string(i), 15));
    return list;
}

// A single list holds at most 1024 constraints, and the count is checked before any of them is
// examined. The whole input holds at most 4096, reported with the shared trigger/constraint
// message.
TEST(ConfigValidation, ConstraintCounts) {
    check_rows({
        {"1024 in one step", [](Configuration& c) { first_step(c).constraints = many_constraints("k", 1024); }, ""},
        {"1025 in one step, refused before any is looked at",
         [](Configuration& c) { first_step(c).constraints.assign(1025, Constraint{}); }, "Too many constraints"},
        {"1025 at input level",
         [](Configuration& c) { first(c).constraints.assign(1025, Constraint{}); }, "Too many constraints"},
        {"4096 in one input", [](Configuration& c) {
             // Four steps s0..s3, each with 1024 constraints whose ids begin with the step id,
             // such as s2k17, reach exactly 4096 with no repeated id.
             first(c).steps.clear();
             for (int s = 0; s < 4; ++s) {
                 const std::string id = "s" + std::to_string(s);
                 first(c).steps.push_back(step_of(id, many_constraints(id + "k", 1024)));
             }
         }, ""},
        {"4097 in one input", [](Configuration& c) {
             first(c).steps.clear();
             for (int s = 0; s < 4; ++s) {
                 const std::string id = "s" + std::to_string(s);
                 first(c).steps.push_back(step_of(id, many_constraints(id + "k", 1024)));
             }
             // One input-level constraint makes 4096 + 1 = 4097. Landmark 0 keeps it clear of
             // every other rule, so only the total is over.
             first(c).constraints = {make("extra", 0)};
         }, "Too many triggers/constraints"},
    });
}

// Up to 34 recordings, each on landmark 0..33, where 33 is accepted as "head". Each holds up to
// 2048 points, and the landmark is checked before the length.
TEST(ConfigValidation, RecordingRules) {
    // Each edit replaces the recordings with one recording on landmark 15 holding just the given
    // point.
    auto point = [](float x, float y) {
        return [x, y](Configuration& c) { first(c).recordings = {Recording{15, {TracePoint{x, y}}}}; };
    };
    // NaN compares false with everything, and infinity lies beyond any bound, so these rows check
    // that the grid test refuses both.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The point rows bound both axes to the half-open range [-9, 18): -9 and the largest float
    // below 18 are accepted, 18 and -9.001 are refused.
    check_rows({
        {"34 recordings", [](Configuration& c) { first(c).recordings.assign(34, Recording{}); }, ""},
        {"35 recordings", [](Configuration& c) { first(c).recordings.assign(35, Recording{}); },
         "Too many recordings"},
        {"landmark 34", [](Configuration& c) { first(c).recordings = {Recording{34, {}}}; }, "Unknown landmark index"},
        {"landmark -1", [](Configuration& c) { first(c).recordings = {Recording{-1, {}}}; }, "Unknown landmark index"},
        {"head", [](Configuration& c) { first(c).recordings = {Recording{33, {}}}; }, ""},
        {"2048 points", [](Configuration& c) { first(c).recordings = {Recording{15, std::vector<TracePoint>(2048)}}; },
         ""},
        {"2049 points",
         [](Configuration& c) { first(c).recordings = {Recording{15, std::vector<TracePoint>(2049)}}; },
         "Recorded trace too long"},
        {"landmark before length",
         [](Configuration& c) { first(c).recordings = {Recording{34, std::vector<TracePoint>(2049)}}; },
         "Unknown landmark index"},
        {"(-9, 17.999)", point(-9.0f, 17.999f), ""},
        {"(largest below 18, -9)", point(std::nextafter(18.0f, 0.0f), -9.0f), ""},
        {"(18, 0)", point(18.0f, 0.0f), "Recorded point outside grid"},
        {"(0, 18)", point(0.0f, 18.0f), "Recorded point outside grid"},
        {"(0, -9.001)", point(0.0f, -9.001f), "Recorded point outside grid"},
        {"NaN x", point(nan, 0.0f), "Recorded point outside grid"},
        {"NaN y", point(0.0f, nan), "Recorded point outside grid"},
        {"infinite x", point(infinity, 0.0f), "Recorded point outside grid"},
        {"negative infinite y", point(0.0f, -infinity), "Recorded point outside grid"},
        {"outside point in a later recording", [](Configuration& c) {
             // The first recording is fine; the second's last point has x 18, so every point of
             // every recording is examined.
             first(c).recordings = {Recording{15, {TracePoint{1, 1}}}, Recording{16, {TracePoint{1, 1}, TracePoint{18, 1}}}};
         }, "Recorded point outside grid"},
    });
}

// The grid spans -9 to 18 on each axis: x + width and y + height may reach 18 but not exceed it,
// and width and height must be at least 1. For example, -9 + 27 = 18 is accepted and -9 + 28 = 19
// is refused. The rule order is landmark, zone, type and priority, order group, finger conditions,
// then interaction settings.
TEST(ConfigValidation, ConstraintRulesInOrder) {
    // Wraps an edit of one constraint into an edit of the configuration, aimed at the baseline
    // constraint.
    auto set = [](std::function<void(Constraint&)> edit) {
        return [edit](Configuration& c) { edit(first_constraint(c)); };
    };
    check_rows({
        {"empty id", set([](Constraint& k) { k.id.clear(); }), "Constraint IDs must be unique within an input"},
        {"81-byte id", set([](Constraint& k) { k.id = std::string(81, 'k'); }),
         "Constraint IDs must be unique within an input"},
        {"80-byte id", set([](Constraint& k) { k.id = std::string(80, 'k'); }), ""},
        {"landmark 34 before the zone", set([](Constraint& k) {
             // Landmark 34 is unknown and the width is zero; the landmark message comes first.
             k.landmark = 34;
             k.cell.width = 0;
         }), "Unknown landmark index"},
        {"landmark -1", set([](Constraint& k) { k.landmark = -1; }), "Unknown landmark index"},
        {"landmark 33", set([](Constraint& k) { k.landmark = 33; }), ""},
        {"x -9 width 27", set([](Constraint& k) { k.cell = {-9, 0, 27, 1}; }), ""},
        {"x -9 width 28", set([](Constraint& k) { k.cell = {-9, 0, 28, 1}; }), "Constraint cell/zone outside the grid"},
        {"x -10 width 1", set([](Constraint& k) { k.cell = {-10, 0, 1, 1}; }), "Constraint cell/zone outside the grid"},
        {"x 17 width 1", set([](Constraint& k) { k.cell = {17, 0, 1, 1}; }), ""},
        {"x 17 width 2", set([](Constraint& k) { k.cell = {17, 0, 2, 1}; }), "Constraint cell/zone outside the grid"},
        {"width 0", set([](Constraint& k) { k.cell = {0, 0, 0, 1}; }), "Constraint cell/zone outside the grid"},
        {"height 0", set([](Constraint& k) { k.cell = {0, 0, 1, 0}; }), "Constraint cell/zone outside the grid"},
        {"y -9 height 27", set([](Constraint& k) { k.cell = {0, -9, 1, 27}; }), ""},
        {"y 10 height 9", set([](Constraint& k) { k.cell = {0, 10, 1, 9}; }), "Constraint cell/zone outside the grid"},
        {"one cell at (17, 17)", set([](Constraint& k) { k.cell = {17, 17, 1, 1}; }), ""},
        {"one cell at (18, 0)", set([](Constraint& k) { k.cell = {18, 0, 1, 1}; }),
         "Constraint cell/zone outside the grid"},
        {"x far beyond the int range", set([](Constraint& k) { k.cell = {std::numeric_limits<std::int32_t>::max(), 0, 27, 1}; }),
         "Constraint cell/zone outside the grid"},
        {"negative width", set([](Constraint& k) { k.cell = {0, 0, -1, 1}; }), "Constraint cell/zone outside the grid"},
        {"zone before type", set([](Constraint& k) {
             // x 18 puts the cell off the grid, and type 4 is unknown; the zone message wins.
             k.cell.x = 18;
             k.type = ConstraintType(4);
         }), "Constraint cell/zone outside the grid"},
        {"type 4", set([](Constraint& k) { k.type = ConstraintType(4); }), "Invalid type/priority"},
        {"priority 2", set([](Constraint& k) { k.priority = Priority(2); }), "Invalid type/priority"},
        {"type before order", set([](Constraint& k) {
             // An unknown priority together with order 5000; the type/priority message wins.
             k.priority = Priority(2);
             k.order = 5000;
         }), "Invalid type/priority"},
        {"order 1025", set([](Constraint& k) { k.order = 1025; }),
         "Order groups require High Required/Trigger constraints"},
        {"negative order", set([](Constraint& k) { k.order = -1; }),
         "Order groups require High Required/Trigger constraints"},
        {"order 5 on a low required", set([](Constraint& k) {
             // Order groups need a high required or trigger constraint; here low priority breaks
             // that.
             k.priority = Priority::low;
             k.order = 5;
         }), "Order groups require High Required/Trigger constraints"},
        {"order 5 on a high forbidden", set([](Constraint& k) {
             // A high forbidden constraint is refused an order group as well.
             k.type = ConstraintType::forbidden;
             k.order = 5;
         }), "Order groups require High Required/Trigger constraints"},
        {"order before constraint fingers", set([](Constraint& k) {
             // Order 1025 is refused, and so is a finger on Hand(2); the order message shows
             // orders are checked before fingers.
             k.order = 1025;
             k.fingers = {finger(Hand(2), Finger::index)};
         }), "Order groups require High Required/Trigger constraints"},
        {"constraint fingers before interaction presence", set([](Constraint& k) {
             // Finger(5) is invalid, and a required constraint also carries interaction settings;
             // the finger message comes first.
             k.fingers = {finger(Hand::left, Finger(5))};
             k.interaction = Interaction{Hand::left, HandGesture::fist, 0};
         }), "Invalid finger constraint"},
        {"interaction without settings", set([](Constraint& k) { k.type = ConstraintType::interaction; }),
         "Only Interaction cells require interaction settings"},
        {"trigger with settings", set([](Constraint& k) {
             // Trigger constraints must not carry interaction settings either.
             k.type = ConstraintType::trigger;
             k.interaction = Interaction{Hand::left, HandGesture::fist, 0};
         }), "Only Interaction cells require interaction settings"},
        {"required with settings", set([](Constraint& k) { k.interaction = Interaction{Hand::left, HandGesture::fist, 0}; }),
         "Only Interaction cells require interaction settings"},
    });
}

// Interaction settings need a real hand, a gesture other than none and a hold of 0..60000.
// Tolerance rows fix how a low constraint finds its target.
TEST(ConfigValidation, InteractionAndToleranceRules) {
    // Turns the baseline constraint into an interaction with the given hand, gesture and hold.
    auto interaction = [](Hand hand, HandGesture gesture, std::int32_t hold) {
        return [=](Configuration& c) {
            Constraint& k = first_constraint(c);
            k.type = ConstraintType::interaction;
            k.interaction = Interaction{hand, gesture, hold};
        };
    };
    // Replaces the baseline step's constraints with the given list.
    auto in_step = [](std::vector<Constraint> list) {
        return [list](Configuration& c) { first_step(c).constraints = list; };
    };
    const auto required = ConstraintType::required;
    const auto trigger = ConstraintType::trigger;
    const auto forbidden = ConstraintType::forbidden;
    // A high constraint with a target set, which the rows refuse.
    Constraint high_tolerant = make("h", 15);
    high_tolerant.tolerance_for = "x";
    // Interaction i and a low interaction j tolerating i, both with hold 0, so their settings are
    // equal.
    Constraint interaction_a = make("i", 15, ConstraintType::interaction);
    Constraint interaction_b = tolerating(make("j", 15, ConstraintType::interaction), "i");
    // A copy of j whose hold differs from i's 0, breaking the match with its target.
    Constraint interaction_other_hold = interaction_b;
    interaction_other_hold.interaction->hold_ms = 5;
    // Same landmark and type as "c" but a different cell and an added finger; the row accepts it,
    // so zone and fingers play no part in matching.
    Constraint far_zone = tolerating(make("d", 15), "c");
    far_zone.cell = {10, 10, 3, 3};
    far_zone.fingers = {finger(Hand::right, Finger::pinky)};
    // A target must be a high constraint in the same scope with the same landmark, type and
    // interaction settings, and an id that matches exactly, case included. It may come later in
    // the list. A low forbidden constraint may omit its target, but a target it names must also
    // match.
    check_rows({
        {"gesture none", interaction(Hand::left, HandGesture::none, 0),
         "Invalid Interaction hand, gesture or hold time"},
        {"gesture 6", interaction(Hand::left, HandGesture(6), 0), "Invalid Interaction hand, gesture or hold time"},
        {"hand 2", interaction(Hand(2), HandGesture::fist, 0), "Invalid Interaction hand, gesture or hold time"},
        {"hold 60000", interaction(Hand::left, HandGesture::thumb, 60000), ""},
        {"hold 60001", interaction(Hand::left, HandGesture::fist, 60001),
         "Invalid Interaction hand, gesture or hold time"},
        {"negative hold", interaction(Hand::left, HandGesture::fist, -1),
         "Invalid Interaction hand, gesture or hold time"},
        {"high with a tolerance target", in_step({high_tolerant}), "High priority cannot reference a tolerance target"},
        {"low required without target", in_step({make("c", 15), make("d", 16, required, Priority::low)}),
         "Low Required/Trigger needs tolerance_for"},
        {"low trigger without target", in_step({make("c", 15), make("d", 16, trigger, Priority::low)}),
         "Low Required/Trigger needs tolerance_for"},
        {"low forbidden without target", in_step({make("c", 15), make("d", 16, forbidden, Priority::low)}), ""},
        {"low forbidden with a forbidden target",
         in_step({make("c", 15), make("f", 16, forbidden), tolerating(make("d", 16, forbidden), "f")}), ""},
        {"low forbidden with a required target",
         in_step({make("c", 15), tolerating(make("d", 15, forbidden), "c")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"target matches; zone and fingers are not compared", in_step({make("c", 15), far_zone}), ""},
        {"target on another landmark", in_step({make("c", 15), tolerating(make("d", 16), "c")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"target of another type", in_step({make("c", 15, trigger), tolerating(make("d", 15), "c")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"missing target", in_step({make("c", 15), tolerating(make("d", 15), "nothing")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"target differs in letter case", in_step({make("c", 15), tolerating(make("d", 15), "C")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"low target", in_step({make("c", 15), tolerating(make("d", 15), "c"), tolerating(make("e", 15), "d")}),
         "Tolerance target must match a High constraint in the same scope"},
        {"target later in the list", in_step({tolerating(make("d", 15), "c"), make("c", 15)}), ""},
        {"equal interaction settings", in_step({interaction_a, interaction_b}), ""},
        {"different interaction hold", in_step({interaction_a, interaction_other_hold}),
         "Tolerance target must match a High constraint in the same scope"},
        {"target in another scope", [](Configuration& c) {
             // The target is high and on the same landmark, but it sits at input level while the
             // low constraint is in a step, and scopes are not shared.
             first(c).constraints = {make("k", 15)};
             first_step(c).constraints.push_back(tolerating(make("d", 15), "k"));
         }, "Tolerance target must match a High constraint in the same scope"},
        {"first pass ends before targets are looked up",
         in_step({make("c", 15), tolerating(make("d", 15), "nothing"), make("", 15)}),
         "Constraint IDs must be unique within an input"},
    });
}

// A scope holds at most ten conditions, counted before any is examined. stable_ms runs 50..500,
// grace_ms runs 0..300, and hand, finger and pose must be known. One hand-and-finger pair may
// appear only once per scope, whatever its pose.
TEST(ConfigValidation, FingerConditionRules) {
    // Each edit replaces the input-level finger list.
    auto fingers = [](std::vector<FingerConstraint> list) {
        return [list](Configuration& c) { first(c).fingers = list; };
    };
    // Builds a single valid right-middle condition and applies one field edit to it.
    auto with = [](std::function<void(FingerConstraint&)> edit) {
        FingerConstraint condition = finger(Hand::right, Finger::middle);
        edit(condition);
        return std::vector<FingerConstraint>{condition};
    };
    // The eleventh entry carries out-of-range hand, finger and pose values, yet the expected
    // message is the count, so the count is checked before any content.
    std::vector<FingerConstraint> eleven = all_ten_fingers();
    eleven.push_back(FingerConstraint{Hand(9), Finger(9), FingerPose(9), 0, -1});
    check_rows({
        {"all ten fingers", fingers(all_ten_fingers()), ""},
        {"eleven, refused before any is looked at", fingers(eleven), "Too many finger constraints"},
        {"stable 50", fingers(with([](FingerConstraint& f) { f.stable_ms = 50; })), ""},
        {"stable 500", fingers(with([](FingerConstraint& f) { f.stable_ms = 500; })), ""},
        {"stable 49", fingers(with([](FingerConstraint& f) { f.stable_ms = 49; })), "Invalid finger constraint"},
        {"stable 501", fingers(with([](FingerConstraint& f) { f.stable_ms = 501; })), "Invalid finger constraint"},
        {"grace 0", fingers(with([](FingerConstraint& f) { f.grace_ms = 0; })), ""},
        {"grace 300", fingers(with([](FingerConstraint& f) { f.grace_ms = 300; })), ""},
        {"grace 301", fingers(with([](FingerConstraint& f) { f.grace_ms = 301; })), "Invalid finger constraint"},
        {"grace -1", fingers(with([](FingerConstraint& f) { f.grace_ms = -1; })), "Invalid finger constraint"},
        {"hand 2", fingers(with([](FingerConstraint& f) { f.hand = Hand(2); })), "Invalid finger constraint"},
        {"finger 5", fingers(with([](FingerConstraint& f) { f.finger = Finger(5); })), "Invalid finger constraint"},
        {"pose 2", fingers(with([](FingerConstraint& f) { f.pose = FingerPose(2); })), "Invalid finger constraint"},
        {"left and right index",
         fingers({finger(Hand::left, Finger::index), finger(Hand::right, Finger::index)}), ""},
        {"left index twice with different poses",
         fingers({finger(Hand::left, Finger::index), finger(Hand::left, Finger::index, FingerPose::closed)}),
         "Duplicate finger binding in one scope"},
        {"each condition checked before the next one's pair", [](Configuration& c) {
             // The second condition repeats the first and also has stable_ms 49; the
             // invalid-condition message shows each condition's own check runs before its pair is
             // compared with earlier ones.
             c.inputs[0].fingers = {finger(Hand::left, Finger::index), finger(Hand::left, Finger::index)};
             c.inputs[0].fingers[1].stable_ms = 49;
         }, "Invalid finger constraint"},
        {"same finger on two constraints", [](Configuration& c) {
             // Each constraint's finger list is a separate scope, so two constraints may both bind
             // the left index finger.
             first_step(c).constraints = {make("c", 15), make("d", 16)};
             first_step(c).constraints[0].fingers = {finger(Hand::left, Finger::index)};
             first_step(c).constraints[1].fingers = {finger(Hand::left, Finger::index)};
         }, ""},
    });
}

}  // namespace
