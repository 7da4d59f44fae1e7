// Valid configurations the packet and load targets run against, and the
// seed generator writes into the configuration corpus. Between them they use
// steps of every mode, order groups, interactions, finger conditions,
// tolerance constraints, mirroring, keyboard actions, every action mode,
// recordings and the controls.
#pragma once

#include <cstddef>
#include <string>

#include "testkit/configs.hpp"

namespace tova::fuzz {

// Pairs a label with the JSON text of one configuration; samples() makes one tracker per entry, in
// array order, from the text alone.
struct SampleConfig {
    const char* name;
    // Must stay valid for the whole process, since samples() hands it to tova_create and
    // input_names; for "raise" it points into raise_sample's buffer.
    const char* json;
};

// Built at start-up from test::raise_with with a cooldown_ms fragment and a trailing newline. As
// an inline variable defined above sample_configs in the same header, it is initialised before the
// array takes its c_str(), so that pointer never reads an unbuilt string.
inline const std::string raise_sample = test::raise_with(R"(, "cooldown_ms": 400)") + "\n";

// Every entry must be accepted by tova_create: samples() reports a finding for a rejected one.
// Position matters, because reset_sample picks an entry by a packet input's first byte modulo the
// count: with these three entries, byte 4 gives 4 % 3 = 1, "grab", and byte 5 gives 2, "rich".
// Appending or reordering entries therefore changes which configuration each existing corpus input
// runs against.
inline const SampleConfig sample_configs[] = {
    {"raise", raise_sample.c_str()},
    {"grab", R"({"schema_version": 2, "tracking": {"hands": true}, "inputs": [
  {"id": "grab", "name": "", "action": "",
   "steps": [{"id": "s", "constraints": [
     {"id": "g", "landmark": "right_wrist", "cell": [-9, -9, 27, 27], "type": "interaction", "priority": "high",
      "interaction": {"hand": "right", "gesture": "fist", "hold_ms": 100}}]}]}]}
)"},
    {"rich", R"({"schema_version": 2,
 "tracking": {"hands": true},
 "controls": {"restart": {"gesture": "fist", "hand": "right"},
              "recalibrate": {"gesture": "v", "hand": "left"},
              "record_toggle": {"gesture": "thumb", "hand": "left"},
              "validation_ms": 300, "post_gesture_delay_ms": 1000},
 "inputs": [
  {"id": "wave", "name": "Wave left", "action": "hello", "mirror": true,
   "keyboard": [{"keys": [17, 65]}, {"text": "h\u00e9!"}],
   "space": "body", "max_duration_ms": 1500, "cooldown_ms": 300,
   "constraints": [{"id": "no_low", "landmark": "left_hand", "cell": [0, 12, 9, 3], "type": "forbidden", "priority": "high"}],
   "fingers": [{"hand": "left", "finger": "index", "pose": "extended", "stable_ms": 50, "grace_ms": 0}],
   "steps": [
     {"id": "out", "mode": "visited", "hold_ms": 0, "constraints": [
       {"id": "out_l", "landmark": "left_wrist", "cell": [9, 1, 3, 4], "type": "required", "priority": "high"},
       {"id": "out_tol", "landmark": "left_wrist", "cell": [8, 1, 1, 4], "type": "required", "priority": "low", "tolerance_for": "out_l"}]},
     {"id": "in", "mode": "simultaneous", "hold_ms": 100, "constraints": [
       {"id": "in_l", "landmark": "left_wrist", "cell": [6, 1], "type": "trigger", "priority": "high"},
       {"id": "head_still", "landmark": "head", "cell": [3, -1, 3, 3], "type": "forbidden", "priority": "low"}]}],
   "recordings": [{"landmark": "left_wrist", "points": [[9.5, 2], [6.25, 1.5], [-9, 17.5]]}]},
  {"id": "swipe", "name": "Swipe", "action": "next", "action_mode": "hold",
   "keyboard": [{"text": "go"}, {"keys": [39]}],
   "steps": [
     {"id": "sweep", "mode": "ordered", "constraints": [
       {"id": "a", "landmark": "right_wrist", "cell": [-1, 4, 2, 3], "type": "required", "priority": "high", "order": 1},
       {"id": "a2", "landmark": "right_wrist", "cell": [-1, 1, 2, 3], "type": "required", "priority": "high", "order": 1},
       {"id": "b", "landmark": "right_wrist", "cell": [3, 4, 2, 3], "type": "required", "priority": "high", "order": 2},
       {"id": "c", "landmark": "right_elbow", "cell": [0, 4, 3, 4], "type": "required", "priority": "high", "order": 1,
        "fingers": [{"hand": "right", "finger": "thumb", "pose": "closed"}]}]}]},
  {"id": "pinch", "name": "Pinch", "action": "select", "action_mode": "repeat", "repeat_interval_ms": 100,
   "steps": [
     {"id": "ready", "constraints": [
       {"id": "r", "landmark": "right_wrist", "cell": [-9, -9, 27, 27], "type": "interaction", "priority": "high",
        "interaction": {"hand": "right", "gesture": "ok", "hold_ms": 0}}],
      "fingers": [{"hand": "right", "finger": "pinky", "pose": "extended", "stable_ms": 500, "grace_ms": 300},
                  {"hand": "left", "finger": "pinky", "pose": "closed"}]}]},
  {"id": "squat", "name": "Squat", "action": "duck",
   "steps": [{"id": "low", "constraints": [
     {"id": "hips", "landmark": "left_hip", "cell": [5, 10, 4, 3], "type": "required", "priority": "high"},
     {"id": "knees", "landmark": "right_knee", "cell": [0, 14, 4, 4], "type": "forbidden", "priority": "low"}]}]}]}
)"},
};

// Derived from the array's size, so it follows added entries without edits; here it is 3, the
// modulus reset_sample uses, which is never 0 while the array has an entry.
inline constexpr std::size_t sample_config_count = sizeof(sample_configs) / sizeof(sample_configs[0]);

}  // namespace tova::fuzz
