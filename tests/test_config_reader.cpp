// Reading configuration documents: document rules (size, syntax, nesting,
// schema version), the strict key and value rules of every object, the order
// in which faults are reported, and the records a document reads into.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "config/json_rules.hpp"
#include "config/reader.hpp"
#include "support/config_equal.hpp"
#include "testkit/configs.hpp"

namespace {

using nlohmann::json;
using tova::test::nested_arrays;
using tova::test::Edit;
using tova_test::mismatch;
using tova_test::outcome_of;

// A valid document that exercises every object of the format. Rows of the
// tables below change one or two places in it.
const char* const base_document = R"({
  "schema_version": 2,
  "tracking": {"hands": true},
  "controls": {
    "restart": {"gesture": "fist", "hand": "right"},
    "recalibrate": {"gesture": "open_palm", "hand": "left"},
    "validation_ms": 300
  },
  "inputs": [
    {
      "id": "wave",
      "name": "Wave",
      "action": "next",
      "keyboard": [{"keys": [17, 67]}, {"text": "h\u00e9"}],
      "mirror": true,
      "space": "body",
      "max_duration_ms": 2500,
      "cooldown_ms": 400,
      "action_mode": "repeat",
      "repeat_interval_ms": 150,
      "constraints": [
        {"id": "guard", "landmark": "nose", "cell": [-9, -9, 27, 3], "type": "forbidden", "priority": "high"}
      ],
      "fingers": [{"hand": "right", "finger": "thumb", "pose": "closed", "stable_ms": 60, "grace_ms": 0}],
      "steps": [
        {
          "id": "raise",
          "mode": "ordered",
          "hold_ms": 200,
          "constraints": [
            {"id": "up", "landmark": "left_hand", "cell": [3, 4], "type": "required", "priority": "high",
             "order": 1, "fingers": [{"hand": "left", "finger": "index", "pose": "extended"}]},
            {"id": "up_alt", "landmark": "left_wrist", "cell": [3, 5], "type": "required", "priority": "low",
             "tolerance_for": "up"}
          ],
          "fingers": [{"hand": "left", "finger": "pinky", "pose": "closed"}]
        },
        {
          "id": "fire",
          "constraints": [
            {"id": "press", "landmark": "right_wrist", "cell": [5, 5, 2, 2], "type": "interaction",
             "priority": "high", "interaction": {"hand": "right", "gesture": "fist", "hold_ms": 100}}
          ]
        }
      ],
      "recordings": [{"landmark": "head", "points": [[1, 2], [0.5, -3.25]]}]
    }
  ]
})";

// Prefixes of nlohmann::json's own exception messages, for rows where the library finds the fault
// rather than the reader. 403 comes from at() on a missing key and 302 from get() on a value of
// the wrong type. 304 comes from at() with a key on a non-object, and 101 from a syntax error.
constexpr const char* out_of_range_403 = "[json.exception.out_of_range.403]";
constexpr const char* type_error_302 = "[json.exception.type_error.302]";
constexpr const char* type_error_304 = "[json.exception.type_error.304]";
constexpr const char* parse_error_101 = "[json.exception.parse_error.101]";


// One table row: the edits, applied to a fresh copy of base_document, and the message that reading
// the result must produce. The two are compared through mismatch, which returns an empty string
// when the outcome matches.
struct Row {
    // Each edit sets the JSON pointer to the given JSON text, or removes that key when the value
    // is null, as the label from describe shows.
    std::vector<Edit> edits;
    std::string expected;  // "" = accepted
};

// Every call starts from the unchanged base_document, so rows never see each other's edits.
std::string edited(const std::vector<Edit>& edits) { return tova::test::edited(base_document, edits); }

// Builds the failure label from the edits alone, so a failing row can be found in its table. For
// example, {"/inputs/0/mirror", nullptr} gives "/inputs/0/mirror = (removed); ".
std::string describe(const Row& row) {
    std::string text;
    for (const Edit& edit : row.edits) {
        text += edit.pointer + " = " + (edit.value ? edit.value : "(removed)") + "; ";
    }
    return text;
}

// Reads each edited document and expects its outcome to match the row. EXPECT rather than ASSERT
// lets every row of a table run and report, even after one has failed.
void check_rows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        // Building the text outside the lambda keeps any fault in applying the edits out of the
        // outcome being compared.
        const std::string text = edited(row.edits);
        EXPECT_EQ(mismatch(outcome_of([&] { tova::parse_configuration(text); }), row.expected), "")
            << describe(row);
    }
}

// Like check_rows, but for whole texts not derived from base_document. Only the first 200
// characters label a failure, since some of these texts are a full MiB.
void check_text(const std::string& text, const std::string& expected) {
    EXPECT_EQ(mismatch(outcome_of([&] { tova::parse_configuration(text); }), expected), "")
        << text.substr(0, 200);
}

// Reads the base document and compares it with records built by hand. Fields the test leaves unset
// must equal the reader's defaults, so this also pins the defaults used for keys the document
// leaves out, such as finger timings.
TEST(ConfigReader, BaseDocumentReadsIntoExactRecords) {
    const tova::Configuration read = tova::parse_configuration(base_document);

    tova::Configuration expected;
    expected.tracking.hands = true;
    expected.controls.restart = {tova::HandGesture::fist, tova::Hand::right};
    expected.controls.recalibrate = {tova::HandGesture::open_palm, tova::Hand::left};
    expected.controls.validation_ms = 300;

    tova::Input input;
    input.id = "wave";
    input.name = "Wave";
    input.action = "next";
    input.keyboard = {{tova::KeyboardActionKind::keys, {17, 67}, ""},
                      {tova::KeyboardActionKind::text, {}, "h\xC3\xA9"}};
    input.mirror = true;
    input.space = tova::Space::body;
    input.max_duration_ms = 2500;
    input.cooldown_ms = 400;
    input.action_mode = tova::ActionMode::repeat;
    input.repeat_interval_ms = 150;

    tova::Constraint guard;
    guard.id = "guard";
    // The landmark name nose must read as index 0. Priority is left at its default, which must
    // therefore equal the document's high.
    guard.landmark = 0;
    // A four-number cell is kept as written, negative origin included.
    guard.cell = {-9, -9, 27, 3};
    guard.type = tova::ConstraintType::forbidden;
    input.constraints = {guard};
    // Explicit stable_ms and grace_ms values are kept, even a grace of 0.
    input.fingers = {{tova::Hand::right, tova::Finger::thumb, tova::FingerPose::closed, 60, 0}};

    tova::Step raise;
    raise.id = "raise";
    raise.mode = tova::StepMode::ordered;
    raise.hold_ms = 200;
    tova::Constraint up;
    up.id = "up";
    // left_hand here and left_wrist below must both read as index 15.
    up.landmark = 15;
    // A two-number cell is widened to a width and height of 1.
    up.cell = {3, 4, 1, 1};
    up.order = 1;
    // Finger conditions written without stable_ms and grace_ms must read as 100 and 150.
    up.fingers = {{tova::Hand::left, tova::Finger::index, tova::FingerPose::extended, 100, 150}};
    tova::Constraint up_alt;
    up_alt.id = "up_alt";
    up_alt.landmark = 15;
    up_alt.cell = {3, 5, 1, 1};
    up_alt.priority = tova::Priority::low;
    up_alt.tolerance_for = "up";
    raise.constraints = {up, up_alt};
    raise.fingers = {{tova::Hand::left, tova::Finger::pinky, tova::FingerPose::closed, 100, 150}};

    // fire names no mode or hold_ms, so its record keeps the Step defaults.
    tova::Step fire;
    fire.id = "fire";
    tova::Constraint press;
    press.id = "press";
    // right_wrist must read as index 16.
    press.landmark = 16;
    press.cell = {5, 5, 2, 2};
    press.type = tova::ConstraintType::interaction;
    press.interaction = tova::Interaction{tova::Hand::right, tova::HandGesture::fist, 100};
    fire.constraints = {press};
    input.steps = {raise, fire};

    // head must read as index 33. JSON numbers, integer or not, become float coordinates.
    input.recordings = {{33, {{1.0f, 2.0f}, {0.5f, -3.25f}}}};
    expected.inputs = {input};

    // first_difference names the first field that differs, so an empty result means every field
    // matched.
    EXPECT_EQ(tova_test::first_difference(read, expected), "");
}

// Only schema_version and inputs are required; everything else must equal a default-constructed
// Configuration. The explicit checks below pin several defaults by value, so a change to
// Configuration's initializers shows up here.
TEST(ConfigReader, MinimalDocumentHasAllDefaults) {
    const tova::Configuration read = tova::parse_configuration(R"({"schema_version": 2, "inputs": []})");
    EXPECT_EQ(tova_test::first_difference(read, tova::Configuration{}), "");
    EXPECT_TRUE(read.inputs.empty());
    EXPECT_FALSE(read.tracking.hands);
    // validation_ms defaults to 250. post_gesture_delay_ms defaults to 1000, the only value the
    // reader accepts for it (see the controls table).
    EXPECT_EQ(read.controls.validation_ms, 250);
    EXPECT_EQ(read.controls.post_gesture_delay_ms, 1000);
    EXPECT_EQ(read.controls.restart.gesture, tova::HandGesture::none);
    EXPECT_EQ(read.controls.record_toggle.hand, tova::Hand::left);
}

// Removes every optional key of the base input and the whole controls object. tracking becomes an
// empty object, to show that an object without hands still reads hands as false.
TEST(ConfigReader, OmittedOptionalFieldsTakeTheirDefaults) {
    const tova::Configuration read = tova::parse_configuration(edited({
        {"/inputs/0/steps/1/constraints/0/interaction/hold_ms", nullptr},
        {"/inputs/0/mirror", nullptr},
        {"/inputs/0/space", nullptr},
        {"/inputs/0/action_mode", nullptr},
        {"/inputs/0/repeat_interval_ms", nullptr},
        {"/inputs/0/max_duration_ms", nullptr},
        {"/inputs/0/cooldown_ms", nullptr},
        {"/inputs/0/keyboard", nullptr},
        {"/inputs/0/constraints", nullptr},
        {"/inputs/0/fingers", nullptr},
        {"/inputs/0/recordings", nullptr},
        {"/controls", nullptr},
        {"/tracking", "{}"},
    }));
    const tova::Input& input = read.inputs.at(0);
    // An interaction without hold_ms reads a hold of 0.
    EXPECT_EQ(input.steps[1].constraints[0].interaction->hold_ms, 0);
    EXPECT_FALSE(input.mirror);
    EXPECT_EQ(input.space, tova::Space::calibrated);
    EXPECT_EQ(input.action_mode, tova::ActionMode::single_press);
    // repeat_interval_ms keeps its default of 200 even though the default action_mode is
    // single_press.
    EXPECT_EQ(input.repeat_interval_ms, 200);
    EXPECT_EQ(input.max_duration_ms, 0);
    EXPECT_EQ(input.cooldown_ms, 0);
    EXPECT_TRUE(input.keyboard.empty());
    EXPECT_TRUE(input.constraints.empty());
    EXPECT_TRUE(input.fingers.empty());
    EXPECT_TRUE(input.recordings.empty());
    // Step 1 never had mode, hold_ms or fingers in the base document, so these checks show the
    // Step defaults rather than the effect of removals.
    EXPECT_EQ(input.steps[1].mode, tova::StepMode::visited);
    EXPECT_EQ(input.steps[1].hold_ms, 0);
    EXPECT_TRUE(input.steps[1].fingers.empty());
    // up_alt names no interaction, so the optional stays empty.
    EXPECT_FALSE(input.steps[0].constraints[1].interaction.has_value());
    EXPECT_FALSE(read.tracking.hands);
    EXPECT_EQ(read.controls.validation_ms, 250);
}

// schema_version must be a JSON integer equal to 2, and values that are not integers fail the type
// test before the range test. 2^64 is beyond the unsigned 64-bit range and is held as a float,
// while 2^64 − 1 is an integer and fails only the range test.
TEST(ConfigReader, SchemaVersionIsCheckedBeforeAnythingElse) {
    // A missing version fails inside at(). When an unknown key is also present, the version error
    // still wins, so the version is read before the keys are checked.
    check_rows({
        {{{"/schema_version", "2.0"}}, "schema_version must be an integer"},
        {{{"/schema_version", "\"2\""}}, "schema_version must be an integer"},
        {{{"/schema_version", "null"}}, "schema_version must be an integer"},
        {{{"/schema_version", "[2]"}}, "schema_version must be an integer"},
        {{{"/schema_version", "18446744073709551616"}}, "schema_version must be an integer"},
        {{{"/schema_version", "3"}}, "schema_version is out of range"},
        {{{"/schema_version", "1"}}, "schema_version is out of range"},
        {{{"/schema_version", "-2"}}, "schema_version is out of range"},
        {{{"/schema_version", "18446744073709551615"}}, "schema_version is out of range"},
        {{{"/schema_version", nullptr}}, out_of_range_403},
        {{{"/extra", "1"}, {"/schema_version", "3"}}, "schema_version is out of range"},
    });
    // A top-level array or string has no keys, so at() itself throws 304 before any reader
    // message. An empty object fails on the missing version.
    check_text("[]", type_error_304);
    check_text("\"text\"", type_error_304);
    check_text("{}", out_of_range_403);
}

// Keys match case-sensitively, and an unknown key is reported before any value of its object is
// read. With two unknown keys, the first in sorted order is named, since nlohmann::json keeps
// object keys sorted; even the empty key is reported. inputs is required, tracking and controls
// may be left out but must be objects when present, and hands must be a real boolean.
TEST(ConfigReader, TopLevelTrackingAndControls) {
    // Integers below their minimum give "Integer out of range", while integers above their maximum
    // and non-integers give "Expected a bounded integer". post_gesture_delay_ms accepts only 1000
    // and validation_ms accepts 100..1000. A binding needs a gesture and a hand, gesture read
    // first, and the bindings are read before validation_ms. Duplicates are judged by gesture and
    // hand together: fist with right repeats restart, while fist with left is allowed.
    check_rows({
        {{{"/extra", "1"}}, "Unknown configuration field: extra"},
        {{{"/zz", "1"}, {"/aa", "1"}}, "Unknown configuration field: aa"},
        {{{"/", "1"}}, "Unknown configuration field: "},
        {{{"/Inputs", "[]"}}, "Unknown configuration field: Inputs"},
        {{{"/inputs", nullptr}}, out_of_range_403},
        {{{"/inputs", "{}"}}, "Expected a bounded array"},
        {{{"/inputs", "null"}}, "Expected a bounded array"},
        {{{"/inputs", "[]"}}, ""},
        {{{"/inputs/0", "5"}}, "Expected a JSON object"},
        {{{"/tracking", "null"}}, "Expected a JSON object"},
        {{{"/tracking", "[]"}}, "Expected a JSON object"},
        {{{"/tracking/hands", "\"true\""}}, type_error_302},
        {{{"/tracking/hands", "null"}}, type_error_302},
        {{{"/tracking/Hands", "true"}}, "Unknown configuration field: Hands"},
        {{{"/controls", "null"}}, "Expected a JSON object"},
        {{{"/controls/post_gesture_delay_ms", "999"}}, "Integer out of range"},
        {{{"/controls/post_gesture_delay_ms", "1001"}}, "Expected a bounded integer"},
        {{{"/controls/post_gesture_delay_ms", "1000"}}, ""},
        {{{"/controls/post_gesture_delay_ms", "1000.0"}}, "Expected a bounded integer"},
        {{{"/controls/validation_ms", "99"}}, "Integer out of range"},
        {{{"/controls/validation_ms", "1001"}}, "Expected a bounded integer"},
        {{{"/controls/validation_ms", "100"}}, ""},
        {{{"/controls/validation_ms", "1000"}}, ""},
        {{{"/controls/validation_ms", "null"}}, "Expected a bounded integer"},
        {{{"/controls/restart", "{\"hand\": \"left\"}"}}, out_of_range_403},
        {{{"/controls/restart", "{\"gesture\": \"fist\"}"}}, out_of_range_403},
        {{{"/controls/restart", "{\"gesture\": \"wave\", \"hand\": \"middle\"}"}}, "Unknown option: wave"},
        {{{"/controls/restart/gesture", "\"Fist\""}}, "Unknown option: Fist"},
        {{{"/controls/restart/hand", "1"}}, type_error_302},
        {{{"/controls/restart/extra", "1"}}, "Unknown configuration field: extra"},
        {{{"/controls/record_toggle", "null"}}, "Expected a JSON object"},
        // Bindings are read in the order restart, recalibrate, record_toggle.
        {{{"/controls/record_toggle/gesture", "\"x\""}, {"/controls/restart/gesture", "\"y\""}},
         "Unknown option: y"},
        {{{"/controls/restart/gesture", "\"x\""}, {"/controls/validation_ms", "0"}}, "Unknown option: x"},
        {{{"/controls/record_toggle", "{\"gesture\": \"fist\", \"hand\": \"right\"}"}},
         "Each hand gesture can control only one action; choose a different binding"},
        {{{"/controls/record_toggle", "{\"gesture\": \"fist\", \"hand\": \"left\"}"}}, ""},
        // An unknown key is reported before any value of its object is read.
        {{{"/controls/restart/gesture", "\"x\""}, {"/controls/zzz", "1"}}, "Unknown configuration field: zzz"},
    });
}

// Input keys are checked for unknown names first, then read in this order: id, name, action,
// keyboard, mirror, action_mode, repeat_interval_ms, space, max_duration_ms, cooldown_ms,
// constraints, fingers, steps, recordings. Each two-edit row breaks two neighbours in this list
// and expects the earlier one's message, so reordering the reads changes these rows.
TEST(ConfigReader, InputKeysInReadingOrder) {
    // The bounds are repeat_interval_ms 20..60000, and max_duration_ms and cooldown_ms 0..10000.
    // Forms such as 1e4 or 10000.0 are floats to the parser and fail. The most negative 64-bit
    // integer is still an integer and gets the below-minimum message, while one less becomes a
    // float. constraints may be left out, but an input without steps fails the later step-count
    // check.
    check_rows({
        {{{"/inputs/0/bogus", "1"}}, "Unknown configuration field: bogus"},
        {{{"/inputs/0/bogus", "1"}, {"/inputs/0/id", nullptr}}, "Unknown configuration field: bogus"},
        {{{"/inputs/0/id", nullptr}}, out_of_range_403},
        {{{"/inputs/0/name", nullptr}}, out_of_range_403},
        {{{"/inputs/0/action", nullptr}}, out_of_range_403},
        {{{"/inputs/0/name", "null"}}, type_error_302},
        {{{"/inputs/0/name", nullptr}, {"/inputs/0/id", "5"}}, type_error_302},
        {{{"/inputs/0/action", nullptr}, {"/inputs/0/name", "5"}}, type_error_302},
        {{{"/inputs/0/keyboard/0/keys", "[0]"}, {"/inputs/0/action", nullptr}}, out_of_range_403},
        {{{"/inputs/0/keyboard/0/keys", "[0]"}, {"/inputs/0/mirror", "1"}}, "Integer out of range"},
        {{{"/inputs/0/mirror", "\"true\""}}, type_error_302},
        {{{"/inputs/0/mirror", "null"}}, type_error_302},
        {{{"/inputs/0/mirror", "1"}, {"/inputs/0/action_mode", "\"x\""}}, type_error_302},
        {{{"/inputs/0/action_mode", "\"Hold\""}}, "Unknown option: Hold"},
        {{{"/inputs/0/action_mode", "1"}}, type_error_302},
        {{{"/inputs/0/action_mode", "\"x\""}, {"/inputs/0/repeat_interval_ms", "5"}}, "Unknown option: x"},
        {{{"/inputs/0/repeat_interval_ms", "19"}}, "Integer out of range"},
        {{{"/inputs/0/repeat_interval_ms", "60001"}}, "Expected a bounded integer"},
        {{{"/inputs/0/repeat_interval_ms", "20"}}, ""},
        {{{"/inputs/0/repeat_interval_ms", "60000"}}, ""},
        {{{"/inputs/0/repeat_interval_ms", "19"}, {"/inputs/0/space", "\"x\""}}, "Integer out of range"},
        {{{"/inputs/0/space", "\"Body\""}}, "Unknown option: Body"},
        {{{"/inputs/0/space", "\"x\""}, {"/inputs/0/max_duration_ms", "-1"}}, "Unknown option: x"},
        {{{"/inputs/0/max_duration_ms", "10000"}}, ""},
        {{{"/inputs/0/max_duration_ms", "10001"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "1e4"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "10000.0"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "-1"}}, "Integer out of range"},
        {{{"/inputs/0/max_duration_ms", "\"5\""}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "true"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "null"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "18446744073709551615"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "18446744073709551616"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "-9223372036854775808"}}, "Integer out of range"},
        {{{"/inputs/0/max_duration_ms", "-9223372036854775809"}}, "Expected a bounded integer"},
        {{{"/inputs/0/max_duration_ms", "10001"}, {"/inputs/0/cooldown_ms", "-1"}}, "Expected a bounded integer"},
        {{{"/inputs/0/cooldown_ms", "10001"}}, "Expected a bounded integer"},
        {{{"/inputs/0/cooldown_ms", "-1"}, {"/inputs/0/constraints", "null"}}, "Integer out of range"},
        {{{"/inputs/0/constraints/0/landmark", "\"x\""}, {"/inputs/0/fingers", "null"}}, "Unknown landmark: x"},
        {{{"/inputs/0/fingers/0/hand", "\"x\""}, {"/inputs/0/steps", "null"}}, "Unknown option: x"},
        {{{"/inputs/0/steps/0/mode", "\"x\""}, {"/inputs/0/recordings", "null"}}, "Unknown option: x"},
        {{{"/inputs/0/constraints", "null"}}, "Expected a bounded array"},
        {{{"/inputs/0/fingers", "{}"}}, "Expected a bounded array"},
        {{{"/inputs/0/steps", "null"}}, "Expected a bounded array"},
        {{{"/inputs/0/recordings", "{}"}}, "Expected a bounded array"},
        {{{"/inputs/0/constraints", nullptr}}, ""},
        {{{"/inputs/0/steps", nullptr}}, "Generic inputs need 1..64 steps"},
    });
}

// Each keyboard action is an object holding exactly one of keys or text. The test is on presence,
// so keys and text both set to null still count as both given. text must be a string, possibly
// empty, and keys must be an array of codes from 1 to 255.
TEST(ConfigReader, KeyboardActions) {
    // Some inputs pass the reader and are refused by a later check whose message names the input,
    // wave: the code 255, an empty key list and a repeated code. Actions are read in array order
    // and the first fault stops reading, so a broken action 0 hides one in action 1.
    check_rows({
        {{{"/inputs/0/keyboard", "{}"}}, "Expected a bounded array"},
        {{{"/inputs/0/keyboard", "null"}}, "Expected a bounded array"},
        {{{"/inputs/0/keyboard", "[]"}}, ""},
        {{{"/inputs/0/keyboard/0", "{}"}}, "Keyboard action requires keys or text, exclusively"},
        {{{"/inputs/0/keyboard/0", "{\"keys\": [17], \"text\": \"a\"}"}},
         "Keyboard action requires keys or text, exclusively"},
        {{{"/inputs/0/keyboard/0", "{\"keys\": null, \"text\": null}"}},
         "Keyboard action requires keys or text, exclusively"},
        {{{"/inputs/0/keyboard/0", "{\"keys\": [17], \"extra\": 1}"}}, "Unknown configuration field: extra"},
        {{{"/inputs/0/keyboard/0", "[17]"}}, "Expected a JSON object"},
        {{{"/inputs/0/keyboard/0", "{\"text\": null}"}}, type_error_302},
        {{{"/inputs/0/keyboard/0", "{\"text\": 5}"}}, type_error_302},
        {{{"/inputs/0/keyboard/0", "{\"keys\": null}"}}, "Expected a bounded array"},
        {{{"/inputs/0/keyboard/0", "{\"keys\": \"17\"}"}}, "Expected a bounded array"},
        {{{"/inputs/0/keyboard/0/keys", "[0]"}}, "Integer out of range"},
        {{{"/inputs/0/keyboard/0/keys", "[256]"}}, "Expected a bounded integer"},
        {{{"/inputs/0/keyboard/0/keys", "[255]"}},
         "Input wave: Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {{{"/inputs/0/keyboard/0/keys", "[17.0]"}}, "Expected a bounded integer"},
        {{{"/inputs/0/keyboard/0/keys", "[]"}}, "Input wave: A shortcut needs keys only"},
        {{{"/inputs/0/keyboard/0/keys", "[17, 17]"}},
         "Input wave: Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {{{"/inputs/0/keyboard/1/text", "\"\""}}, ""},
        // An error in an earlier action hides one in a later action.
        {{{"/inputs/0/keyboard/0", "{}"}, {"/inputs/0/keyboard/1/text", "5"}},
         "Keyboard action requires keys or text, exclusively"},
    });
}

// Constraint keys are read in the order id, landmark, cell, type, priority, order, tolerance_for,
// fingers, interaction, as the paired rows show. Landmark and option names are case-sensitive
// strings, so a number in their place fails with 302.
TEST(ConfigReader, ConstraintsInReadingOrder) {
    // at builds pointers into the first constraint of step 0, whose base entry is a required
    // constraint without an interaction.
    auto at = [](const char* rest) { return std::string("/inputs/0/steps/0/constraints/0") + rest; };
    // cell takes 2 or 4 integers: five exceed the array bound, and other lengths get the shape
    // message. x and y run from -9 to 17, and width and height from 1 to 27. Each number can be in
    // range while the zone is not, e.g. [17, 17, 27, 27] reaches far past 17 and fails the grid
    // test. order runs 0..1024 and tolerance_for must be a string. An interaction object needs
    // hand and gesture, and on a required constraint the later check refuses it.
    check_rows({
        {{{at("/x"), "1"}}, "Unknown configuration field: x"},
        {{{at("/id"), nullptr}}, out_of_range_403},
        {{{at("/id"), "5"}, {at("/landmark"), "\"x\""}}, type_error_302},
        {{{at("/landmark"), "\"Nose\""}}, "Unknown landmark: Nose"},
        {{{at("/landmark"), "\"\""}}, "Unknown landmark: "},
        {{{at("/landmark"), "0"}}, type_error_302},
        {{{at("/landmark"), nullptr}}, out_of_range_403},
        {{{at("/landmark"), "\"x\""}, {at("/cell"), "[]"}}, "Unknown landmark: x"},
        {{{at("/cell"), nullptr}}, out_of_range_403},
        {{{at("/cell"), "[3, 4, 2]"}}, "cell must be [x,y] or [x,y,width,height]"},
        {{{at("/cell"), "[]"}}, "cell must be [x,y] or [x,y,width,height]"},
        {{{at("/cell"), "[1]"}}, "cell must be [x,y] or [x,y,width,height]"},
        {{{at("/cell"), "[1, 2, 3, 4, 5]"}}, "Expected a bounded array"},
        {{{at("/cell"), "\"3,4\""}}, "Expected a bounded array"},
        {{{at("/cell"), "[18, 0]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[-10, 0]"}}, "Integer out of range"},
        {{{at("/cell"), "[0, 18]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[0, -10]"}}, "Integer out of range"},
        {{{at("/cell"), "[0, 0, 0, 1]"}}, "Integer out of range"},
        {{{at("/cell"), "[0, 0, 1, 0]"}}, "Integer out of range"},
        {{{at("/cell"), "[0, 0, 28, 1]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[0, 0, 1, 28]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[0.0, 0]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[0, true]"}}, "Expected a bounded integer"},
        {{{at("/cell"), "[-9, -9, 27, 27]"}}, ""},
        {{{at("/cell"), "[17, 17, 27, 27]"}}, "Constraint cell/zone outside the grid"},
        {{{at("/cell"), "[17, 17]"}}, ""},
        {{{at("/cell"), "[]"}, {at("/type"), "\"x\""}}, "cell must be [x,y] or [x,y,width,height]"},
        {{{at("/type"), nullptr}}, out_of_range_403},
        {{{at("/type"), "\"Required\""}}, "Unknown option: Required"},
        {{{at("/type"), "\"x\""}, {at("/priority"), "\"y\""}}, "Unknown option: x"},
        {{{at("/priority"), nullptr}}, out_of_range_403},
        {{{at("/priority"), "\"HIGH\""}}, "Unknown option: HIGH"},
        {{{at("/priority"), "\"y\""}, {at("/order"), "-1"}}, "Unknown option: y"},
        {{{at("/order"), "1024"}}, ""},
        {{{at("/order"), "1025"}}, "Expected a bounded integer"},
        {{{at("/order"), "-1"}}, "Integer out of range"},
        {{{at("/order"), "-1"}, {at("/tolerance_for"), "5"}}, "Integer out of range"},
        {{{at("/tolerance_for"), "null"}}, type_error_302},
        {{{at("/tolerance_for"), "5"}, {at("/fingers"), "null"}}, type_error_302},
        {{{at("/fingers"), "null"}}, "Expected a bounded array"},
        {{{at("/fingers"), "null"}, {at("/interaction"), "null"}}, "Expected a bounded array"},
        {{{at("/interaction"), "null"}}, "Expected a JSON object"},
        {{{at("/interaction"), "{}"}}, out_of_range_403},
        {{{at("/interaction"), "{\"hand\": \"left\", \"gesture\": \"fist\", \"x\": 1}"}},
         "Unknown configuration field: x"},
        // Accepted by the reader on any type; validation ties settings to the type.
        {{{at("/interaction"), "{\"hand\": \"left\", \"gesture\": \"fist\"}"}},
         "Only Interaction cells require interaction settings"},
    });
    // in builds pointers into the interaction of press, the interaction constraint of step 1.
    auto in = [](const char* rest) { return std::string("/inputs/0/steps/1/constraints/0/interaction") + rest; };
    // Interaction keys are read in the order hand, gesture, hold_ms, with hold_ms in 0..60000. A
    // gesture of none passes the reader but fails the later check. So does an interaction
    // constraint whose interaction has been removed.
    check_rows({
        {{{in("/hand"), nullptr}}, out_of_range_403},
        {{{in("/gesture"), nullptr}}, out_of_range_403},
        {{{in("/hand"), "\"x\""}, {in("/gesture"), "\"y\""}}, "Unknown option: x"},
        {{{in("/gesture"), "\"y\""}, {in("/hold_ms"), "-1"}}, "Unknown option: y"},
        {{{in("/hold_ms"), "60000"}}, ""},
        {{{in("/hold_ms"), "60001"}}, "Expected a bounded integer"},
        {{{in("/hold_ms"), "-1"}}, "Integer out of range"},
        {{{in("/gesture"), "\"none\""}}, "Invalid Interaction hand, gesture or hold time"},
        {{{"/inputs/0/steps/1/constraints/0/interaction", nullptr}},
         "Only Interaction cells require interaction settings"},
    });
}

// Finger conditions are read in the order hand, finger, pose, stable_ms, grace_ms, with stable_ms
// in 50..500 and grace_ms in 0..300. Names are case-sensitive. The same rules hold at input, step
// and constraint level.
TEST(ConfigReader, FingerConditionsInReadingOrder) {
    // A duplicate is judged by hand and finger alone. Adding left pinky extended to a step that
    // already has left pinky closed is refused, although the poses differ.
    check_rows({
        {{{"/inputs/0/fingers/0/x", "1"}}, "Unknown configuration field: x"},
        {{{"/inputs/0/fingers/0", "[]"}}, "Expected a JSON object"},
        {{{"/inputs/0/fingers/0/hand", nullptr}}, out_of_range_403},
        {{{"/inputs/0/fingers/0/finger", nullptr}}, out_of_range_403},
        {{{"/inputs/0/fingers/0/pose", nullptr}}, out_of_range_403},
        {{{"/inputs/0/fingers/0/hand", "\"x\""}, {"/inputs/0/fingers/0/finger", "\"y\""}}, "Unknown option: x"},
        {{{"/inputs/0/fingers/0/finger", "\"Index\""}, {"/inputs/0/fingers/0/pose", "\"y\""}},
         "Unknown option: Index"},
        {{{"/inputs/0/fingers/0/pose", "\"open\""}, {"/inputs/0/fingers/0/stable_ms", "1"}},
         "Unknown option: open"},
        {{{"/inputs/0/fingers/0/stable_ms", "49"}, {"/inputs/0/fingers/0/grace_ms", "999"}},
         "Integer out of range"},
        {{{"/inputs/0/fingers/0/stable_ms", "50"}}, ""},
        {{{"/inputs/0/fingers/0/stable_ms", "500"}}, ""},
        {{{"/inputs/0/fingers/0/stable_ms", "501"}}, "Expected a bounded integer"},
        {{{"/inputs/0/fingers/0/grace_ms", "300"}}, ""},
        {{{"/inputs/0/fingers/0/grace_ms", "301"}}, "Expected a bounded integer"},
        {{{"/inputs/0/fingers/0/grace_ms", "-1"}}, "Integer out of range"},
        {{{"/inputs/0/steps/0/fingers/0/pose", "\"Closed\""}}, "Unknown option: Closed"},
        {{{"/inputs/0/steps/0/constraints/0/fingers/0/finger", "\"toe\""}}, "Unknown option: toe"},
        {{{"/inputs/0/steps/0/fingers/1", "{\"hand\": \"left\", \"finger\": \"pinky\", \"pose\": \"extended\"}"}},
         "Duplicate finger binding in one scope"},
    });
}

// Step keys are read in the order id, mode, hold_ms, constraints, fingers, with hold_ms in
// 0..1000. constraints is required, and an empty list passes the reader but fails as an invalid
// step. Steps are read in array order, so when both steps have faults, step 0's is reported.
TEST(ConfigReader, StepsInReadingOrder) {
    check_rows({
        {{{"/inputs/0/steps/0/x", "1"}}, "Unknown configuration field: x"},
        {{{"/inputs/0/steps/0", "null"}}, "Expected a JSON object"},
        {{{"/inputs/0/steps/0/id", nullptr}}, out_of_range_403},
        {{{"/inputs/0/steps/0/id", "5"}, {"/inputs/0/steps/0/mode", "\"x\""}}, type_error_302},
        {{{"/inputs/0/steps/0/mode", "\"Ordered\""}}, "Unknown option: Ordered"},
        {{{"/inputs/0/steps/0/mode", "\"x\""}, {"/inputs/0/steps/0/hold_ms", "-1"}}, "Unknown option: x"},
        {{{"/inputs/0/steps/0/hold_ms", "1000"}}, ""},
        {{{"/inputs/0/steps/0/hold_ms", "1001"}}, "Expected a bounded integer"},
        {{{"/inputs/0/steps/0/hold_ms", "-1"}, {"/inputs/0/steps/0/constraints", nullptr}}, "Integer out of range"},
        {{{"/inputs/0/steps/0/constraints", nullptr}}, out_of_range_403},
        {{{"/inputs/0/steps/0/constraints", "null"}, {"/inputs/0/steps/0/fingers/0/hand", "\"x\""}},
         "Expected a bounded array"},
        {{{"/inputs/0/steps/0/fingers", "null"}}, "Expected a bounded array"},
        {{{"/inputs/0/steps/0/constraints", "[]"}}, "Invalid step"},
        {{{"/inputs/0/steps/1/constraints/0/landmark", "\"x\""}, {"/inputs/0/steps/0/mode", "\"y\""}},
         "Unknown option: y"},
    });
}

// A recording needs a landmark name, read before points, and a points array that may be empty.
// Each point is an array of at most two elements. A shorter point or a non-number element is an
// invalid point, and this is checked before the grid test.
TEST(ConfigReader, RecordingsAndPoints) {
    // Coordinates are rounded to float first and must then lie on the grid. -9 and 17.999 are
    // inside; 18 and -9.001 are not. 17.9999999999 rounds to 18.0f and so falls outside. Values
    // far beyond the float range, and the largest unsigned 64-bit integer, are outside too.
    // Recordings also accept hand landmarks such as left_hand.
    check_rows({
        {{{"/inputs/0/recordings/0/x", "1"}}, "Unknown configuration field: x"},
        {{{"/inputs/0/recordings/0/landmark", nullptr}}, out_of_range_403},
        {{{"/inputs/0/recordings/0/landmark", "\"HEAD\""}}, "Unknown landmark: HEAD"},
        {{{"/inputs/0/recordings/0/landmark", "33"}}, type_error_302},
        {{{"/inputs/0/recordings/0/landmark", "\"x\""}, {"/inputs/0/recordings/0/points", "null"}},
         "Unknown landmark: x"},
        {{{"/inputs/0/recordings/0/points", nullptr}}, out_of_range_403},
        {{{"/inputs/0/recordings/0/points", "null"}}, "Expected a bounded array"},
        {{{"/inputs/0/recordings/0/points", "[]"}}, ""},
        {{{"/inputs/0/recordings/0/points/0", "[1]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[0.5, true]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[null, 1]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[\"1\", 1]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[1, 2, 3]"}}, "Expected a bounded array"},
        {{{"/inputs/0/recordings/0/points/0", "\"1,2\""}}, "Expected a bounded array"},
        {{{"/inputs/0/recordings/0/points/0", "{\"x\": 1, \"y\": 2}"}}, "Expected a bounded array"},
        {{{"/inputs/0/recordings/0/points/0", "[-9, 17.999]"}}, ""},
        {{{"/inputs/0/recordings/0/points/0", "[17.9999999999]"}}, "Invalid recorded point"},
        {{{"/inputs/0/recordings/0/points/0", "[18, 0]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/points/0", "[0, -9.001]"}}, "Recorded point outside grid"},
        // Rounds to 18.0f, which lies outside the grid.
        {{{"/inputs/0/recordings/0/points/0", "[17.9999999999, 0]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/points/0", "[1e39, 0]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/points/0", "[0, -1e300]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/points/0", "[3.5e38, 0]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/points/0", "[18446744073709551615, 0]"}}, "Recorded point outside grid"},
        {{{"/inputs/0/recordings/0/landmark", "\"left_hand\""}}, ""},
    });
}

// Conversion to float rounds to the nearest value, with ties to even, and values too small for a
// float become 0. 1 + 2^-24 lies exactly between 1 and 1 + 2^-23, so it goes to 1, whose last
// mantissa bit is even. 1 + 3·2^-24 lies between 1 + 2^-23 and 1 + 2^-22, so it goes up to 1 +
// 2^-22, about 1.00000024.
TEST(ConfigReader, PointsRoundToTheNearestFloat) {
    const std::vector<std::pair<const char*, float>> cases = {
        {"0.1", 0.1f},
        {"2", 2.0f},
        {"-9", -9.0f},
        {"1e-50", 0.0f},
        {"1.000000059604644775390625", 1.0f},           // halfway: ties to the even neighbour below
        {"1.000000178813934326171875", 1.00000024f},    // halfway: ties to the even neighbour above
    };
    for (const auto& [text, expected] : cases) {
        const tova::Configuration read =
            tova::parse_configuration(edited({{"/inputs/0/recordings/0/points/0", (std::string("[") + text + ", 0]").c_str()}}));
        // The comparison is exact: the conversion must give this one float, not merely a close
        // one.
        EXPECT_EQ(read.inputs[0].recordings[0].points[0].x, expected) << text;
    }
}

// nearest_float keeps ties to even at the top of the range too. The largest float is (2 −
// 2^-23)·2^127, and the point halfway to 2^128 is (2 − 2^-24)·2^127. Values below that point round
// to the largest float. At it, the tie goes to 2^128, because the largest float's last mantissa
// bit is odd; 2^128 is out of range and becomes infinity.
TEST(ConfigReader, NearestFloatBeyondTheFloatRange) {
    const float largest = std::numeric_limits<float>::max();
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tova::nearest_float(json(static_cast<double>(largest))), largest);
    EXPECT_EQ(tova::nearest_float(json(3.4028235e38 * 1.0000000001)), largest);
    EXPECT_EQ(tova::nearest_float(json(0x1.fffffefffffffp+127)), largest);  // just below halfway
    EXPECT_EQ(tova::nearest_float(json(0x1.ffffffp+127)), infinity);        // halfway: ties to even
    EXPECT_EQ(tova::nearest_float(json(-0x1.ffffffp+127)), -infinity);
    EXPECT_EQ(tova::nearest_float(json(1e300)), infinity);
    EXPECT_EQ(tova::nearest_float(json(-1e300)), -infinity);
    // 2^64 − 1 needs 64 significant bits and rounds up to 2^64.
    EXPECT_EQ(tova::nearest_float(json(std::uint64_t{18446744073709551615u})), 18446744073709551616.0f);
    // -(2^24 + 1) lies halfway between -2^24 and -(2^24 + 2); the tie goes to -2^24, whose
    // mantissa is even.
    EXPECT_EQ(tova::nearest_float(json(std::int64_t{-16777217})), -16777216.0f);
}

// Builds a JSON array of `count` copies made by `element(i)`.
template <class Make>
std::string array_of(std::size_t count, Make element) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i) list.push_back(element(i));
    // Compact text that an Edit can carry as its new value.
    return list.dump();
}

// The smallest constraint the reader accepts, placed in cell [0, 0]; only its id varies between
// copies.
json plain_constraint(const std::string& id) {
    return {{"id", id}, {"landmark", "nose"}, {"cell", {0, 0}}, {"type", "required"}, {"priority", "high"}};
}

// For each list, a list of exactly the limit is read and one more element fails the array bound.
// The limits are 64 inputs and steps, 1024 constraints, 10 fingers at each level, 34 recordings,
// 2048 points, 256 keyboard actions and 255 key codes. Generated elements carry distinct ids, so
// no other rule fires first.
TEST(ConfigReader, ListLengthBoundaries) {
    auto input = [](std::size_t i) {
        return json{{"id", "i" + std::to_string(i)}, {"name", ""}, {"action", ""},
                    {"steps", {{{"id", "s"}, {"constraints", {plain_constraint("c")}}}}}};
    };
    auto step = [](std::size_t i) {
        return json{{"id", "s" + std::to_string(i)}, {"constraints", {plain_constraint("c" + std::to_string(i))}}};
    };
    auto constraint = [](std::size_t i) { return plain_constraint("k" + std::to_string(i)); };
    // Alternates the hand by parity and moves to the next finger every two entries, so ten entries
    // give ten distinct hand and finger pairs. The eleventh repeats left thumb, yet the array
    // bound is what gets reported, so the length is checked before the elements.
    auto finger = [](std::size_t i) {
        return json{{"hand", i % 2 ? "right" : "left"},
                    {"finger", json::array({"thumb", "index", "middle", "ring", "pinky"})[(i / 2) % 5]},
                    {"pose", "closed"}};
    };
    auto recording = [](std::size_t) { return json{{"landmark", "nose"}, {"points", json::array()}}; };
    // x = (i mod 27) − 9 runs from -9 to 17, which keeps every point on the grid; e.g. i = 26
    // gives 17.
    auto point = [](std::size_t i) { return json::array({static_cast<double>(i % 27) - 9.0, 0.5}); };
    auto text = [](std::size_t) { return json{{"text", "a"}}; };
    auto key = [](std::size_t) { return 17; };

    const std::string in = "/inputs/0";
    // Writes two rows at one pointer: a list of exactly fits elements expecting fit_message, and
    // one of fits + 1 elements expecting over_message. Both strings live for this call, so their
    // c_str pointers stay valid while check_rows runs.
    auto rows_for = [&](const std::string& pointer, auto make, std::size_t fits, const std::string& over_message,
                        const std::string& fit_message = "") {
        const std::string ok = array_of(fits, make);
        const std::string over = array_of(fits + 1, make);
        check_rows({{{{pointer, ok.c_str()}}, fit_message}, {{{pointer, over.c_str()}}, over_message}});
    };
    rows_for("/inputs", input, 64, "Expected a bounded array");
    rows_for(in + "/steps", step, 64, "Expected a bounded array");
    rows_for(in + "/steps/0/constraints", constraint, 1024, "Expected a bounded array");
    rows_for(in + "/constraints", constraint, 1024, "Expected a bounded array");
    rows_for(in + "/fingers", finger, 10, "Expected a bounded array");
    // Step 1 has no fingers in the base document, so this edit adds the list.
    rows_for(in + "/steps/1/fingers", finger, 10, "Expected a bounded array");
    rows_for(in + "/steps/0/constraints/0/fingers", finger, 10, "Expected a bounded array");
    rows_for(in + "/recordings", recording, 34, "Expected a bounded array");
    rows_for(in + "/recordings/0/points", point, 2048, "Expected a bounded array");
    rows_for(in + "/keyboard", text, 256, "Expected a bounded array");
    // 255 codes are read; validation then finds the repeated key.
    rows_for(in + "/keyboard/0/keys", key, 255, "Expected a bounded array",
             "Input wave: Duplicate/invalid shortcut key; use _ to repeat a key in sequence");
}

// The smallest document the reader accepts.
std::string valid_text() { return R"({"schema_version": 2, "inputs": []})"; }

// max_configuration_bytes is 1 MiB. A document padded with spaces to exactly that size is read,
// and one more byte is refused even though it is only a space. Texts of 1048577 x or [ characters
// get the size message rather than a syntax or nesting error, so the size is checked before
// parsing.
TEST(ConfigReader, DocumentSizeIsCheckedFirst) {
    std::string exact = valid_text();
    // Spaces are JSON whitespace, so the padding changes only the size.
    exact.append(tova::max_configuration_bytes - exact.size(), ' ');
    ASSERT_EQ(exact.size(), 1048576u);
    check_text(exact, "");
    check_text(exact + " ", "Configuration exceeds 1 MiB");
    check_text(std::string(1048577, 'x'), "Configuration exceeds 1 MiB");
    check_text(std::string(1048577, '['), "Configuration exceeds 1 MiB");
}

// The parser accepts strict JSON only. Empty or blank text, trailing content, comments, trailing
// commas, single quotes, NaN and infinity words, capitalised literals, leading zeros and a plus
// sign each give a syntax error. A UTF-8 byte order mark is skipped only at the very start, and
// trailing whitespace is allowed.
TEST(ConfigReader, SyntaxIsStrict) {
    const std::string good = valid_text();
    check_text("", parse_error_101);
    check_text("   \n", parse_error_101);
    check_text(good + " {}", parse_error_101);
    check_text(good + " x", parse_error_101);
    check_text("// note\n" + good, parse_error_101);
    check_text(R"({"schema_version": 2, /* note */ "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": 2, "inputs": [],})", parse_error_101);
    check_text(R"({'schema_version': 2, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": NaN, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": Infinity, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": -Infinity, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": nan, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": inf, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": 2, "inputs": [], "tracking": {"hands": True}})", parse_error_101);
    check_text(R"({"schema_version": 02, "inputs": []})", parse_error_101);
    check_text(R"({"schema_version": +2, "inputs": []})", parse_error_101);
    check_text("\xEF\xBB\xBF" + good, "");
    check_text(" \xEF\xBB\xBF" + good, parse_error_101);
    check_text(good + "\n\t\r ", "");
}

// Strings must be well-formed UTF-8. Two- and four-byte sequences and an escaped surrogate pair
// are read. Bytes that cannot start a sequence, a cut-off sequence, overlong forms, encoded
// surrogates, code points beyond the Unicode range, unpaired escaped surrogates and a raw tab
// inside the string are syntax errors.
TEST(ConfigReader, StringsMustBeValidUtf8) {
    // Places the text inside a name in an otherwise valid document, so only the string can cause a
    // fault.
    auto with_name = [](const std::string& name) {
        return R"({"schema_version": 2, "inputs": [{"id": "a", "name": ")" + name +
               R"(", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [0, 0], "type": "required", "priority": "high"}]}]}]})";
    };
    check_text(with_name("caf\xC3\xA9"), "");
    check_text(with_name("\xF0\x9F\x91\x8B"), "");
    check_text(with_name("\\ud83d\\udc4b"), "");
    check_text(with_name("\xFF"), parse_error_101);
    check_text(with_name("\xC3"), parse_error_101);
    check_text(with_name("\xC0\xAF"), parse_error_101);
    check_text(with_name("\xE0\x80\x80"), parse_error_101);
    check_text(with_name("\xED\xA0\x80"), parse_error_101);
    check_text(with_name("\xF4\x90\x80\x80"), parse_error_101);
    check_text(with_name("\\ud800"), parse_error_101);
    check_text(with_name("\\udc00x"), parse_error_101);
    check_text(with_name("a\tb"), parse_error_101);
}

// Only the bytes inside the view are read, so the garbage after it is never seen. A view one byte
// short fails as a syntax error, and an empty view fails like empty text.
TEST(ConfigReader, ViewIsReadOnlyUpToItsLength) {
    const std::string good = valid_text();
    const std::string buffer = good + "garbage that would not parse";
    EXPECT_EQ(mismatch(outcome_of([&] { tova::parse_configuration(std::string_view(buffer.data(), good.size())); }), ""),
              "");
    const std::string truncated(good.data(), good.size() - 1);
    check_text(truncated, parse_error_101);
    EXPECT_EQ(mismatch(outcome_of([] { tova::parse_configuration(std::string_view()); }), parse_error_101), "");
}

// The limit is on the number of containers enclosing a value, at most 32. 33 arrays around 1 put
// the 1 inside 33 containers and fail. 33 empty arrays put the innermost one inside only 32, so
// they pass and fail later on the top-level type.
TEST(ConfigReader, NestingLimitCountsEnclosingContainers) {
    check_text(nested_arrays(32, "1"), type_error_304);
    check_text(nested_arrays(33, "1"), "Configuration nesting exceeds 32 levels");
    check_text(nested_arrays(33, ""), type_error_304);
    check_text(nested_arrays(34, ""), "Configuration nesting exceeds 32 levels");
    // An object level counts like an array level, keys included.
    std::string objects;
    // Thirty-two objects around 1 put it inside 32 containers. The next two checks add one more
    // level: one holding a value, which fails, and one empty object, which passes.
    for (int i = 0; i < 32; ++i) objects += "{\"a\":";
    check_text(objects + "1" + std::string(32, '}'), out_of_range_403);
    check_text(objects + "{\"a\":1}" + std::string(32, '}'), "Configuration nesting exceeds 32 levels");
    check_text(objects + "{}" + std::string(32, '}'), out_of_range_403);
    // The limit runs during the parse, before the schema rule.
    check_text(R"({"schema_version": 3, "inputs": )" + nested_arrays(33, "1") + "}",
               "Configuration nesting exceeds 32 levels");
    // Inside the top-level object one container is already used, so 32 arrays leave the innermost
    // empty one inside 32 containers. They pass the depth check and fail only because inputs holds
    // an array where an object is due.
    check_text(R"({"schema_version": 2, "inputs": )" + nested_arrays(32, "") + "}", "Expected a JSON object");
    check_text(R"({"schema_version": 2, "inputs": )" + nested_arrays(31, "1") + "}", "Expected a JSON object");
    check_text(R"({"schema_version": 2, "inputs": )" + nested_arrays(33, "") + "}",
               "Configuration nesting exceeds 32 levels");
    // 32 arrays around 1 inside the top-level object put the 1 inside 33 containers, whereas 31
    // pass.
    check_text(R"({"schema_version": 2, "inputs": )" + nested_arrays(32, "1") + "}",
               "Configuration nesting exceeds 32 levels");
    // A full MiB of opening brackets passes the size check exactly, then fails on depth rather
    // than on the missing closers.
    check_text(std::string(1048576, '['), "Configuration nesting exceeds 32 levels");
}

// Depth is checked during parsing, where a value or key is met inside 33 containers, so a syntax
// fault later in the text is never reached. 33 brackets followed by -x fail as syntax, because no
// value forms at that depth.
TEST(ConfigReader, NestingLimitIsFoundWhereTheParserMeetsIt) {
    // Too deep first, broken later: the depth is reported.
    check_text(nested_arrays(33, "1 x"), "Configuration nesting exceeds 32 levels");
    check_text(std::string(33, '[') + "\"a\" }", "Configuration nesting exceeds 32 levels");
    // Broken before too deep: the syntax error is reported.
    check_text("[x" + std::string(40, '['), parse_error_101);
    check_text(std::string(33, '[') + "-x", parse_error_101);
    // A key is met at the depth of the object that holds it.
    std::string objects;
    for (int i = 0; i < 33; ++i) objects += "{\"a\":";
    // The 33rd object lies inside 32 containers and is allowed, but its key a counts as inside 33.
    // So the limit fires even though the text then ends.
    check_text(objects, "Configuration nesting exceeds 32 levels");
    // Replacing the last key with a closing brace leaves an empty 33rd object inside 32
    // containers, so the only fault left is the 32 unclosed objects.
    check_text(objects.substr(0, objects.size() - 4) + "}", parse_error_101);
}

// Documents near 1 MiB must end in an ordinary reader or library message. The number chunk is
// repeated while the closed array still fits, and the array then fails on the top-level type.
TEST(ConfigReader, LargeAndOddDocumentsFailCleanly) {
    std::string numbers = "[";
    const std::string chunk = "12345678901234567890,-1.5e-300,";
    while (numbers.size() + chunk.size() + 2 <= tova::max_configuration_bytes) numbers += chunk;
    numbers += "0]";
    check_text(numbers, type_error_304);
    std::string strings = R"({"schema_version": 2, "inputs": [], "x": ")";
    // Pads with the letter a up to the limit, less the two bytes of the closing quote and brace;
    // the near-MiB string then gets the unknown-key message.
    strings.append(tova::max_configuration_bytes - strings.size() - 2, 'a');
    strings += "\"}";
    check_text(strings, "Unknown configuration field: x");
    // A thousand opening braces fail as syntax at the second one, where a key was due, long before
    // the depth limit.
    check_text(std::string(1000, '{'), parse_error_101);
    // Wide documents of small values (their reading time is a benchmark row).
    std::string objects = "[{}";
    while (objects.size() + 4 <= tova::max_configuration_bytes) objects += ",{}";
    check_text(objects + "]", type_error_304);
    std::string members = R"({"schema_version": 2, "inputs": [])";
    // Adds unique keys while room remains. Keys are sorted, so "0" is the first unknown key
    // reported.
    for (int i = 0; members.size() + 16 < tova::max_configuration_bytes; ++i) members += ",\"" + std::to_string(i) + "\":[]";
    check_text(members + "}", "Unknown configuration field: 0");
    // The explicit length keeps the zero byte, and these control bytes are a syntax error.
    check_text(std::string("\x00\x01\x02", 3), parse_error_101);
    // Numbers beyond the double range are refused by the parser itself.
    check_text(R"({"schema_version": 2e999, "inputs": []})", "[json.exception.out_of_range.406]");
    // Even inside a point, where the reader would report an off-grid value, the library's 406
    // comes first.
    check_text(R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "recordings": [{"landmark": "nose", "points": [[1e999, -1e999]]}], "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [0, 0], "type": "required", "priority": "high"}]}]}]})",
               "[json.exception.out_of_range.406]");
}

// When a key repeats, the last value is kept: the version check sees only the final
// schema_version, and hands ends up false.
TEST(ConfigReader, RepeatedKeysKeepTheLastOccurrence) {
    check_text(R"({"schema_version": 3, "schema_version": 2, "inputs": []})", "");
    check_text(R"({"schema_version": 2, "schema_version": 3, "inputs": []})", "schema_version is out of range");
    const tova::Configuration read =
        tova::parse_configuration(R"({"schema_version": 2, "inputs": [], "tracking": {"hands": true, "hands": false}})");
    EXPECT_FALSE(read.tracking.hands);
}

// Reads a file's exact bytes. A file that cannot be opened gives an empty string, which the corpus
// test treats as a failure.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each fail_<name>.json sits beside fail_<name>.expected, whose first line is
// the message (or the nlohmann error prefix) that reading it must produce.
TEST(ConfigReader, FailCorpusReportsTheExpectedMessages) {
    int documents = 0;
    // TOVA_TEST_DATA must expand to a string literal, which adjacent-literal concatenation joins
    // with /config. The order of entries is unspecified, and no check depends on it.
    for (const auto& entry : std::filesystem::directory_iterator(TOVA_TEST_DATA "/config")) {
        const std::filesystem::path path = entry.path();
        // rfind("fail_", 0) == 0 tests the file name's prefix, so other files in the directory are
        // skipped.
        if (path.extension() != ".json" || path.filename().string().rfind("fail_", 0) != 0) continue;
        std::filesystem::path expected_path = path;
        expected_path.replace_extension(".expected");
        std::string expected = file_text(expected_path);
        // An empty or missing .expected file stops the test, since an empty expectation would mean
        // the document must be accepted.
        ASSERT_FALSE(expected.empty()) << expected_path;
        // Only the first line is kept. Without a newline, find returns npos and substr keeps the
        // whole text.
        expected = expected.substr(0, expected.find('\n'));
        const std::string text = file_text(path);
        EXPECT_EQ(mismatch(outcome_of([&] { tova::parse_configuration(text); }), expected), "") << path;
        ++documents;
    }
    // At least ten documents must be found, so an empty or wrong data directory fails instead of
    // passing with nothing checked.
    EXPECT_GE(documents, 10);
}

}  // namespace
