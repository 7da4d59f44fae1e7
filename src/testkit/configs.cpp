/*
 * Builds configurations for tests in two forms: in-memory records, filled field by field over the
 * defaults of the configuration types, and JSON values or texts, assembled from named members or
 * made by editing a shared document. The records and `doc` values only set what a caller passes,
 * so every other field keeps its type's default. The text helpers work on whole JSON texts:
 * `edited` parses, changes and re-serialises a document, and `raise_with` splices members into
 * `raise_config` by text search. `wide_documents` and `wide_input_documents` build texts of one
 * long value that fill a byte budget without going over it.
 */
#include "testkit/configs.hpp"

#include <stdexcept>
#include <string_view>
#include <utility>

namespace tova::test {

// Only these five fields are set; all the others keep the defaults of `Constraint`.
Constraint zone(const char* id, int landmark, Cell cell, ConstraintType type, Priority priority) {
    Constraint constraint;
    constraint.id = id;
    constraint.landmark = landmark;
    constraint.cell = cell;
    constraint.type = type;
    constraint.priority = priority;
    return constraint;
}

Constraint interaction_zone(const char* id, int landmark, Cell cell, Hand hand, HandGesture gesture,
                            std::int32_t hold_ms) {
    // Built as a plain zone first, so the interaction settings are the only thing added to it.
    Constraint constraint = zone(id, landmark, cell, ConstraintType::interaction);
    constraint.interaction = Interaction{hand, gesture, hold_ms};
    return constraint;
}

FingerConstraint finger_condition(Hand hand, Finger finger, FingerPose pose, std::int32_t stable_ms,
                                  std::int32_t grace_ms) {
    return FingerConstraint{hand, finger, pose, stable_ms, grace_ms};
}

Step make_step(const char* id, std::vector<Constraint> constraints, StepMode mode) {
    Step step;
    step.id = id;
    step.mode = mode;
    step.constraints = std::move(constraints);
    return step;
}

Input make_input(const char* id, std::vector<Step> steps) {
    Input input;
    input.id = id;
    input.steps = std::move(steps);
    return input;
}

Configuration configuration_of(std::vector<Input> inputs) {
    Configuration configuration;
    configuration.inputs = std::move(inputs);
    return configuration;
}

// The landmark, cell, type and priority all come from `Constraint`'s defaults; only the id is set
// here.
Constraint basic_constraint(const std::string& id) {
    Constraint constraint;
    constraint.id = id;
    return constraint;
}

Input basic_input(const std::string& id, const std::string& constraint_id) {
    Input input;
    input.id = id;
    Step step;
    // The fixed step id "s" is unique within the input, since there is only one step.
    step.id = "s";
    step.constraints.push_back(basic_constraint(constraint_id));
    input.steps.push_back(std::move(step));
    return input;
}

namespace doc {

// A zone cell as the array [x, y, w, h].
Json cell(int x, int y, int w, int h) { return Json::array({x, y, w, h}); }

Json finger(const char* hand, const char* name, const char* pose) {
    return {{"hand", hand}, {"finger", name}, {"pose", pose}};
}

Json constraint(const std::string& id, const char* landmark, Json zone, const char* type, const char* priority) {
    return {{"id", id}, {"landmark", landmark}, {"cell", std::move(zone)}, {"type", type}, {"priority", priority}};
}

// `c` is taken by value, so the caller's value is left unchanged and the copy with the member
// added is returned.
Json tolerance(Json c, const std::string& target) {
    c["tolerance_for"] = target;
    return c;
}

Json ordered(Json c, int order) {
    c["order"] = order;
    return c;
}

Json step(const std::string& id, const char* mode, Json constraints) {
    return {{"id", id}, {"mode", mode}, {"constraints", std::move(constraints)}};
}

Json input(const std::string& id, bool mirror, Json steps) {
    // The name repeats the id, and the action is "action_" + id, so "raise" gives action
    // "action_raise".
    return {{"id", id}, {"name", id}, {"action", "action_" + id}, {"mirror", mirror}, {"steps", std::move(steps)}};
}

// Only schema version 2 documents are built here.
Json document(Json inputs) { return {{"schema_version", 2}, {"inputs", std::move(inputs)}}; }

}  // namespace doc

std::string edited(const char* base, const std::vector<Edit>& edits) {
    // A base or edit value that is not JSON makes nlohmann's parse throw; edits are applied one
    // after another, so a later pointer sees the changes made by earlier ones.
    nlohmann::json document = nlohmann::json::parse(base);
    for (const Edit& edit : edits) {
        const nlohmann::json::json_pointer pointer(edit.pointer);
        if (edit.value == nullptr) {
            // Removal looks up the parent with `at`, which throws when it is absent, and erases
            // the last pointer token from it as a member name.
            document.at(pointer.parent_pointer()).erase(pointer.back());
        } else {
            // nlohmann's non-const `operator[]` with a JSON pointer creates any missing parents,
            // so setting can add new members as well as replace them.
            document[pointer] = nlohmann::json::parse(edit.value);
        }
    }
    return document.dump();
}

std::string raise_with(const std::string& members) {
    std::string text = raise_config;
    const std::string_view action = R"("action": "jump")";
    // The first occurrence of the action text is the insertion point, so `members` should begin
    // with a comma, for example R"(, "cooldown_ms": 400)" gives ..."action": "jump",
    // "cooldown_ms": 400, "steps"...
    const std::size_t at = text.find(action);
    if (at == std::string::npos) {
        // Throws as soon as `raise_config` no longer contains that exact text, instead of
        // returning the unchanged document.
        throw std::logic_error("raise_config has no action to extend");
    }
    return text.insert(at + action.size(), members);
}

std::string nested_arrays(int depth, const std::string& inner) {
    // depth 3 around "1" gives "[[[1]]]".
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

namespace {

// `open`, then elements made by `element(i)` separated by commas while the
// closed text still fits in `bytes`, then `close`.
template <class Element>
std::string repeated(std::size_t bytes, const std::string& open, Element element, const std::string& close) {
    std::string text = open;
    // The first element has no comma; the loop stops at the first element that would overflow.
    // With bytes 10, "[", "{}" and "]": "[{}" is 4 with the close, "[{},{}" is 7, "[{},{},{}" is
    // 10, the next would be 13, so the result is "[{},{},{}]", exactly 10 bytes.
    for (std::size_t i = 0;; ++i) {
        const std::string next = (i == 0 ? "" : ",") + element(i);
        if (text.size() + next.size() + close.size() > bytes) break;
        text += next;
    }
    return text + close;
}

auto same(const char* element) {
    return [element](std::size_t) { return std::string(element); };
}

// Member "<i>" with `value`.
auto key(const char* value) {
    // Each member is named after its index, so the names are distinct: i = 12 with value "0" gives
    // "12":0.
    return [value](std::size_t i) { return "\"" + std::to_string(i) + "\":" + value; };
}

}  // namespace

std::vector<WideDocument> wide_documents(std::size_t bytes) {
    return {
        {"wide-objects", "empty objects", repeated(bytes, "[", same("{}"), "]")},
        {"wide-arrays", "empty arrays", repeated(bytes, "[", same("[]"), "]")},
        {"wide-numbers", "numbers", repeated(bytes, "[", same("1"), "]")},
        {"wide-keys", "keys", repeated(bytes, "{", key("0"), "}")},
        {"wide-nested-objects", "objects in objects", repeated(bytes, "{", key("{}"), "}")},
        {"wide-string", "long string", "\"" + std::string(bytes - 2, 'a') + "\""},
    };
}

std::vector<WideDocument> wide_input_documents(std::size_t bytes) {
    const std::string inputs = R"({"schema_version": 2, "inputs": )";
    return {
        {"wide-inputs", "empty inputs", repeated(bytes, inputs + "[", same("{}"), "]}")},
        {"wide-unknown-fields", "unknown members", repeated(bytes, inputs + "[], ", key("[]"), "}")},
    };
}

}  // namespace tova::test
