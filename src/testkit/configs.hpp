// Configurations for tests, fuzz targets and benchmarks, built one of three
// ways: records in memory, JSON values from named parts, or the shared
// documents below when a test only needs a tracker that fires.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/configuration.hpp"

namespace tova::test {

// ---------------------------------------------------------------- records

Constraint zone(const char* id, int landmark, Cell cell, ConstraintType type = ConstraintType::required,
                Priority priority = Priority::high);
Constraint interaction_zone(const char* id, int landmark, Cell cell, Hand hand, HandGesture gesture,
                            std::int32_t hold_ms);
FingerConstraint finger_condition(Hand hand, Finger finger, FingerPose pose = FingerPose::extended,
                                  std::int32_t stable_ms = 100, std::int32_t grace_ms = 150);
Step make_step(const char* id, std::vector<Constraint> constraints, StepMode mode = StepMode::visited);
Input make_input(const char* id, std::vector<Step> steps);
Configuration configuration_of(std::vector<Input> inputs);

// One high required constraint with the given id on the left wrist at (0, 0).
Constraint basic_constraint(const std::string& id);
// An input that passes validation: one visited step "s" holding
// basic_constraint(constraint_id).
Input basic_input(const std::string& id, const std::string& constraint_id = "c");

// ------------------------------------------------------------ documents

// JSON values of a configuration document, member by member.
namespace doc {

using Json = nlohmann::json;

Json cell(int x, int y, int w, int h);
Json finger(const char* hand, const char* name, const char* pose = "extended");
Json constraint(const std::string& id, const char* landmark, Json zone, const char* type,
                const char* priority = "high");
// `c` as a tolerance alternative of constraint `target`.
Json tolerance(Json c, const std::string& target);
// `c` in order group `order`.
Json ordered(Json c, int order);
Json step(const std::string& id, const char* mode, Json constraints);
// Named after its id, with action "action_<id>".
Json input(const std::string& id, bool mirror, Json steps);
Json document(Json inputs);

}  // namespace doc

// One input: the left wrist raised above the left shoulder fires "raise"
// (action "jump").
inline constexpr const char* raise_config = R"({"schema_version": 2, "inputs": [
  {"id": "raise", "name": "Raise", "action": "jump",
   "steps": [{"id": "up", "constraints": [
     {"id": "hand_up", "landmark": "left_wrist", "cell": [7, -2, 3, 3], "type": "required", "priority": "high"}]}]}]})";

// Same shape with the right wrist, so a reload is visible in the events.
inline constexpr const char* wave_config = R"({"schema_version": 2, "inputs": [
  {"id": "wave", "name": "Wave", "action": "hello",
   "steps": [{"id": "up", "constraints": [
     {"id": "hand_up", "landmark": "right_wrist", "cell": [-1, -2, 3, 3], "type": "required", "priority": "high"}]}]}]})";

// raise_config with more members of its input after the action, written as
// they go in the text: raise_with(R"(, "cooldown_ms": 400)").
std::string raise_with(const std::string& members);

// One change to a document: the member at a JSON pointer set to a JSON text,
// or removed (value null).
struct Edit {
    std::string pointer;
    const char* value;
};

// `base` (JSON text) with `edits` applied in order, as compact JSON text.
std::string edited(const char* base, const std::vector<Edit>& edits);

// `depth` arrays, each holding the next, around the text `inner`.
std::string nested_arrays(int depth, const std::string& inner);

// Documents of one wide value, each as long as fits in `bytes`: the shapes a
// reader must handle in time linear in their size. None is a valid
// configuration. `name` suits a file name, `shape` a report.
struct WideDocument {
    const char* name;
    const char* shape;
    std::string text;
};
std::vector<WideDocument> wide_documents(std::size_t bytes);
// Wide values as the inputs of an otherwise plain document, and as its
// unknown members.
std::vector<WideDocument> wide_input_documents(std::size_t bytes);

}  // namespace tova::test
