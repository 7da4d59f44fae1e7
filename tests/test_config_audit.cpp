// Configuration documents judged through the C interface, as a host sees
// them: which message tova_create reports for a faulty document (and so in
// which order keys and rules are checked), the boundaries of every limit, and
// the exact text tova_export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/keyboard.hpp"
#include "testkit/configs.hpp"
#include "tova.h"

namespace {

using Json = nlohmann::json;
using tova::test::nested_arrays;

// A JSON array of exactly the elements listed. Lists of JSON values are built
// through it, never as a bare brace list: `Json list = {value}` holding one
// JSON value is that value for clang and an array of it for GCC.
struct List {
    // Pushes each element in turn, so a single JSON element still yields a one-element array.
    List(std::initializer_list<Json> elements) : json(Json::array()) {
        for (const Json& element : elements) json.push_back(element);
    }
    // Takes an already built array as is, such as a list of codes assembled in a loop.
    List(Json array) : json(std::move(array)) {}
    // The implicit conversion lets a List go wherever a Json is expected, such as an assignment to
    // a document key.
    operator Json() const { return json; }

    // The wrapped array; the edit lambdas capture a List and read this member directly.
    Json json;
};

// Returned by outcome for a created tracker; it differs from every error text checked here, so a
// match means the document was accepted.
constexpr const char* accepted = "(accepted)";

// tova_create's verdict on a document: "(accepted)" or the last error.
std::string outcome(const std::string& text) {
    // A null tracker means the document was refused; tova_last_error then holds the reason,
    // converted to a std::string right away.
    tova_tracker* tracker = tova_create(text.c_str());
    if (tracker == nullptr) return tova_last_error();
    // An accepted tracker is destroyed at once, since only the verdict matters.
    tova_destroy(tracker);
    return accepted;
}

// The compact dump of the Json document is the text tova_create sees.
std::string outcome(const Json& document) { return outcome(document.dump()); }

// The exported text of a document that must be accepted.
std::string exported(const std::string& text) {
    // A refused document fails the test through EXPECT_NE with the refusal text, and an empty
    // string is returned.
    tova_tracker* tracker = tova_create(text.c_str());
    EXPECT_NE(tracker, nullptr) << tova_last_error();
    if (tracker == nullptr) return {};
    // A first call with no buffer asks only for the required size, which counts a terminating NUL,
    // as the resize below shows.
    const std::uint64_t needed = tova_export(tracker, nullptr, 0);
    std::string buffer(needed, '\0');
    // The second call fills the buffer and must report the same size the first call asked for.
    EXPECT_EQ(tova_export(tracker, buffer.data(), needed), needed);
    tova_destroy(tracker);
    // Drops the terminating NUL from the string: a needed size of 10 leaves 9 characters, and a
    // size of 0 stays empty instead of wrapping around.
    buffer.resize(needed == 0 ? 0 : needed - 1);
    return buffer;
}

// nlohmann's own messages.
std::string missing(const std::string& key) {
    // These helpers rebuild nlohmann's exception texts so the tests can check that such messages
    // reach tova_last_error unchanged.
    return "[json.exception.out_of_range.403] key '" + key + "' not found";
}
std::string not_string(const std::string& type) {
    return "[json.exception.type_error.302] type must be string, but is " + type;
}
std::string not_boolean(const std::string& type) {
    return "[json.exception.type_error.302] type must be boolean, but is " + type;
}
// Raised by at() on a non-object, which is how a document that is an array, number or null is
// reported.
std::string at_on(const std::string& type) { return "[json.exception.type_error.304] cannot use at() with " + type; }

const std::string unknown_field = "Unknown configuration field: ";
// Reported both for a value that is not an array and for an array over its element limit.
const std::string bad_array = "Expected a bounded array";
// Reported for a non-integer value and, per the cases below, also for an integer above a field's
// upper bound.
const std::string bad_integer = "Expected a bounded integer";
// Reported for an integer below a field's lower bound, such as validation_ms 99 or a key code of
// 0.
const std::string out_of_range = "Integer out of range";
// Reported for a value that must be an object but is not, null included.
const std::string not_object = "Expected a JSON object";

// A valid high required constraint; its cell gives only x and y, so it reads as a one-cell zone,
// which export writes out with width and height 1.
Json constraint(const std::string& id, const std::string& landmark = "left_wrist",
                const std::string& type = "required", const std::string& priority = "high") {
    return {{"id", id}, {"landmark", landmark}, {"cell", {0, 0}}, {"type", type}, {"priority", priority}};
}

// Takes a List so callers may pass a brace list of constraints and still get a JSON array.
Json step(const std::string& id, List constraints) {
    return {{"id", id}, {"constraints", std::move(constraints.json)}};
}

// A minimal valid input whose one step s1 holds constraint c1.
Json input(const std::string& id) {
    return {{"id", id},
            {"name", "Name"},
            {"action", "act"},
            {"steps", Json::array({step("s1", Json::array({constraint("c1")}))})}};
}

using tova::test::doc::document;
using tova::test::doc::finger;

// A document with the single input "a": one step "s1" holding the high
// required constraint "c1" on the left wrist.
Json document() { return document(Json::array({input("a")})); }

// Index access into the default document; the case edits reach the first input, step and
// constraint through these.
Json& first_input(Json& doc) { return doc["inputs"][0]; }
Json& first_step(Json& doc) { return first_input(doc)["steps"][0]; }
// Most edits target this constraint, c1 in step s1 of input "a".
Json& first_constraint(Json& doc) { return first_step(doc)["constraints"][0]; }

// One audit case: a label for the failure trace, an edit to the default document and the expected
// outcome text.
struct Case {
    const char* what;
    std::function<void(Json&)> edit;  // applied to document()
    std::string expected;
};

// Each case starts from a fresh default document, so edits do not leak into the next case.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = document();
        c.edit(doc);
        EXPECT_EQ(outcome(doc), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Document rules: size, syntax, nesting, schema version.

TEST(ConfigAudit, DocumentRules) {
    // All parse-error cases fail on the first line, so only the column and detail vary after this
    // prefix.
    const std::string parse = "[json.exception.parse_error.101] parse error at line 1, ";
    // The table shows that syntax and UTF-8 errors come from the parser, that a non-object
    // document fails at() before any key is checked, that schema_version is read and range-checked
    // before unknown keys and before "inputs" (1, 3 and -2 are out of range, 2 is accepted), and
    // that numbers spelled as fractions, strings, null or beyond the unsigned 64-bit range are not
    // integers.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", parse + "column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"{} {}", parse + "column 4: syntax error while parsing value - unexpected '{'; expected end of input"},
        {"{/*x*/}", parse + "column 2: syntax error while parsing object key - invalid literal; last read: '{/'; "
                            "expected string literal"},
        {R"({"a":1,})", parse + "column 8: syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"{\"schema_version\": 2, \"x\": \"\xC3\"}",
         parse + "column 30: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xC3\"'"},
        {"{\"schema_version\": 2, \"x\": \"\xED\xA0\x80\"}",
         parse + "column 30: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: '\"\xED\xA0'"},
        // The document itself must be an object holding "schema_version".
        {"[]", at_on("array")},
        {"5", at_on("number")},
        {"null", at_on("null")},
        {"{}", missing("schema_version")},
        {R"({"inputs": [], "zz": 1})", missing("schema_version")},
        {R"({"schema_version": 2.0, "inputs": []})", "schema_version must be an integer"},
        {R"({"schema_version": "2", "inputs": []})", "schema_version must be an integer"},
        {R"({"schema_version": null, "inputs": []})", "schema_version must be an integer"},
        {R"({"schema_version": 18446744073709551616, "inputs": []})", "schema_version must be an integer"},
        {R"({"schema_version": 3, "inputs": []})", "schema_version is out of range"},
        {R"({"schema_version": 1, "inputs": []})", "schema_version is out of range"},
        {R"({"schema_version": -2, "inputs": []})", "schema_version is out of range"},
        {R"({"schema_version": 3, "zz": 1})", "schema_version is out of range"},
        {R"({"schema_version": 2, "inputs": []})", accepted},
        // The last of repeated keys counts.
        {R"({"schema_version": 3, "schema_version": 2, "inputs": []})", accepted},
        {R"({"schema_version": 2, "schema_version": 3, "inputs": []})", "schema_version is out of range"},
        // A byte-order mark at the very start is skipped.
        {"\xEF\xBB\xBF{\"schema_version\": 2, \"inputs\": []}", accepted},
        {"\xEF\xBB{\"schema_version\": 2, \"inputs\": []}",
         parse + "column 3: syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if given; last read: "
                 "'\xEF\xBB{'"},
        // Top-level keys: closed, smallest unknown key first, before "inputs".
        {R"({"schema_version": 2, "inputs": [], "zz": 1, "aa": 1})", unknown_field + "aa"},
        {R"({"schema_version": 2, "inputs": [], "": 1})", unknown_field},
        {R"({"schema_version": 2, "Inputs": []})", unknown_field + "Inputs"},
        {R"({"schema_version": 2})", missing("inputs")},
        {R"({"schema_version": 2, "inputs": null})", bad_array},
        {R"({"schema_version": 2, "inputs": {}})", bad_array},
        {R"({"schema_version": 2, "inputs": [1]})", not_object},
        {R"({"schema_version": 2, "inputs": [null]})", not_object},
    };
    // SCOPED_TRACE prints the offending text with any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome(c.text), c.expected);
    }
}

// A document of exactly 1048576 bytes is accepted and one byte more is refused; the check runs on
// the raw length before parsing.
TEST(ConfigAudit, SizeLimitIsCheckedFirst) {
    const std::string valid = R"({"schema_version": 2, "inputs": []})";
    // Trailing spaces are valid JSON, so the padding changes only the size.
    std::string padded = valid + std::string(1048576 - valid.size(), ' ');
    ASSERT_EQ(padded.size(), 1048576u);
    EXPECT_EQ(outcome(padded), accepted);
    padded.push_back(' ');
    EXPECT_EQ(outcome(padded), "Configuration exceeds 1 MiB");
    // Not JSON at all, and too deep: the size still decides.
    EXPECT_EQ(outcome(std::string(1048577, 'x')), "Configuration exceeds 1 MiB");
    EXPECT_EQ(outcome(nested_arrays(524289, "")), "Configuration exceeds 1 MiB");
}

// An at() error on "array" means the nesting check passed and the failure came later, from the
// document not being an object.
TEST(ConfigAudit, NestingLimit) {
    const std::string too_deep = "Configuration nesting exceeds 32 levels";
    // A value inside 32 containers passes; inside 33 it fails. A 33rd
    // container passes only when empty.
    EXPECT_EQ(outcome(nested_arrays(32, "1")), at_on("array"));
    EXPECT_EQ(outcome(nested_arrays(33, "1")), too_deep);
    EXPECT_EQ(outcome(nested_arrays(33, "")), at_on("array"));
    // The empty object is the 33rd container and holds nothing, so it passes; with a key it would
    // hold a value inside 33 containers.
    EXPECT_EQ(outcome(nested_arrays(32, "{}")), at_on("array"));
    EXPECT_EQ(outcome(nested_arrays(32, R"({"k": 1})")), too_deep);

    // Inside a document: the top-level object is the first container.
    const std::string head = R"({"schema_version": 2, "inputs": [], "zz": )";
    // The top-level object counts as the first container, so 31 arrays put the 1 inside 32
    // containers and the check passes on to the unknown "zz".
    EXPECT_EQ(outcome(head + nested_arrays(31, "1") + "}"), unknown_field + "zz");
    // One more array puts the value inside 33 containers.
    EXPECT_EQ(outcome(head + nested_arrays(32, "1") + "}"), too_deep);
    EXPECT_EQ(outcome(head + nested_arrays(32, "") + "}"), unknown_field + "zz");
    // Nesting is judged during the parse: before the schema version, and
    // before a syntax error that comes later in the text.
    EXPECT_EQ(outcome(R"({"schema_version": 3, "zz": )" + nested_arrays(32, "1") + "}"), too_deep);
    EXPECT_EQ(outcome(nested_arrays(33, "1") + " garbage"), too_deep);
    // The missing colon at column 6 comes before the deep arrays in the text, so the syntax error
    // is reported instead of the depth.
    EXPECT_EQ(outcome(R"({"a" 1, "b": )" + nested_arrays(40, "1") + "}"),
              "[json.exception.parse_error.101] parse error at line 1, column 6: syntax error while parsing object "
              "separator - unexpected number literal; expected ':'");
}

// ---------------------------------------------------------------------------
// Top level, tracking and controls.

TEST(ConfigAudit, TrackingAndControls) {
    // Both builders capture key and value by copy, so each Case keeps its own edit.
    auto set = [](const char* key, Json value) { return [key, value](Json& d) { d[key] = value; }; };
    auto controls = [](Json value) { return [value](Json& d) { d["controls"] = value; }; };
    // One gesture and hand reused to bind two actions at once in the conflict cases.
    const Json fist_right = {{"gesture", "fist"}, {"hand", "right"}};
    // The cases pin validation_ms to 100..1000 and post_gesture_delay_ms to exactly 1000; a value
    // below a bound gives out_of_range, one above gives bad_integer. Bindings are read as restart,
    // recalibrate, record_toggle, each gesture before hand; "none" may repeat on one hand, while
    // any other gesture and hand pair may drive one action only.
    check({
        {"tracking null", set("tracking", nullptr), not_object},
        {"tracking array", set("tracking", Json::array()), not_object},
        {"tracking hands true", set("tracking", {{"hands", true}}), accepted},
        {"tracking hands null", set("tracking", {{"hands", nullptr}}), not_boolean("null")},
        {"tracking hands number", set("tracking", {{"hands", 1}}), not_boolean("number")},
        {"tracking unknown key", set("tracking", {{"Hands", true}}), unknown_field + "Hands"},
        {"tracking before controls",
         [](Json& d) {
             // Both objects carry an unknown key and "x" is reported, though nlohmann sorts
             // "controls" before "tracking", so tracking is read first.
             d["tracking"] = {{"x", 1}};
             d["controls"] = {{"y", 1}};
         },
         unknown_field + "x"},
        {"controls before inputs",
         [](Json& d) {
             // Controls are read before inputs: the unknown "y" wins over the null inputs array.
             d["controls"] = {{"y", 1}};
             d["inputs"] = nullptr;
         },
         unknown_field + "y"},
        {"controls null", set("controls", nullptr), not_object},
        {"controls empty", controls(Json::object()), accepted},
        {"validation_ms 100", controls({{"validation_ms", 100}}), accepted},
        {"validation_ms 1000", controls({{"validation_ms", 1000}}), accepted},
        {"validation_ms 99", controls({{"validation_ms", 99}}), out_of_range},
        {"validation_ms 1001", controls({{"validation_ms", 1001}}), bad_integer},
        {"validation_ms null", controls({{"validation_ms", nullptr}}), bad_integer},
        {"validation_ms 250.0", controls({{"validation_ms", 250.0}}), bad_integer},
        {"post_gesture_delay_ms 1000", controls({{"post_gesture_delay_ms", 1000}}), accepted},
        {"post_gesture_delay_ms 999", controls({{"post_gesture_delay_ms", 999}}), out_of_range},
        {"post_gesture_delay_ms 1001", controls({{"post_gesture_delay_ms", 1001}}), bad_integer},
        {"validation before delay", controls({{"validation_ms", 99}, {"post_gesture_delay_ms", 1001}}), out_of_range},
        {"binding without gesture", controls({{"restart", {{"hand", "left"}}}}), missing("gesture")},
        {"binding without hand", controls({{"restart", {{"gesture", "fist"}}}}), missing("hand")},
        {"binding null", controls({{"restart", nullptr}}), not_object},
        {"binding unknown key", controls({{"restart", {{"gesture", "v"}, {"hand", "left"}, {"x", 1}}}}),
         unknown_field + "x"},
        {"binding gesture before hand", controls({{"restart", {{"gesture", "Fist"}, {"hand", "middle"}}}}),
         "Unknown option: Fist"},
        {"binding hand", controls({{"restart", {{"gesture", "fist"}, {"hand", "Left"}}}}), "Unknown option: Left"},
        {"binding gesture number", controls({{"restart", {{"gesture", 5}, {"hand", "left"}}}}), not_string("number")},
        // Read in the order restart, recalibrate, record_toggle (not the key order).
        {"restart before recalibrate",
         controls({{"recalibrate", {{"gesture", "x"}, {"hand", "left"}}}, {"restart", {{"gesture", "y"}, {"hand", "left"}}}}),
         "Unknown option: y"},
        {"recalibrate before record_toggle",
         controls({{"record_toggle", {{"gesture", "x"}, {"hand", "left"}}},
                   {"recalibrate", {{"gesture", "y"}, {"hand", "left"}}}}),
         "Unknown option: y"},
        {"bindings before timings",
         controls({{"record_toggle", {{"gesture", "x"}, {"hand", "left"}}}, {"validation_ms", 1}}),
         "Unknown option: x"},
        {"unknown control key first", controls({{"restart", {{"gesture", "x"}, {"hand", "left"}}}, {"zz", 1}}),
         unknown_field + "zz"},
        // Binding conflicts.
        {"restart and record_toggle on one gesture", controls({{"restart", fist_right}, {"record_toggle", fist_right}}),
         "Each hand gesture can control only one action; choose a different binding"},
        {"recalibrate and record_toggle on one gesture",
         controls({{"recalibrate", fist_right}, {"record_toggle", fist_right}}),
         "Each hand gesture can control only one action; choose a different binding"},
        {"same gesture on two hands",
         controls({{"restart", fist_right}, {"record_toggle", {{"gesture", "fist"}, {"hand", "left"}}}}), accepted},
        {"three unbound on one hand",
         controls({{"restart", {{"gesture", "none"}, {"hand", "right"}}},
                   {"recalibrate", {{"gesture", "none"}, {"hand", "right"}}},
                   {"record_toggle", {{"gesture", "none"}, {"hand", "right"}}}}),
         accepted},
        // A controls conflict is found before any input is looked at.
        {"controls before inputs in validation",
         [fist_right](Json& d) {
             // Restart and recalibrate share a binding while the input has no steps; the conflict
             // is reported, so controls are validated before any input.
             d["controls"] = {{"restart", fist_right}, {"recalibrate", fist_right}};
             first_input(d)["steps"] = Json::array();
         },
         "Each hand gesture can control only one action; choose a different binding"},
    });
}

// 64 inputs pass and a 65th is refused with the same message as a non-array.
TEST(ConfigAudit, InputCount) {
    Json inputs = Json::array();
    for (int i = 0; i < 64; ++i) inputs.push_back(input("i" + std::to_string(i)));
    EXPECT_EQ(outcome(document(inputs)), accepted);
    inputs.push_back(input("i64"));
    EXPECT_EQ(outcome(document(inputs)), bad_array);
}

// ---------------------------------------------------------------------------
// Reading one input: the key list first, then a fixed order of keys.

TEST(ConfigAudit, InputReadingOrder) {
    // Applies an edit to the first input of the default document.
    auto in = [](std::function<void(Json&)> f) { return [f](Json& d) { f(first_input(d)); }; };
    // Unknown keys are checked first, the smallest in byte order reported ("Id" sorts before
    // "zz"); then keys are read in a fixed order: id, name, action, keyboard, mirror, action_mode,
    // repeat_interval_ms, space, max_duration_ms, cooldown_ms, constraints, fingers, steps,
    // recordings. Each pair case makes two keys faulty and expects the earlier one.
    check({
        {"unknown key before missing id",
         in([](Json& i) {
             // With id removed and "zz" added, the key check still reports before the missing id.
             i.erase("id");
             i["zz"] = 1;
         }),
         unknown_field + "zz"},
        {"two unknown keys", in([](Json& i) { i["zz"] = 1; i["Id"] = 1; }), unknown_field + "Id"},
        {"missing id", in([](Json& i) { i.erase("id"); }), missing("id")},
        {"id null", in([](Json& i) { i["id"] = nullptr; }), not_string("null")},
        {"id number", in([](Json& i) { i["id"] = 7; }), not_string("number")},
        {"missing name", in([](Json& i) { i.erase("name"); }), missing("name")},
        {"name null", in([](Json& i) { i["name"] = nullptr; }), not_string("null")},
        {"missing action", in([](Json& i) { i.erase("action"); }), missing("action")},
        {"id before name and action",
         in([](Json& i) {
             // id, name and action are all faulty; the id type error comes first.
             i["id"] = true;
             i.erase("name");
             i.erase("action");
         }),
         not_string("boolean")},
        {"name before action", in([](Json& i) { i.erase("action"); i["name"] = Json::array(); }), not_string("array")},
        {"action before keyboard", in([](Json& i) { i.erase("action"); i["keyboard"] = nullptr; }), missing("action")},
        {"keyboard before mirror", in([](Json& i) { i["keyboard"] = 1; i["mirror"] = 1; }), bad_array},
        {"mirror string", in([](Json& i) { i["mirror"] = "true"; }), not_boolean("string")},
        {"mirror null", in([](Json& i) { i["mirror"] = nullptr; }), not_boolean("null")},
        {"mirror before action_mode", in([](Json& i) { i["mirror"] = 0; i["action_mode"] = "x"; }), not_boolean("number")},
        {"action_mode case", in([](Json& i) { i["action_mode"] = "Hold"; }), "Unknown option: Hold"},
        {"action_mode null", in([](Json& i) { i["action_mode"] = nullptr; }), not_string("null")},
        {"action_mode before repeat", in([](Json& i) { i["action_mode"] = "x"; i["repeat_interval_ms"] = 1; }),
         "Unknown option: x"},
        {"repeat_interval_ms 19", in([](Json& i) { i["repeat_interval_ms"] = 19; }), out_of_range},
        {"repeat_interval_ms 60001", in([](Json& i) { i["repeat_interval_ms"] = 60001; }), bad_integer},
        {"repeat_interval_ms 20", in([](Json& i) { i["repeat_interval_ms"] = 20; }), accepted},
        {"repeat_interval_ms 60000", in([](Json& i) { i["repeat_interval_ms"] = 60000; }), accepted},
        {"repeat before space", in([](Json& i) { i["repeat_interval_ms"] = 19; i["space"] = "x"; }), out_of_range},
        {"space case", in([](Json& i) { i["space"] = "Body"; }), "Unknown option: Body"},
        {"space before max_duration", in([](Json& i) { i["space"] = 1; i["max_duration_ms"] = -1; }), not_string("number")},
        {"max_duration_ms 10000", in([](Json& i) { i["max_duration_ms"] = 10000; }), accepted},
        {"max_duration_ms 10001", in([](Json& i) { i["max_duration_ms"] = 10001; }), bad_integer},
        {"max_duration_ms -1", in([](Json& i) { i["max_duration_ms"] = -1; }), out_of_range},
        {"max_duration_ms null", in([](Json& i) { i["max_duration_ms"] = nullptr; }), bad_integer},
        {"max_duration before cooldown", in([](Json& i) { i["max_duration_ms"] = 10001; i["cooldown_ms"] = -1; }),
         bad_integer},
        {"cooldown_ms 10000", in([](Json& i) { i["cooldown_ms"] = 10000; }), accepted},
        {"cooldown_ms -1 before constraints", in([](Json& i) { i["cooldown_ms"] = -1; i["constraints"] = 1; }),
         out_of_range},
        {"constraints null", in([](Json& i) { i["constraints"] = nullptr; }), bad_array},
        {"constraints before fingers", in([](Json& i) { i["constraints"] = 1; i["fingers"] = nullptr; }), bad_array},
        {"fingers before steps",
         in([](Json& i) {
             // A finger condition that is not an object fails before the bad steps value is
             // reached.
             i["fingers"] = Json::array({1});
             i["steps"] = 1;
         }),
         not_object},
        {"steps before recordings",
         in([](Json& i) {
             // An empty step object fails on its missing id before recordings are read.
             i["steps"] = Json::array({Json::object()});
             i["recordings"] = 1;
         }),
         missing("id")},
        {"steps null", in([](Json& i) { i["steps"] = nullptr; }), bad_array},
        {"recordings null", in([](Json& i) { i["recordings"] = nullptr; }), bad_array},
        {"keyboard null", in([](Json& i) { i["keyboard"] = nullptr; }), bad_array},
        {"keyboard empty", in([](Json& i) { i["keyboard"] = Json::array(); }), accepted},
        // Every input is read before anything is validated: a reading error
        // in a later input hides a validation error in an earlier one.
        {"reading before validation",
         [](Json& d) {
             // The first input would fail validation for having no steps, but the second input's
             // missing name is a reading error and is reported instead.
             first_input(d)["steps"] = Json::array();
             Json second = input("b");
             second.erase("name");
             d["inputs"].push_back(second);
         },
         missing("name")},
        {"first input's reading error first",
         [](Json& d) {
             // Both inputs hold reading errors; the first input's is reported.
             first_input(d)["space"] = "x";
             Json second = input("b");
             second["zz"] = 1;
             d["inputs"].push_back(second);
         },
         "Unknown option: x"},
    });

    // Numbers written with a fraction or an exponent are never integers.
    for (const char* spelling : {"1e4", "10000.0", "1E2", "0.0", "-0.0"}) {
        SCOPED_TRACE(spelling);
        std::string text = document().dump();
        // The number is spliced into the dumped text so it keeps its exact spelling; the first
        // "id":"a" is the input's, since step and constraint ids differ. 10000 itself is accepted,
        // yet 1e4 and 10000.0 are refused.
        const std::string needle = R"("id":"a")";
        text.replace(text.find(needle), needle.size(), needle + R"(,"max_duration_ms":)" + spelling);
        EXPECT_EQ(outcome(text), bad_integer);
    }
}

// A keyboard action holds exactly one of keys or text; a shortcut reads up to 255 codes, each from
// 1 to 255, and an input up to 256 actions.
TEST(ConfigAudit, KeyboardReading) {
    // The list is built element by element: compilers disagree on whether a
    // brace list holding one JSON value is that value or an array of it.
    auto keyboard = [](std::vector<Json> actions) {
        Json list = Json::array();
        for (Json& action : actions) list.push_back(std::move(action));
        // The built list is captured by copy into the returned edit.
        return [list](Json& d) { first_input(d)["keyboard"] = list; };
    };
    // A null key still counts as present: both keys null trips exclusivity, while a null text
    // alone gives a type error.
    const std::string exclusive = "Keyboard action requires keys or text, exclusively";
    Json codes = Json::array();
    // 256 copies of one code exceed the per-shortcut limit; a later case drops one to stay within
    // it.
    for (int i = 0; i < 256; ++i) codes.push_back(0x41);
    check({
        {"empty action", keyboard({Json::object()}), exclusive},
        {"keys and text", keyboard({{{"keys", {65}}, {"text", "a"}}}), exclusive},
        {"both null", keyboard({{{"keys", nullptr}, {"text", nullptr}}}), exclusive},
        {"unknown key before exclusivity", keyboard({{{"keys", {65}}, {"text", "a"}, {"zz", 1}}}), unknown_field + "zz"},
        {"text null", keyboard({{{"text", nullptr}}}), not_string("null")},
        {"text number", keyboard({{{"text", 1}}}), not_string("number")},
        {"keys null", keyboard({{{"keys", nullptr}}}), bad_array},
        {"keys string", keyboard({{{"keys", "A"}}}), bad_array},
        {"key 0", keyboard({{{"keys", {0}}}}), out_of_range},
        {"key 256", keyboard({{{"keys", {256}}}}), bad_integer},
        {"key -1", keyboard({{{"keys", {-1}}}}), out_of_range},
        {"key 65.0", keyboard({{{"keys", {65.0}}}}), bad_integer},
        {"key string", keyboard({{{"keys", {"A"}}}}), bad_integer},
        {"256 key codes", keyboard({{{"keys", codes}}}), bad_array},
        // 255 codes are read; the repeated code is then refused by validation.
        {"255 key codes",
         [codes](Json& d) {
             // With 255 codes the list reads, and validation then refuses the repeated code,
             // naming input "a" in its message.
             Json list = codes;
             list.erase(list.begin());
             first_input(d)["keyboard"] = {{{"keys", list}}};
         },
         "Input a: Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"empty keys read, then refused", keyboard({{{"keys", Json::array()}}}), "Input a: A shortcut needs keys only"},
        {"first faulty action first", keyboard({{{"keys", {0}}}, Json::object()}), out_of_range},
        {"257 actions",
         [](Json& d) {
             // One action over the 256-action limit.
             Json list = Json::array();
             for (int i = 0; i < 257; ++i) list.push_back({{"keys", {65}}});
             first_input(d)["keyboard"] = list;
         },
         bad_array},
        {"256 actions",
         [](Json& d) {
             // Exactly 256 text actions pass.
             Json list = Json::array();
             for (int i = 0; i < 256; ++i) list.push_back({{"text", "x"}});
             first_input(d)["keyboard"] = list;
         },
         accepted},
    });
}

// ---------------------------------------------------------------------------
// Constraints, interactions, finger conditions, steps and recordings.

TEST(ConfigAudit, ConstraintReadingOrder) {
    // After the unknown-key check, constraint keys are read as id, landmark, cell, type, priority,
    // order, tolerance_for, fingers, interaction. Landmark names are case-sensitive and aliases
    // such as right_hand are accepted.
    auto con = [](std::function<void(Json&)> f) { return [f](Json& d) { f(first_constraint(d)); }; };
    auto cell = [](Json value) { return [value](Json& d) { first_constraint(d)["cell"] = value; }; };
    // Shape is judged after reading: 0, 1 or 3 numbers give this message, while 5 exceed the array
    // limit and give bad_array. Coordinates take -9..17 and sizes 1..27, a value below a bound
    // giving out_of_range and one above giving bad_integer.
    const std::string shape = "cell must be [x,y] or [x,y,width,height]";
    // A zone fits when x + width - 1 and y + height - 1 stay at or below 17; [17,17,27,27] reaches
    // 43, so it reads but validation refuses it.
    const std::string outside = "Constraint cell/zone outside the grid";
    check({
        {"unknown key before missing id", con([](Json& c) { c.erase("id"); c["Type"] = 1; }), unknown_field + "Type"},
        {"missing id", con([](Json& c) { c.erase("id"); }), missing("id")},
        {"id before landmark", con([](Json& c) { c["id"] = 1; c.erase("landmark"); }), not_string("number")},
        {"missing landmark", con([](Json& c) { c.erase("landmark"); }), missing("landmark")},
        {"landmark case", con([](Json& c) { c["landmark"] = "Left_Wrist"; }), "Unknown landmark: Left_Wrist"},
        {"landmark empty", con([](Json& c) { c["landmark"] = ""; }), "Unknown landmark: "},
        {"landmark number", con([](Json& c) { c["landmark"] = 15; }), not_string("number")},
        {"landmark before cell", con([](Json& c) { c["landmark"] = "hand"; c.erase("cell"); }), "Unknown landmark: hand"},
        {"landmark alias", con([](Json& c) { c["landmark"] = "right_hand"; }), accepted},
        {"missing cell", con([](Json& c) { c.erase("cell"); }), missing("cell")},
        {"cell [3,4]", cell({3, 4}), accepted},
        {"cell of three", cell({3, 4, 2}), shape},
        {"cell empty", cell(Json::array()), shape},
        {"cell of one", cell({3}), shape},
        {"cell of five", cell({1, 2, 3, 4, 5}), bad_array},
        {"cell string", cell("x"), bad_array},
        {"cell null", cell(nullptr), bad_array},
        {"cell x 18", cell({18, 0}), bad_integer},
        {"cell y 18", cell({0, 18}), bad_integer},
        {"cell x -10", cell({-10, 0}), out_of_range},
        {"cell x before y", cell({-10, 18}), out_of_range},
        {"cell width 0", cell({0, 0, 0, 1}), out_of_range},
        {"cell width 28", cell({0, 0, 28, 1}), bad_integer},
        {"cell height 28", cell({0, 0, 1, 28}), bad_integer},
        {"cell x 1.0", cell({1.0, 0}), bad_integer},
        {"cell read, zone refused", cell({17, 17, 27, 27}), outside},
        {"cell before type", con([](Json& c) { c["cell"] = {0}; c["type"] = "x"; }), shape},
        {"missing type", con([](Json& c) { c.erase("type"); }), missing("type")},
        {"type case", con([](Json& c) { c["type"] = "Required"; }), "Unknown option: Required"},
        {"type before priority", con([](Json& c) { c["type"] = "x"; c["priority"] = "y"; }), "Unknown option: x"},
        {"missing priority", con([](Json& c) { c.erase("priority"); }), missing("priority")},
        {"priority case", con([](Json& c) { c["priority"] = "High"; }), "Unknown option: High"},
        {"priority before order", con([](Json& c) { c["priority"] = "x"; c["order"] = -1; }), "Unknown option: x"},
        {"order 1025", con([](Json& c) { c["order"] = 1025; }), bad_integer},
        {"order -1", con([](Json& c) { c["order"] = -1; }), out_of_range},
        {"order before tolerance_for", con([](Json& c) { c["order"] = -1; c["tolerance_for"] = 1; }), out_of_range},
        {"tolerance_for null", con([](Json& c) { c["tolerance_for"] = nullptr; }), not_string("null")},
        {"tolerance_for before fingers", con([](Json& c) { c["tolerance_for"] = 1; c["fingers"] = 1; }),
         not_string("number")},
        {"fingers null", con([](Json& c) { c["fingers"] = nullptr; }), bad_array},
        {"fingers before interaction", con([](Json& c) { c["fingers"] = 1; c["interaction"] = 1; }), bad_array},
        {"interaction null", con([](Json& c) { c["interaction"] = nullptr; }), not_object},
        {"interaction empty", con([](Json& c) { c["interaction"] = Json::object(); }), missing("hand")},
        {"interaction without gesture", con([](Json& c) { c["interaction"] = {{"hand", "left"}}; }), missing("gesture")},
        {"interaction without hand", con([](Json& c) { c["interaction"] = {{"gesture", "fist"}}; }), missing("hand")},
        // Unlike a control binding, the hand is read before the gesture.
        {"interaction hand before gesture", con([](Json& c) { c["interaction"] = {{"hand", "x"}, {"gesture", "y"}}; }),
         "Unknown option: x"},
        {"interaction unknown key",
         con([](Json& c) { c["interaction"] = {{"hand", "x"}, {"gesture", "y"}, {"hold", 1}}; }),
         unknown_field + "hold"},
        {"interaction hold_ms 60001",
         con([](Json& c) { c["interaction"] = {{"hand", "left"}, {"gesture", "fist"}, {"hold_ms", 60001}}; }),
         bad_integer},
        {"interaction hold_ms null",
         con([](Json& c) { c["interaction"] = {{"hand", "left"}, {"gesture", "fist"}, {"hold_ms", nullptr}}; }),
         bad_integer},
        {"interaction read on any type, then refused",
         con([](Json& c) { c["interaction"] = {{"hand", "left"}, {"gesture", "fist"}}; }),
         "Only Interaction cells require interaction settings"},
        {"interaction constraint with settings",
         con([](Json& c) {
             // An interaction constraint accepts settings, with hold_ms up to 60000.
             c["type"] = "interaction";
             c["interaction"] = {{"hand", "left"}, {"gesture", "fist"}, {"hold_ms", 60000}};
         }),
         accepted},
        {"1025 constraints",
         [](Json& d) {
             // 1025 constraints exceed the per-list limit of 1024.
             Json list = Json::array();
             for (int i = 0; i < 1025; ++i) list.push_back(constraint("c" + std::to_string(i)));
             first_step(d)["constraints"] = list;
         },
         bad_array},
    });
}

// Finger keys are read as hand, finger, pose, stable_ms, grace_ms, with stable_ms in 50..500 and
// grace_ms in 0..300, and a list holds at most 10 conditions. Step keys follow as id, mode,
// hold_ms (0..1000), constraints, fingers, with at most 64 steps.
TEST(ConfigAudit, FingersStepsAndRecordings) {
    // Replaces the input-level finger list of the first input.
    auto fingers = [](List list) { return [list](Json& d) { first_input(d)["fingers"] = list.json; }; };
    // Returns a copy of the object with one key set.
    auto with = [](Json f, const char* key, Json value) {
        f[key] = value;
        return f;
    };
    const Json left_index = finger("left", "index");
    // Applies an edit to the first step.
    auto st = [](std::function<void(Json&)> f) { return [f](Json& d) { f(first_step(d)); }; };
    auto recordings = [](List list) { return [list](Json& d) { first_input(d)["recordings"] = list.json; }; };
    // Wraps a point list into one recording on the nose landmark.
    auto points = [](List list) { return Json::array({{{"landmark", "nose"}, {"points", list.json}}}); };
    check({
        // Finger conditions.
        {"finger unknown key", fingers({with(left_index, "Pose", 1)}), unknown_field + "Pose"},
        {"finger missing hand", fingers({{{"finger", "index"}, {"pose", "closed"}}}), missing("hand")},
        {"finger hand before finger", fingers({finger("both", "toe")}), "Unknown option: both"},
        {"finger before pose", fingers({finger("left", "toe", "bent")}), "Unknown option: toe"},
        {"finger missing pose", fingers({{{"hand", "left"}, {"finger", "index"}}}), missing("pose")},
        {"pose before stable_ms", fingers({with(finger("left", "index", "bent"), "stable_ms", 1)}), "Unknown option: bent"},
        {"stable_ms 49", fingers({with(left_index, "stable_ms", 49)}), out_of_range},
        {"stable_ms 501", fingers({with(left_index, "stable_ms", 501)}), bad_integer},
        {"stable_ms before grace_ms", fingers({with(with(left_index, "stable_ms", 49), "grace_ms", 301)}), out_of_range},
        {"grace_ms 301", fingers({with(left_index, "grace_ms", 301)}), bad_integer},
        {"grace_ms -1", fingers({with(left_index, "grace_ms", -1)}), out_of_range},
        {"bounds accepted", fingers({with(with(left_index, "stable_ms", 50), "grace_ms", 300),
                                     with(with(finger("right", "index"), "stable_ms", 500), "grace_ms", 0)}),
         accepted},
        {"11 conditions",
         [](Json& d) {
             // Eleven conditions exceed the ten-condition limit; the duplicates are never judged,
             // since reading fails first.
             Json list = Json::array();
             for (int i = 0; i < 11; ++i) list.push_back(finger("left", "index"));
             first_input(d)["fingers"] = list;
         },
         bad_array},
        // Steps.
        {"step unknown key", st([](Json& s) { s["Mode"] = 1; s.erase("id"); }), unknown_field + "Mode"},
        {"step missing id", st([](Json& s) { s.erase("id"); }), missing("id")},
        {"step id before mode", st([](Json& s) { s["id"] = nullptr; s["mode"] = "x"; }), not_string("null")},
        {"step mode case", st([](Json& s) { s["mode"] = "Ordered"; }), "Unknown option: Ordered"},
        {"step mode before hold_ms", st([](Json& s) { s["mode"] = "x"; s["hold_ms"] = 1001; }), "Unknown option: x"},
        {"step hold_ms 1001", st([](Json& s) { s["hold_ms"] = 1001; }), bad_integer},
        {"step hold_ms 1000", st([](Json& s) { s["hold_ms"] = 1000; }), accepted},
        {"step hold_ms before constraints", st([](Json& s) { s["hold_ms"] = -1; s.erase("constraints"); }), out_of_range},
        {"step missing constraints", st([](Json& s) { s.erase("constraints"); }), missing("constraints")},
        {"step constraints null", st([](Json& s) { s["constraints"] = nullptr; }), bad_array},
        {"step constraints empty read, then refused", st([](Json& s) { s["constraints"] = Json::array(); }),
         "Invalid step"},
        {"step constraints before fingers", st([](Json& s) { s["constraints"] = 1; s["fingers"] = 1; }), bad_array},
        {"step fingers", st([](Json& s) { s["fingers"] = nullptr; }), bad_array},
        {"65 steps",
         [](Json& d) {
             // Each step gets its own constraint id, since constraint ids must be unique across
             // the whole input; 65 steps exceed the 64-step limit.
             Json list = Json::array();
             for (int i = 0; i < 65; ++i) list.push_back(step("s" + std::to_string(i), {constraint("c" + std::to_string(i))}));
             first_input(d)["steps"] = list;
         },
         bad_array},
        {"64 steps",
         [](Json& d) {
             // Exactly 64 steps pass.
             Json list = Json::array();
             for (int i = 0; i < 64; ++i) list.push_back(step("s" + std::to_string(i), {constraint("c" + std::to_string(i))}));
             first_input(d)["steps"] = list;
         },
         accepted},
        // Recordings and points.
        {"recording unknown key", recordings({{{"landmark", "nose"}, {"points", Json::array()}, {"x", 1}}}),
         unknown_field + "x"},
        {"recording missing landmark", recordings({{{"points", Json::array()}}}), missing("landmark")},
        {"recording landmark before points", recordings({{{"landmark", "Nose"}}}), "Unknown landmark: Nose"},
        {"recording missing points", recordings({{{"landmark", "nose"}}}), missing("points")},
        {"recording empty points", recordings(points(Json::array())), accepted},
        {"point [1,2]", recordings(points({{1, 2}})), accepted},
        {"point of one", recordings(points({{1}})), "Invalid recorded point"},
        {"point empty", recordings(points({Json::array()})), "Invalid recorded point"},
        {"point with boolean", recordings(points({{0.5, true}})), "Invalid recorded point"},
        {"point with null", recordings(points({{nullptr, 1}})), "Invalid recorded point"},
        {"point of three", recordings(points({{1, 2, 3}})), bad_array},
        {"point string", recordings(points({"p"})), bad_array},
        {"points in order", recordings(points({{1}, {1, 2, 3}})), "Invalid recorded point"},
        {"point outside refused by validation", recordings(points({{0.5, 2}, {18, 0}})), "Recorded point outside grid"},
        {"point -9 and 17.999", recordings(points({{-9, 17.999}})), accepted},
        {"point y -9.001", recordings(points({{0, -9.001}})), "Recorded point outside grid"},
        {"point beyond float range", recordings(points({{1e39, 0}})), "Recorded point outside grid"},
        {"point rounding to 18", recordings(points({{0, 17.9999999999}})), "Recorded point outside grid"},
        {"point rounding to -9", recordings(points({{-9.0000000001, 0}})), accepted},
        {"2049 points",
         [](Json& d) {
             // A point is two numbers stored as a float, so 17.9999999999 rounds to 18 and is
             // refused while -9.0000000001 rounds to -9 and passes; the cases bound points to -9
             // up to but not including 18. 2049 points exceed the 2048 limit.
             Json list = Json::array();
             for (int i = 0; i < 2049; ++i) list.push_back({0, 0});
             first_input(d)["recordings"] = {{{"landmark", "nose"}, {"points", list}}};
         },
         bad_array},
        {"2048 points",
         [](Json& d) {
             // Exactly 2048 points pass.
             Json list = Json::array();
             for (int i = 0; i < 2048; ++i) list.push_back({0, 0});
             first_input(d)["recordings"] = {{{"landmark", "nose"}, {"points", list}}};
         },
         accepted},
        {"35 recordings",
         [](Json& d) {
             // 35 recordings exceed the 34-recording limit.
             Json list = Json::array();
             for (int i = 0; i < 35; ++i) list.push_back({{"landmark", "nose"}, {"points", Json::array()}});
             first_input(d)["recordings"] = list;
         },
         bad_array},
        {"34 recordings",
         [](Json& d) {
             // Exactly 34 recordings pass.
             Json list = Json::array();
             for (int i = 0; i < 34; ++i) list.push_back({{"landmark", "nose"}, {"points", Json::array()}});
             first_input(d)["recordings"] = list;
         },
         accepted},
    });
}

// ---------------------------------------------------------------------------
// Validation of inputs and steps, in rule order.

TEST(ConfigAudit, InputValidationOrder) {
    // Validation follows reading and runs input by input: id, name and action lengths, keyboard,
    // hold rule, step count, input fingers, input constraints, steps, trigger slots, recordings.
    // Ids and texts allow 80 bytes, and ids compare case-sensitively.
    auto in = [](std::function<void(Json&)> f) { return [f](Json& d) { f(first_input(d)); }; };
    const std::string ids = "Input IDs must be nonempty and unique";
    const std::string params = "Invalid input parameters";
    const std::string no_steps = "Generic inputs need 1..64 steps";
    const std::string hold = "Hold requires a final shortcut; preceding text/actions run once";
    const Json text = {{"text", "hi"}};
    const Json keys = {{"keys", {17, 67}}};
    check({
        {"id of 80 bytes", in([](Json& i) { i["id"] = std::string(80, 'i'); }), accepted},
        {"id of 81 bytes", in([](Json& i) { i["id"] = std::string(81, 'i'); }), ids},
        {"empty id", in([](Json& i) { i["id"] = ""; }), ids},
        {"id before parameters", in([](Json& i) { i["id"] = ""; i["name"] = std::string(81, 'n'); }), ids},
        {"duplicate id, first input checked completely",
         [](Json& d) {
             // The first input's bad step is reported before the second input's duplicate id, so
             // the first input is checked completely before the second is looked at.
             first_step(d)["id"] = "";
             d["inputs"].push_back(input("a"));
         },
         "Invalid step"},
        {"duplicate id", [](Json& d) { d["inputs"].push_back(input("a")); }, ids},
        {"ids differing in case", [](Json& d) { d["inputs"].push_back(input("A")); }, accepted},
        {"name of 80 bytes, empty action", in([](Json& i) { i["name"] = std::string(80, 'n'); i["action"] = ""; }),
         accepted},
        {"name of 81 bytes", in([](Json& i) { i["name"] = std::string(81, 'n'); }), params},
        {"action of 81 bytes", in([](Json& i) { i["action"] = std::string(81, 'x'); }), params},
        {"parameters before keyboard",
         in([](Json& i) {
             // The 81-byte action fails before the empty shortcut would.
             i["action"] = std::string(81, 'x');
             i["keyboard"] = {{{"keys", Json::array()}}};
         }),
         params},
        {"keyboard error carries the id", in([](Json& i) { i["id"] = "jump"; i["keyboard"] = {{{"keys", {67, 67}}}}; }),
         "Input jump: Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {"keyboard before hold", in([](Json& i) {
             // In hold mode the empty shortcut is refused before the hold rule is applied.
             i["action_mode"] = "hold";
             i["keyboard"] = {{{"keys", Json::array()}}, {{"text", "x"}}};
         }),
         "Input a: A shortcut needs keys only"},
        {"hold ending in text", in([keys, text](Json& i) { i["action_mode"] = "hold"; i["keyboard"] = {keys, text}; }),
         hold},
        {"hold ending in keys", in([keys, text](Json& i) { i["action_mode"] = "hold"; i["keyboard"] = {text, keys}; }),
         accepted},
        {"hold without actions", in([](Json& i) { i["action_mode"] = "hold"; }), accepted},
        {"repeat ending in text", in([keys, text](Json& i) { i["action_mode"] = "repeat"; i["keyboard"] = {keys, text}; }),
         accepted},
        {"hold before steps",
         in([keys, text](Json& i) {
             // The hold rule fires before the missing steps are noticed.
             i["action_mode"] = "hold";
             i["keyboard"] = {keys, text};
             i.erase("steps");
         }),
         hold},
        {"no steps", in([](Json& i) { i.erase("steps"); }), no_steps},
        {"empty steps", in([](Json& i) { i["steps"] = Json::array(); }), no_steps},
        {"steps before input fingers",
         in([](Json& i) {
             // The missing steps win over the duplicate finger binding.
             i.erase("steps");
             i["fingers"] = {finger("left", "index"), finger("left", "index", "closed")};
         }),
         no_steps},
        {"duplicate finger binding", in([](Json& i) { i["fingers"] = {finger("left", "index"), finger("left", "index", "closed")}; }),
         "Duplicate finger binding in one scope"},
        {"left and right index", in([](Json& i) { i["fingers"] = {finger("left", "index"), finger("right", "index")}; }),
         accepted},
        {"ten fingers",
         in([](Json& i) {
             // All ten hand and finger pairs differ, so the list passes; a duplicate is the same
             // hand and finger whatever the pose.
             Json list = Json::array();
             for (const char* hand : {"left", "right"}) {
                 for (const char* which : {"thumb", "index", "middle", "ring", "pinky"}) list.push_back(finger(hand, which));
             }
             i["fingers"] = list;
         }),
         accepted},
        {"input fingers before input constraints",
         in([](Json& i) {
             // The duplicate input finger is reported before the constraint with an empty id.
             i["fingers"] = {finger("left", "index"), finger("left", "index")};
             i["constraints"] = List{constraint("")};
         }),
         "Duplicate finger binding in one scope"},
        {"same finger in input and step",
         in([](Json& i) {
             // Scopes are separate: the same finger may appear in the input list and in a step
             // list.
             i["fingers"] = List{finger("left", "index")};
             i["steps"][0]["fingers"] = List{finger("left", "index")};
         }),
         accepted},
        {"input-level forbidden with order group",
         in([](Json& i) {
             // On the input level a forbidden constraint with an order hits the general
             // order-group rule, whereas a required one hits the rule that triggers and orders
             // belong to steps.
             Json c = constraint("f", "nose", "forbidden");
             c["order"] = 2;
             i["constraints"] = List{c};
         }),
         "Order groups require High Required/Trigger constraints"},
        {"input-level required with order group",
         in([](Json& i) {
             Json c = constraint("r", "nose");
             c["order"] = 2;
             i["constraints"] = List{c};
         }),
         "Triggers and order groups belong to steps"},
        {"input-level trigger", in([](Json& i) { i["constraints"] = List{constraint("t", "nose", "trigger")}; }),
         "Triggers and order groups belong to steps"},
        {"input-level low trigger",
         in([](Json& i) {
             // A low trigger still counts as a trigger on the input level.
             Json low = constraint("l", "nose", "trigger", "low");
             low["tolerance_for"] = "t";
             i["constraints"] = {constraint("t", "nose", "trigger"), low};
         }),
         "Triggers and order groups belong to steps"},
        {"input-level plain constraints", in([](Json& i) {
             // Required and forbidden constraints of either priority are allowed on the input
             // level.
             i["constraints"] = {constraint("r", "nose"), constraint("f", "head", "forbidden", "low")};
         }),
         accepted},
        {"input level before steps",
         in([](Json& i) {
             // The input-level error comes before the empty step id.
             i["constraints"] = List{constraint("t", "nose", "trigger")};
             i["steps"][0]["id"] = "";
         }),
         "Triggers and order groups belong to steps"},
        {"constraint id shared by input level and step", in([](Json& i) { i["constraints"] = List{constraint("c1", "nose")}; }),
         "Constraint IDs must be unique within an input"},
        {"constraint id shared by two steps",
         in([](Json& i) { i["steps"].push_back(step("s2", {constraint("c1", "nose")})); }),
         "Constraint IDs must be unique within an input"},
        {"constraint and step ids shared by two inputs", [](Json& d) { d["inputs"].push_back(input("b")); }, accepted},
        {"step and constraint may share an id", in([](Json& i) { i["steps"][0]["id"] = "c1"; }), accepted},
        // Trigger slots are judged after every step has passed.
        {"two triggers in two steps",
         in([](Json& i) {
             // A trigger or interaction constraint takes a slot, and in these cases two slots
             // already exceed the limit, whether in one step or two.
             i["steps"] = {step("s1", {constraint("t1", "nose", "trigger")}), step("s2", {constraint("t2", "nose", "trigger")})};
         }),
         "Too many triggers/constraints"},
        {"two triggers, then a faulty step",
         in([](Json& i) {
             // The bad third step is reported first: slots are counted only after every step has
             // passed.
             i["steps"] = {step("s1", {constraint("t1", "nose", "trigger")}), step("s2", {constraint("t2", "nose", "trigger")}),
                           step("", {constraint("c3")})};
         }),
         "Invalid step"},
        {"two triggers in one step",
         in([](Json& i) { i["steps"][0]["constraints"] = {constraint("t1", "nose", "trigger"), constraint("t2", "head", "trigger")}; }),
         "Too many triggers/constraints"},
        {"trigger and interaction in one step",
         in([](Json& i) {
             Json inter = constraint("t2", "head", "interaction");
             inter["interaction"] = {{"hand", "left"}, {"gesture", "ok"}};
             i["steps"][0]["constraints"] = {constraint("t1", "nose", "trigger"), inter};
         }),
         "Too many triggers/constraints"},
        {"low trigger adds no slot",
         in([](Json& i) {
             // A low trigger that is a tolerance alternative adds no slot.
             Json low = constraint("l", "nose", "trigger", "low");
             low["tolerance_for"] = "t";
             i["steps"][0]["constraints"] = {constraint("t", "nose", "trigger"), low};
         }),
         accepted},
        {"triggers before recordings",
         in([](Json& i) {
             // The slot error precedes the out-of-grid recorded point.
             i["steps"] = {step("s1", {constraint("t1", "nose", "trigger")}), step("s2", {constraint("t2", "nose", "trigger")})};
             i["recordings"] = {{{"landmark", "nose"}, {"points", {{18, 0}}}}};
         }),
         "Too many triggers/constraints"},
    });
}

TEST(ConfigAudit, ConstraintsPerInput) {
    // 4096 constraints over all scopes of an input pass; one more fails.
    auto build = [](int total) {
        // Packs constraints 1024 per step, the per-list limit, over as many steps as needed: 4096
        // fills four steps and 4097 adds a fifth holding one; the ids c0, c1 and so on stay unique
        // across the input.
        Json steps = Json::array();
        int made = 0;
        for (int s = 0; made < total; ++s) {
            Json list = Json::array();
            for (int k = 0; k < 1024 && made < total; ++k, ++made) list.push_back(constraint("c" + std::to_string(made)));
            steps.push_back(step("s" + std::to_string(s), list));
        }
        Json doc = document();
        first_input(doc)["steps"] = steps;
        return doc;
    };
    EXPECT_EQ(outcome(build(4096)), accepted);
    EXPECT_EQ(outcome(build(4097)), "Too many triggers/constraints");
}

TEST(ConfigAudit, StepLanesAndAnchors) {
    auto steps = [](List list) { return [list](Json& d) { first_input(d)["steps"] = list.json; }; };
    // Builds a step in ordered mode.
    auto ordered = [](const std::string& id, List constraints) {
        Json s = step(id, std::move(constraints));
        s["mode"] = "ordered";
        return s;
    };
    // Returns a copy of the constraint placed in order group `order`.
    auto grouped = [](Json c, int order) {
        c["order"] = order;
        return c;
    };
    // Shared by the over-long step id, the duplicate step id and the empty step id.
    const std::string invalid = "Invalid step";
    // Step rules run as step id, its constraints, its fingers, lane rules, anchor, then slots.
    // Order groups need an ordered step; members of one group on one landmark lane (aliases
    // resolved) must share a type; a lane may not mix automatic and explicit orders; each step
    // needs a high required or trigger anchor. Triggers sharing a landmark and group take one
    // slot, but each step counts its own slots.
    check({
        {"step id of 80 bytes", steps({step(std::string(80, 's'), {constraint("c")})}), accepted},
        {"step id of 81 bytes", steps({step(std::string(81, 's'), {constraint("c")})}), invalid},
        {"duplicate step id", steps({step("s", {constraint("c")}), step("s", {constraint("d")})}), invalid},
        {"step before its constraints", steps({step("", {constraint("")})}), invalid},
        {"step constraints before step fingers",
         [](Json& d) {
             // The empty constraint id wins over the duplicate step fingers.
             first_constraint(d)["id"] = "";
             first_step(d)["fingers"] = {finger("left", "index"), finger("left", "index")};
         },
         "Constraint IDs must be unique within an input"},
        {"step fingers before lanes",
         [&](Json& d) {
             // The duplicate step fingers win over the order group in a visited step.
             first_step(d)["constraints"] = List{grouped(constraint("c"), 1)};
             first_step(d)["fingers"] = {finger("left", "index"), finger("left", "index")};
         },
         "Duplicate finger binding in one scope"},
        {"order group in a visited step", steps({step("s", {grouped(constraint("c"), 1)})}),
         "Order groups require an ordered step"},
        {"order group in a simultaneous step",
         [&](Json& d) {
             first_step(d)["constraints"] = List{grouped(constraint("c"), 1)};
             first_step(d)["mode"] = "simultaneous";
         },
         "Order groups require an ordered step"},
        {"order 1024 in an ordered step", steps({ordered("s", {grouped(constraint("c"), 1024)})}), accepted},
        {"order groups on several landmarks",
         steps({ordered("s", {grouped(constraint("a"), 1), grouped(constraint("b"), 2), grouped(constraint("c", "nose"), 1)})}),
         accepted},
        {"alternative regions of two types",
         steps({ordered("s", {grouped(constraint("r"), 3), grouped(constraint("t", "left_wrist", "trigger"), 3)})}),
         "Alternative regions must have the same constraint type"},
        {"alternative regions through the alias",
         steps({ordered("s", {grouped(constraint("r", "left_hand"), 3), grouped(constraint("t", "left_wrist", "trigger"), 3)})}),
         "Alternative regions must have the same constraint type"},
        {"same group on different landmarks, different types",
         steps({ordered("s", {grouped(constraint("r"), 3), grouped(constraint("t", "nose", "trigger"), 3)})}), accepted},
        {"mixed lane", steps({ordered("s", {constraint("a"), grouped(constraint("b"), 1)})}),
         "A landmark lane cannot mix automatic and explicit orders"},
        {"mixed lane, explicit first", steps({ordered("s", {grouped(constraint("b"), 1), constraint("a")})}),
         "A landmark lane cannot mix automatic and explicit orders"},
        {"automatic and explicit on different landmarks", steps({ordered("s", {constraint("a", "nose"), grouped(constraint("b"), 1)})}),
         accepted},
        {"forbidden and low constraints take no lane",
         [&](Json& d) {
             // The forbidden and low constraints sit on the lane's landmark without an order, yet
             // no mixing error appears, since they take no lane.
             Json low = constraint("l", "left_wrist", "required", "low");
             low["tolerance_for"] = "b";
             first_input(d)["steps"] = List{ordered("s", {grouped(constraint("b"), 1), constraint("f", "left_wrist", "forbidden"), low})};
         },
         accepted},
        {"lane error before anchor and slots",
         steps({ordered("s", {grouped(constraint("a", "nose", "trigger"), 1), constraint("b", "nose", "trigger")}),
                step("s2", {constraint("t", "head", "trigger")})}),
         "A landmark lane cannot mix automatic and explicit orders"},
        {"all forbidden", steps({step("s", {constraint("f", "nose", "forbidden"), constraint("g", "head", "forbidden", "low")})}),
         "Each step needs a High Required or Trigger"},
        {"anchor checked per step, before slots",
         steps({step("s1", {constraint("t1", "nose", "trigger")}), step("s2", {constraint("t2", "nose", "trigger")}),
                step("s3", {constraint("f", "nose", "forbidden")})}),
         "Each step needs a High Required or Trigger"},
        {"trigger alone anchors", steps({step("s", {constraint("t", "nose", "trigger")})}), accepted},
        {"one slot for a shared landmark and group",
         steps({ordered("s", {grouped(constraint("t1", "nose", "trigger"), 2), grouped(constraint("t2", "nose", "trigger"), 2)})}),
         accepted},
        {"two groups are two slots",
         steps({ordered("s", {grouped(constraint("t1", "nose", "trigger"), 2), grouped(constraint("t2", "nose", "trigger"), 3)})}),
         "Too many triggers/constraints"},
        {"the same slot in two steps counts twice",
         steps({ordered("s1", {grouped(constraint("t1", "nose", "trigger"), 2), grouped(constraint("t2", "nose", "trigger"), 2)}),
                ordered("s2", {grouped(constraint("t3", "nose", "trigger"), 2)})}),
         "Too many triggers/constraints"},
    });
}

// ---------------------------------------------------------------------------
// Validation of constraints and finger conditions.

TEST(ConfigAudit, ConstraintValidation) {
    // Replaces the constraint list of step s1.
    auto list = [](List constraints) { return [constraints](Json& d) { first_step(d)["constraints"] = constraints.json; }; };
    // Returns a copy of the constraint at another cell.
    auto at = [](Json c, Json cell) {
        c["cell"] = cell;
        return c;
    };
    auto with = [](Json c, const char* key, Json value) {
        c[key] = value;
        return c;
    };
    // A low constraint naming `target` as its tolerance target.
    auto low_for = [](const std::string& id, const std::string& target, const std::string& landmark = "left_wrist",
                      const std::string& type = "required") {
        Json c = constraint(id, landmark, type, "low");
        c["tolerance_for"] = target;
        return c;
    };
    // A high interaction constraint on the left wrist, driven by the right hand with the given
    // gesture and hold.
    auto interaction = [](const std::string& id, const char* gesture, int hold) {
        Json c = constraint(id, "left_wrist", "interaction");
        c["interaction"] = {{"hand", "right"}, {"gesture", gesture}, {"hold_ms", hold}};
        return c;
    };
    const std::string outside = "Constraint cell/zone outside the grid";
    const std::string ids = "Constraint IDs must be unique within an input";
    const std::string groups = "Order groups require High Required/Trigger constraints";
    const std::string target = "Tolerance target must match a High constraint in the same scope";
    // The plain high required constraint most cases place first.
    const Json c = constraint("c");
    // Each constraint is checked as id, zone, order, fingers, interaction settings, tolerance
    // rules; targets are resolved only afterwards, over the same list. A target must be a high
    // constraint of that list on the same landmark (aliases resolved) with the same type, not the
    // constraint itself, matched case-sensitively; an interaction target also needs equal
    // settings, while zone and fingers may differ. A low forbidden constraint needs no target.
    check({
        {"id of 80 bytes", list({constraint(std::string(80, 'c'))}), accepted},
        {"id of 81 bytes", list({constraint(std::string(81, 'c'))}), ids},
        {"empty id", list({constraint("")}), ids},
        {"duplicate id in a step", list({constraint("c"), constraint("c", "nose")}), ids},
        {"zone -9 wide 27", list({at(c, {-9, -9, 27, 27})}), accepted},
        {"zone 17 wide 1", list({at(c, {17, 17})}), accepted},
        {"zone 17 wide 2", list({at(c, {17, 0, 2, 1})}), outside},
        {"zone 0 high 18", list({at(c, {0, 0, 1, 18})}), accepted},
        {"zone 1 high 18", list({at(c, {0, 1, 1, 18})}), outside},
        {"id before zone", list({at(constraint(""), {17, 0, 2, 1})}), ids},
        {"zone before order", list({with(at(constraint("c", "nose", "forbidden"), {17, 0, 2, 1}), "order", 1)}), outside},
        {"order on low required", list({c, with(low_for("l", "c"), "order", 5)}), groups},
        {"order on high forbidden", list({c, with(constraint("f", "nose", "forbidden"), "order", 5)}), groups},
        {"order on low forbidden", list({c, with(constraint("f", "nose", "forbidden", "low"), "order", 5)}), groups},
        {"order before constraint fingers",
         list({c, with(with(constraint("f", "nose", "forbidden"), "order", 5), "fingers",
                       {finger("left", "index"), finger("left", "index")})}),
         groups},
        {"constraint fingers before interaction settings",
         list({with(with(c, "fingers", {finger("left", "index"), finger("left", "index")}), "interaction",
                    {{"hand", "left"}, {"gesture", "fist"}})}),
         "Duplicate finger binding in one scope"},
        {"constraint fingers in own scope", list({with(c, "fingers", List{finger("left", "index")})}), accepted},
        {"interaction without settings", list({constraint("i", "left_wrist", "interaction")}),
         "Only Interaction cells require interaction settings"},
        {"trigger with settings", list({with(constraint("t", "nose", "trigger"), "interaction", {{"hand", "left"}, {"gesture", "v"}})}),
         "Only Interaction cells require interaction settings"},
        {"interaction gesture none", list({interaction("i", "none", 0)}), "Invalid Interaction hand, gesture or hold time"},
        {"interaction values before tolerance",
         list({with(interaction("i", "none", 0), "tolerance_for", "x")}), "Invalid Interaction hand, gesture or hold time"},
        {"interaction with order group", [&](Json& d) {
             // An interaction constraint in an ordered step may carry an order group.
             first_step(d)["constraints"] = List{with(interaction("i", "fist", 60000), "order", 4)};
             first_step(d)["mode"] = "ordered";
         },
         accepted},
        {"high with tolerance_for", list({with(c, "tolerance_for", "c")}), "High priority cannot reference a tolerance target"},
        {"low required without tolerance_for", list({c, constraint("l", "left_wrist", "required", "low")}),
         "Low Required/Trigger needs tolerance_for"},
        {"low trigger without tolerance_for", list({c, constraint("l", "left_wrist", "trigger", "low")}),
         "Low Required/Trigger needs tolerance_for"},
        {"low forbidden without tolerance_for", list({c, constraint("f", "nose", "forbidden", "low")}), accepted},
        // Tolerance targets are looked up only after every constraint of
        // the list has passed its own rules.
        {"first pass before targets", list({low_for("l", "nobody"), c, constraint("")}), ids},
        {"missing target", list({c, low_for("l", "nobody")}), target},
        {"target later in the list", list({low_for("l", "c"), c}), accepted},
        {"target on another landmark", list({c, low_for("l", "c", "nose")}), target},
        {"target through the alias", list({c, low_for("l", "c", "left_hand")}), accepted},
        {"target of another type", list({constraint("t", "left_wrist", "trigger"), low_for("l", "t")}), target},
        {"target low", list({c, low_for("l1", "c"), low_for("l2", "l1")}), target},
        {"target itself", list({c, low_for("l", "l")}), target},
        {"target id differs in case", list({c, low_for("l", "C")}), target},
        {"target with other zone and fingers",
         list({with(at(c, {3, 3, 2, 2}), "fingers", List{finger("left", "index")}), low_for("l", "c")}), accepted},
        {"low forbidden with a forbidden target",
         list({c, constraint("f", "nose", "forbidden"), low_for("g", "f", "nose", "forbidden")}), accepted},
        {"low forbidden with a required target", list({c, low_for("g", "c", "left_wrist", "forbidden")}), target},
        {"interaction target with equal settings",
         list({interaction("i", "fist", 300), with(low_for("l", "i", "left_wrist", "interaction"), "interaction",
                                                    {{"hand", "right"}, {"gesture", "fist"}, {"hold_ms", 300}})}),
         accepted},
        {"interaction target with another hold time",
         list({interaction("i", "fist", 300), with(low_for("l", "i", "left_wrist", "interaction"), "interaction",
                                                    {{"hand", "right"}, {"gesture", "fist"}, {"hold_ms", 301}})}),
         target},
        {"target in the input-level list",
         [&](Json& d) {
             // A target on the input level does not serve a step's low constraint, since scopes
             // are separate.
             first_input(d)["constraints"] = List{constraint("top")};
             first_step(d)["constraints"] = {c, low_for("l", "top")};
         },
         target},
        {"target in another step",
         [&](Json& d) { first_input(d)["steps"].push_back(step("s2", {constraint("x", "nose"), low_for("l", "c")})); },
         target},
    });
}

// ---------------------------------------------------------------------------
// Keyboard actions.

bool documented_key(int code) {
    // Inclusive code ranges the tests expect to pass as shortcut keys; any other code from 1 to
    // 255 is expected to be refused.
    const int ranges[][2] = {{0x03, 0x03}, {0x08, 0x09}, {0x0C, 0x0D}, {0x10, 0x39}, {0x41, 0x5D},
                             {0x5F, 0x87}, {0x90, 0x96}, {0xA0, 0xB7}, {0xBA, 0xC0}, {0xDB, 0xDF},
                             {0xE1, 0xE2}, {0xE5, 0xE5}, {0xF6, 0xFE}};
    // A code matches when it lies within any range, bounds included.
    for (const auto& range : ranges) {
        if (code >= range[0] && code <= range[1]) return true;
    }
    return false;
}

// Returns the verdict on the default document with the given keyboard actions and action mode.
std::string with_keyboard(List actions, const std::string& mode = "single_press") {
    Json doc = document();
    first_input(doc)["keyboard"] = std::move(actions);
    first_input(doc)["action_mode"] = mode;
    return outcome(doc);
}

// Every code from 1 to 255 is tried alone against the table, then in combination.
TEST(ConfigAudit, ShortcutKeyTable) {
    const std::string refused = "Input a: Duplicate/invalid shortcut key; use _ to repeat a key in sequence";
    Json all = Json::array();
    for (int code = 1; code <= 255; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(with_keyboard({{{"keys", {code}}}}), documented_key(code) ? accepted : refused);
        if (documented_key(code)) all.push_back(code);
    }
    // The table's ranges add up to 172 codes, all placed in one shortcut by the next check.
    ASSERT_EQ(all.size(), 172u);
    EXPECT_EQ(with_keyboard({{{"keys", all}}}), accepted);
    Json repeated = all;
    // One repeat of a code already in the list gets the shortcut refused.
    repeated.push_back(0x41);
    EXPECT_EQ(with_keyboard({{{"keys", repeated}}}), refused);
    // Ctrl+C, C twice, C in two shortcuts.
    EXPECT_EQ(with_keyboard({{{"keys", {0x11, 0x43}}}}), accepted);
    EXPECT_EQ(with_keyboard({{{"keys", {0x43, 0x43}}}}), refused);
    // The same code in two separate shortcuts passes: duplicates count only within one shortcut.
    EXPECT_EQ(with_keyboard({{{"keys", {0x43}}}, {{"keys", {0x43}}}}), accepted);
    // The first faulty action of the list is reported.
    EXPECT_EQ(with_keyboard({{{"keys", {0x43}}}, {{"keys", {0x01}}}, {{"keys", Json::array()}}}), refused);
}

TEST(ConfigAudit, KeyboardTotals) {
    // Text is limited to 16384 bytes summed over every text action of an input, keys to 1024
    // summed over every shortcut.
    const std::string text_total = "Input a: Maximum 16384 bytes of keyboard text per input";
    const std::string key_total = "Input a: Maximum 1024 serialized shortcut keys per input";
    const std::string bad_character = "Input a: Invalid Unicode character in keyboard text";
    auto text = [](std::size_t bytes) { return Json{{"text", std::string(bytes, 't')}}; };
    // A single NUL byte, a character the text check refuses.
    const Json nul = {{"text", std::string(1, '\0')}};

    // 16000 + 384 = 16384 bytes sit exactly at the limit; one more byte exceeds it.
    EXPECT_EQ(with_keyboard({text(16000), text(384)}), accepted);
    EXPECT_EQ(with_keyboard({text(16000), text(384), text(1)}), text_total);
    // The total is checked before the text is decoded.
    EXPECT_EQ(with_keyboard({text(16000), text(384), nul}), text_total);
    // With 383 bytes the total is 16384 again, so the NUL is reached and refused.
    EXPECT_EQ(with_keyboard({text(16000), text(383), nul}), bad_character);
    EXPECT_EQ(with_keyboard({text(0)}), accepted);
    EXPECT_EQ(with_keyboard({text(16385)}), text_total);

    Json accepted_codes = Json::array();
    // The first 128 codes the table accepts, all distinct, so each shortcut passes on its own.
    for (int code = 1; code <= 255 && accepted_codes.size() < 128; ++code) {
        if (documented_key(code)) accepted_codes.push_back(code);
    }
    Json eight = Json::array();
    for (int i = 0; i < 8; ++i) eight.push_back({{"keys", accepted_codes}});
    // Eight shortcuts of 128 keys reach exactly 1024.
    EXPECT_EQ(with_keyboard(eight), accepted);
    Json nine = eight;
    // A ninth shortcut adds one key, for 1025.
    nine.push_back({{"keys", {0x41}}});
    EXPECT_EQ(with_keyboard(nine), key_total);
    // The total is checked before the keys.
    nine.back() = {{"keys", {0x01}}};
    EXPECT_EQ(with_keyboard(nine), key_total);
    // Text and keys have separate totals.
    Json mixed = eight;
    // 1024 keys plus 16384 text bytes trip neither total; the only failure is the hold rule, as
    // the last action is text.
    mixed.push_back(text(16384));
    EXPECT_EQ(with_keyboard(mixed, "hold"), "Hold requires a final shortcut; preceding text/actions run once");
}

// Escaped and raw UTF-8 spellings of the same characters get the same verdict.
TEST(ConfigAudit, KeyboardTextForms) {
    const std::string bad_character = "Input a: Invalid Unicode character in keyboard text";
    // The parser only lets valid UTF-8 through; U+0000 is the one character
    // a document can carry that the keyboard check refuses.
    const struct {
        const char* json_string;
        std::string expected;
    } cases[] = {
        {R"("\u00e9")", accepted},
        {"\"\xC3\xA9\"", accepted},
        {R"("\ud83d\ude00")", accepted},
        {"\"\xF0\x9F\x98\x80\"", accepted},
        {R"("\t\n\u0001")", accepted},
        {R"("\ufffe")", accepted},
        {"\"\xF4\x8F\xBF\xBF\"", accepted},
        {R"("\u0000")", bad_character},
        {R"("ab\u0000")", bad_character},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json_string);
        // The JSON string is spliced in as written so its escapes reach the parser unchanged.
        std::string text = document().dump();
        const std::string needle = R"("id":"a")";
        text.replace(text.find(needle), needle.size(), needle + R"(,"keyboard":[{"text":)" + c.json_string + "}]");
        EXPECT_EQ(outcome(text), c.expected);
    }
}

// Calls the decoder directly: truncated sequences, stray continuation bytes and bytes that cannot
// start a sequence are malformed, while complete sequences for a surrogate, a value above the
// Unicode range, an overlong three- or four-byte form, or NUL are refused as characters.
TEST(ConfigAudit, Utf8Decoder) {
    const std::string malformed = "Keyboard text must be valid UTF-8";
    const std::string refused = "Invalid Unicode character in keyboard text";
    const struct {
        std::string bytes;
        std::string expected;  // empty: accepted
    } cases[] = {
        {"\xC3\xA9", ""},
        {"\xC3", malformed},
        {"\xC3\x41", malformed},
        {"\xC0\x80", malformed},
        {"\xC1\xBF", malformed},
        {"\x80", malformed},
        {"\xF5\x80\x80\x80", malformed},
        {"\xFF", malformed},
        {"\xE2\x82", malformed},
        {"\xF0\x9F\x98", malformed},
        {"\xED\xA0\x80", refused},
        {"\xED\x9F\xBF", ""},
        {"\xF4\x90\x80\x80", refused},
        {"\xE0\x80\x80", refused},
        {"\xE0\x9F\xBF", refused},
        {"\xF0\x8F\xBF\xBF", refused},
        {std::string(1, '\0'), refused},
        {"\xEF\xBF\xBE", ""},
        {"\t", ""},
    };
    // got stays empty when decoding succeeds; these messages lack the "Input a:" prefix that
    // validation adds.
    for (const auto& c : cases) {
        std::string got;
        try {
            tova::decode_keyboard_text(c.bytes);
        } catch (const std::runtime_error& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.expected) << "bytes of length " << c.bytes.size();
    }
    // The output is UTF-16, so a character beyond the 16-bit range becomes a surrogate pair.
    EXPECT_EQ(tova::decode_keyboard_text("a\xC3\xA9\xF0\x9F\x98\x80"), (std::u16string{u'a', 0xE9, 0xD83D, 0xDE00}));
    EXPECT_EQ(tova::decode_keyboard_text("\xF4\x8F\xBF\xBF"), (std::u16string{0xDBFF, 0xDFFF}));
}

// ---------------------------------------------------------------------------
// Export.

TEST(ConfigAudit, ExportExactText) {
    // Keys come in arbitrary order and several fields are left out, to show how export normalizes
    // a document.
    const std::string loaded = R"({"schema_version": 2,
 "tracking": {"hands": true},
 "controls": {"restart": {"hand": "right", "gesture": "fist"}, "validation_ms": 300},
 "inputs": [{
   "steps": [{"constraints": [{"priority": "high", "type": "interaction", "cell": [3, 4], "landmark": "left_hand",
                               "id": "c1", "interaction": {"gesture": "v", "hand": "right"}}],
              "id": "s1", "mode": "ordered", "hold_ms": 5}],
   "recordings": [{"points": [[0.1, 2], [-9, 17.5]], "landmark": "right_hand"}],
   "keyboard": [{"text": "\u00e9"}, {"keys": [17, 67]}],
   "fingers": [{"pose": "closed", "finger": "thumb", "hand": "left"}],
   "action": "", "name": "", "id": "jump", "action_mode": "hold", "cooldown_ms": 10000, "max_duration_ms": 2500,
   "mirror": true, "space": "body", "repeat_interval_ms": 60000,
   "constraints": [{"id": "c0", "landmark": "head", "cell": [-9, -9, 27, 27], "type": "forbidden", "priority": "low"}]
 }]})";
    // Export writes keys sorted with four-space indents and a final newline, fills each omitted
    // field with its default, resolves landmark aliases to wrists, expands a two-number cell to
    // width and height 1, writes the empty name and action back as the id, and writes points as
    // floats, so 0.1 becomes 0.10000000149011612 and whole numbers gain ".0".
    const std::string expected = R"({
    "controls": {
        "post_gesture_delay_ms": 1000,
        "recalibrate": {
            "gesture": "none",
            "hand": "left"
        },
        "record_toggle": {
            "gesture": "none",
            "hand": "left"
        },
        "restart": {
            "gesture": "fist",
            "hand": "right"
        },
        "validation_ms": 300
    },
    "inputs": [
        {
            "action": "jump",
            "action_mode": "hold",
            "constraints": [
                {
                    "cell": [
                        -9,
                        -9,
                        27,
                        27
                    ],
                    "fingers": [],
                    "id": "c0",
                    "landmark": "head",
                    "order": 0,
                    "priority": "low",
                    "tolerance_for": "",
                    "type": "forbidden"
                }
            ],
            "cooldown_ms": 10000,
            "fingers": [
                {
                    "finger": "thumb",
                    "grace_ms": 150,
                    "hand": "left",
                    "pose": "closed",
                    "stable_ms": 100
                }
            ],
            "id": "jump",
            "keyboard": [
                {
                    "text": "é"
                },
                {
                    "keys": [
                        17,
                        67
                    ]
                }
            ],
            "max_duration_ms": 2500,
            "mirror": true,
            "name": "jump",
            "recordings": [
                {
                    "landmark": "right_wrist",
                    "points": [
                        [
                            0.10000000149011612,
                            2.0
                        ],
                        [
                            -9.0,
                            17.5
                        ]
                    ]
                }
            ],
            "repeat_interval_ms": 60000,
            "space": "body",
            "steps": [
                {
                    "constraints": [
                        {
                            "cell": [
                                3,
                                4,
                                1,
                                1
                            ],
                            "fingers": [],
                            "id": "c1",
                            "interaction": {
                                "gesture": "v",
                                "hand": "right",
                                "hold_ms": 0
                            },
                            "landmark": "left_wrist",
                            "order": 0,
                            "priority": "high",
                            "tolerance_for": "",
                            "type": "interaction"
                        }
                    ],
                    "fingers": [],
                    "hold_ms": 5,
                    "id": "s1",
                    "mode": "ordered"
                }
            ]
        }
    ],
    "schema_version": 2,
    "tracking": {
        "hands": true
    }
}
)";
    EXPECT_EQ(exported(loaded), expected);
    // Read back, the exported text exports to itself.
    EXPECT_EQ(exported(expected), expected);
}

// Export of a configuration with nothing set shows the top-level defaults.
TEST(ConfigAudit, ExportOfEmptyAndDefaultConfiguration) {
    // With no controls or tracking given, export writes validation_ms 250, a post-gesture delay of
    // 1000, "none" on the left hand for each binding and hands false.
    EXPECT_EQ(exported(R"({"schema_version": 2, "inputs": []})"), R"({
    "controls": {
        "post_gesture_delay_ms": 1000,
        "recalibrate": {
            "gesture": "none",
            "hand": "left"
        },
        "record_toggle": {
            "gesture": "none",
            "hand": "left"
        },
        "restart": {
            "gesture": "none",
            "hand": "left"
        },
        "validation_ms": 250
    },
    "inputs": [],
    "schema_version": 2,
    "tracking": {
        "hands": false
    }
}
)");
    // Defaults of an input and its records are written out in full.
    const Json out = Json::parse(exported(document().dump()));
    // Parsed back to check single fields; export fills in what the default document leaves out.
    const Json& in = out["inputs"][0];
    EXPECT_EQ(in["action_mode"], "single_press");
    EXPECT_EQ(in["repeat_interval_ms"], 200);
    EXPECT_EQ(in["space"], "calibrated");
    EXPECT_EQ(in["mirror"], false);
    EXPECT_EQ(in["max_duration_ms"], 0);
    EXPECT_EQ(in["cooldown_ms"], 0);
    EXPECT_EQ(in["keyboard"], Json::array());
    EXPECT_EQ(in["recordings"], Json::array());
    EXPECT_EQ(in["steps"][0]["mode"], "visited");
    EXPECT_EQ(in["steps"][0]["hold_ms"], 0);
    EXPECT_EQ(in["steps"][0]["constraints"][0]["cell"], Json::array({0, 0, 1, 1}));
    // A constraint without interaction settings gets no "interaction" key, unlike the interaction
    // constraint of the previous test.
    EXPECT_FALSE(in["steps"][0]["constraints"][0].contains("interaction"));
}

// Export refuses to write more than 1 MiB, even for a document that loads.
TEST(ConfigAudit, ExportSizeLimit) {
    // 64 inputs with one text action each; the texts are sized so that the
    // exported text is exactly 1048576 bytes, then one byte longer.
    std::vector<std::size_t> lengths(64, 1);
    // Rebuilds the document from the current text lengths, one text action per input.
    auto build = [&lengths] {
        Json inputs = Json::array();
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            Json in = input("i" + std::to_string(i));
            in["keyboard"] = {{{"text", std::string(lengths[i], 't')}}};
            inputs.push_back(in);
        }
        return document(inputs).dump();
    };
    // Export size with one-byte texts; the remaining bytes are then spread over the texts.
    const std::size_t base = exported(build()).size();
    ASSERT_LT(base, 1048576u);
    std::size_t missing_bytes = 1048576 - base;
    // Fills texts in order, each up to the 16384-byte per-input text total, until the gap is
    // closed; the exact-size check below shows each added byte adds one exported byte.
    for (std::size_t& length : lengths) {
        const std::size_t add = std::min<std::size_t>(missing_bytes, 16384 - length);
        length += add;
        missing_bytes -= add;
    }
    ASSERT_EQ(missing_bytes, 0u);
    const std::string at_limit = build();
    // The compact input stays within the 1 MiB input limit even when its indented export reaches
    // it.
    ASSERT_LE(at_limit.size(), 1048576u);
    EXPECT_EQ(exported(at_limit).size(), 1048576u);

    // Grows the first text that has room by one byte, pushing the export one byte past the limit
    // while the input still loads.
    for (std::size_t& length : lengths) {
        if (length < 16384) {
            ++length;
            break;
        }
    }
    tova_tracker* tracker = tova_create(build().c_str());
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    // An export that would exceed the limit returns 0, sets the error and leaves the buffer as it
    // was.
    char sentinel[4] = "abc";
    EXPECT_EQ(tova_export(tracker, sentinel, sizeof sentinel), 0u);
    EXPECT_STREQ(tova_last_error(), "Saved configuration exceeds 1 MiB");
    EXPECT_STREQ(sentinel, "abc");
    tova_destroy(tracker);
}

}  // namespace
