// `tova check`: each kind of mistake a configuration author makes, reported
// with its place and the accepted values while the library's message stays
// byte for byte what tova_create says; the JSON form; every wrong value of
// the example configuration named by its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "testkit/configs.hpp"
#include "tova.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tova::tool;
using namespace tova::tool::testing;
using tova::test::Edit;

namespace {

// Creates a tracker from the text and, when that fails, returns tova_last_error() as is; otherwise
// it destroys the tracker at once and returns the marker "(accepted)". The tests compare the
// tool's output with this, so the check command must pass the library's message through unchanged.
std::string library_message(const std::string& text) {
    tova_tracker* tracker = tova_create(text.c_str());
    if (tracker == nullptr) return tova_last_error();
    tova_destroy(tracker);
    return "(accepted)";
}

// Two inputs, so that a place must name the right one; the second has a
// keyboard shortcut, two steps, an ordered mode and a tolerance alternative.
const char* base_document = R"({"schema_version": 2, "inputs": [
  {"id": "wave", "name": "Wave", "action": "w", "steps": [{"id": "s", "constraints": [
    {"id": "c", "landmark": "left_wrist", "cell": [6, -5, 5, 4], "type": "required", "priority": "high"}]}]},
  {"id": "raise", "name": "Raise", "action": "r", "keyboard": [{"keys": [17, 67]}], "steps": [
    {"id": "a", "constraints": [
      {"id": "up", "landmark": "right_wrist", "cell": [1, 1], "type": "trigger", "priority": "high"}]},
    {"id": "b", "mode": "ordered", "constraints": [
      {"id": "x", "landmark": "right_wrist", "cell": [1, 1, 2, 2], "type": "required", "priority": "high"},
      {"id": "y", "landmark": "right_wrist", "cell": [3, 3], "type": "required", "priority": "low", "tolerance_for": "x"},
      {"id": "z", "landmark": "nose", "cell": [0, 0], "type": "forbidden", "priority": "high"}]}]}]})";


std::string edited(const std::vector<Edit>& edits) { return tova::test::edited(base_document, edits); }

// "inputs[1].steps[0]" for the pointer "/inputs/1/steps/0".
std::string dotted(const json& document, const json::json_pointer& pointer) {
    // Builds the dotted place token by token. It asks the document whether the node reached so far
    // is an array: if it is, the token becomes "[n]", otherwise ".name", with no dot at the very
    // start. Example "/inputs/1/steps/0": the root is an object, giving "inputs"; /inputs is an
    // array, giving "[1]"; /inputs/1 is an object, giving ".steps"; steps is an array, giving
    // "[0]".
    std::string text;
    json::json_pointer walked;
    std::string rest = pointer.to_string();
    std::istringstream tokens(rest);
    std::string token;
    // A non-empty pointer's text starts with '/', so the first piece is empty and is dropped here.
    // An empty pointer yields no tokens and so the empty string.
    std::getline(tokens, token, '/');  // before the first slash
    while (std::getline(tokens, token, '/')) {
        // Looks up the parent before descending, so every prefix of the pointer must exist in
        // `document`. The callers pass the unedited example, which has it.
        const bool index = document.at(walked).is_array();
        text += index ? "[" + token + "]" : (text.empty() ? "" : ".") + token;
        // Extended only after the test, so the array check above always concerns the container
        // that holds the token.
        walked /= token;
    }
    return text;
}

}  // namespace

// Each row edits the two-input base document, runs `check` on it and expects one exact output
// line, then confirms the library's own message sits inside that line.
TEST_F(ToolTest, CheckSaysWhereEachKindOfMistakeIsAndWhatWouldDo) {
    // The JSON text of an id one byte over the 80-byte limit that the messages name; the check
    // after the loop shows 80 is accepted.
    const std::string id81 = "\"" + std::string(81, 'i') + "\"";
    struct Row {
        std::vector<Edit> edits;
        // The exact text after "FILE: ", holding the place, the library's message and the tool's
        // parenthesised hint, if any.
        std::string line;  // after "FILE: "
    };
    const std::vector<Row> rows = {
        // Types.
        {{{"/inputs/0/name", "5"}},
         "inputs[0].name: [json.exception.type_error.302] type must be string, but is number (\"name\" must be a string, "
         "found a number)"},
        {{{"/inputs/0/steps/0/constraints", "{}"}},
         "inputs[0].steps[0].constraints: Expected a bounded array"},
        {{{"/inputs/1/steps/1/constraints/0/cell", "\"1,1\""}}, "inputs[1].steps[1].constraints[0].cell: Expected a bounded array"},
        {{{"/inputs/1/steps/1/constraints/0/cell/2", "2.5"}},
         "inputs[1].steps[1].constraints[0].cell[2]: Expected a bounded integer (1..27; 2.5 is not a whole number)"},
        {{{"/inputs/1/steps/1/hold_ms", "500.0"}},
         "inputs[1].steps[1].hold_ms: Expected a bounded integer (0..1000; 500.0 has a decimal point: write 500 for a "
         "whole number)"},
        {{{"/inputs/1/steps/1/hold_ms", "\"500\""}},
         "inputs[1].steps[1].hold_ms: Expected a bounded integer (0..1000; found a string, not a whole number)"},
        {{{"/inputs/0/steps/0", "[]"}}, "inputs[0].steps[0]: Expected a JSON object"},
        // Ranges, both ways out.
        {{{"/inputs/1/steps/1/constraints/0/cell/2", "0"}},
         "inputs[1].steps[1].constraints[0].cell[2]: Integer out of range (1..27; 0 is below 1)"},
        {{{"/inputs/1/steps/1/hold_ms", "2000"}},
         "inputs[1].steps[1].hold_ms: Expected a bounded integer (0..1000; 2000 is above 1000)"},
        {{{"/inputs/1/steps/1/hold_ms", "-3"}},
         "inputs[1].steps[1].hold_ms: Integer out of range (0..1000; -3 is below 0)"},
        {{{"/inputs/0/fingers", R"([{"hand": "left", "finger": "index", "pose": "closed", "stable_ms": 20}])"}},
         "inputs[0].fingers[0].stable_ms: Integer out of range (50..500; 20 is below 50)"},
        {{{"/controls", R"({"post_gesture_delay_ms": 500})"}},
         "controls.post_gesture_delay_ms: Integer out of range (only 1000)"},
        {{{"/schema_version", "3"}}, "schema_version: schema_version is out of range (only 2)"},
        // A cell past the grid's edge: the rule and the numbers.
        {{{"/inputs/0/steps/0/constraints/0/cell", "[15, 0, 5, 1]"}},
         "inputs[0].steps[0].constraints[0].cell: Constraint cell/zone outside the grid (x 15 + width 5 = 20 > 18; the "
         "grid runs from -9 to 18)"},
        {{{"/inputs/0/steps/0/constraints/0/cell", "[0, 17, 1, 2]"}},
         "inputs[0].steps[0].constraints[0].cell: Constraint cell/zone outside the grid (y 17 + height 2 = 19 > 18; the "
         "grid runs from -9 to 18)"},
        {{{"/inputs/1/keyboard/0/keys/1", "300"}},
         "inputs[1].keyboard[0].keys[1]: Expected a bounded integer (1..255; 300 is above 255)"},
        // Spellings: a close one is suggested, a short list is given.
        {{{"/inputs/1/steps/1/constraints/2/landmark", "\"right_wirst\""}},
         "inputs[1].steps[1].constraints[2].landmark: Unknown landmark: right_wirst (did you mean right_wrist?)"},
        {{{"/inputs/1/steps/1/constraints/2/landmark", "\"elbow\""}},
         "inputs[1].steps[1].constraints[2].landmark: Unknown landmark: elbow"},
        {{{"/inputs/1/steps/1/mode", "\"Ordred\""}}, "inputs[1].steps[1].mode: Unknown option: Ordred (did you mean ordered?)"},
        {{{"/inputs/0/steps/0/constraints/0/type", "\"sideways\""}},
         "inputs[0].steps[0].constraints[0].type: Unknown option: sideways (accepted: required, forbidden, trigger, "
         "interaction)"},
        // Unknown and missing keys.
        {{{"/inputs/1/steps/0/constraints/0/priorty", "\"high\""}},
         "inputs[1].steps[0].constraints[0]: Unknown configuration field: priorty (did you mean priority?)"},
        {{{"/tracking", R"({"hand": true})"}}, "tracking: Unknown configuration field: hand (did you mean hands?)"},
        {{{"/inputs/1/steps/1/constraints/2/priority", nullptr}},
         "inputs[1].steps[1].constraints[2]: [json.exception.out_of_range.403] key 'priority' not found (missing required "
         "key \"priority\")"},
        {{{"/inputs", nullptr}}, "[json.exception.out_of_range.403] key 'inputs' not found (missing required key \"inputs\")"},
        // Cross-references.
        {{{"/inputs/1/steps/1/constraints/1/tolerance_for", "\"q\""}},
         "inputs[1].steps[1].constraints[1].tolerance_for: Tolerance target must match a High constraint in the same "
         "scope"},
        {{{"/inputs/1/steps/1/constraints/1/tolerance_for", nullptr}},
         "inputs[1].steps[1].constraints[1]: Low Required/Trigger needs tolerance_for"},
        {{{"/inputs/1/steps/1/constraints/0/order", "1"},
          {"/inputs/1/steps/1/constraints/2/landmark", "\"right_wrist\""},
          {"/inputs/1/steps/1/constraints/2/type", "\"required\""}},
         "inputs[1].steps[1].constraints: A landmark lane cannot mix automatic and explicit orders"},
        {{{"/inputs/1/steps/1/mode", "\"visited\""}, {"/inputs/1/steps/1/constraints/0/order", "1"}},
         "inputs[1].steps[1].constraints[0].order: Order groups require an ordered step"},
        {{{"/inputs/1/steps/1/constraints/2/type", "\"trigger\""}}, "inputs[1]: Too many triggers/constraints"},
        {{{"/inputs/0/steps/0/constraints/0/type", "\"interaction\""}},
         "inputs[0].steps[0].constraints[0]: Only Interaction cells require interaction settings"},
        // Duplicates.
        {{{"/inputs/1/id", "\"wave\""}},
         "inputs[1].id: Input IDs must be nonempty and unique (\"wave\" is already the id of another input)"},
        {{{"/inputs/1/steps/1/constraints/2/id", "\"up\""}},
         "inputs[1].steps[1].constraints[2].id: Constraint IDs must be unique within an input (\"up\" is already the id of "
         "a constraint in this input; ids are unique across all its steps)"},
        {{{"/inputs/1/steps/1/id", "\"a\""}},
         "inputs[1].steps[1].id: Invalid step (\"a\" is already the id of another step of this input)"},
        // Ids that are too long or empty, whose messages speak of uniqueness.
        {{{"/inputs/1/id", id81.c_str()}},
         "inputs[1].id: Input IDs must be nonempty and unique (this id is 81 bytes; ids are at most 80 bytes)"},
        {{{"/inputs/1/id", "\"\""}}, "inputs[1].id: Input IDs must be nonempty and unique (an id is never empty)"},
        {{{"/inputs/1/steps/1/constraints/2/id", id81.c_str()}},
         "inputs[1].steps[1].constraints[2].id: Constraint IDs must be unique within an input (this id is 81 bytes; ids "
         "are at most 80 bytes)"},
        {{{"/inputs/1/steps/1/id", id81.c_str()}},
         "inputs[1].steps[1].id: Invalid step (this id is 81 bytes; ids are at most 80 bytes)"},
        {{{"/inputs/0/fingers", R"([{"hand": "left", "finger": "index", "pose": "closed"},
                                    {"hand": "left", "finger": "index", "pose": "extended"}])"}},
         "inputs[0].fingers[1]: Duplicate finger binding in one scope"},
        {{{"/controls", R"({"restart": {"gesture": "fist", "hand": "left"}, "record_toggle": {"gesture": "fist", "hand": "left"}})"}},
         "controls.record_toggle: Each hand gesture can control only one action; choose a different binding"},
        // Keyboard rules.
        {{{"/inputs/1/keyboard/0/keys/1", "17"}},
         "inputs[1].keyboard: Input raise: Duplicate/invalid shortcut key; use _ to repeat a key in sequence"},
        {{{"/inputs/1/keyboard/0/text", "\"hi\""}}, "inputs[1].keyboard[0]: Keyboard action requires keys or text, exclusively"},
        {{{"/inputs/1/action_mode", "\"hold\""}, {"/inputs/1/keyboard/1", R"({"text": "hi"})"}},
         "inputs[1].keyboard[1]: Hold requires a final shortcut; preceding text/actions run once"},
        // Lists.
        {{{"/inputs/0/steps", "[]"}}, "inputs[0].steps: Generic inputs need 1..64 steps"},
    };
    // Every row reuses config.json, so each run overwrites the previous file.
    for (const Row& row : rows) {
        const std::string text = edited(row.edits);
        const std::string file = write("config.json", text);
        const Result result = tova_command({"check", file});
        // Streaming the expected line names the failing row in the test output.
        EXPECT_EQ(result.status, exit_failed) << row.line;
        EXPECT_EQ(result.out, file + ": " + row.line + "\n");
        // The library's own message, unchanged, is in the line.
        const std::string message = library_message(text);
        // Searching for ": " plus the message also covers the row with no place (missing
        // "inputs"), where the separator is the one after the file name.
        EXPECT_NE(result.out.find(": " + message), std::string::npos) << message << "\n" << result.out;
    }
    // The limit the plain words name is the library's.
    const std::string id80 = "\"" + std::string(80, 'i') + "\"";
    // Shows the 81-byte rows fail on the limit itself: 80 bytes is the most the library takes.
    EXPECT_EQ(library_message(edited({{"/inputs/1/id", id80.c_str()}})), "(accepted)");
}

// These failures have no place narrower than the whole document, so the line is the file, ": " and
// the library's message, with no place and no hint.
TEST_F(ToolTest, CheckPrintsTheMessageAloneWhenThePlaceIsTheWholeText) {
    const std::vector<std::string> texts = {
        "{\n  \"schema_version\": 2,\n  \"inputs\": [}\n",
        std::string(40, '[') + std::string(40, ']'),
        "",
    };
    // A bracket closed by "}", forty nested arrays, and an empty file.
    for (const std::string& text : texts) {
        const std::string file = write("config.json", text);
        const Result result = tova_command({"check", file});
        EXPECT_EQ(result.status, exit_failed);
        EXPECT_EQ(result.out, file + ": " + library_message(text) + "\n");
    }
}

// Four files in one call give four lines in argument order. The status is exit_failed because at
// least one file fails.
TEST_F(ToolTest, CheckJsonGivesOneObjectPerFile) {
    const std::string good = write("good.json", edited({}));
    const std::string wrong_text = edited({{"/inputs/1/steps/1/mode", "\"orderd\""}});
    const std::string wrong = write("wrong.json", wrong_text);
    const std::string broken = write("broken.json", "{\n  \"schema_version\": 2,\n  \"inputs\": [}\n");
    const std::string missing = path("missing.json");
    const Result result = tova_command({"check", "--json", good, wrong, broken, missing});
    EXPECT_EQ(result.status, exit_failed);
    std::istringstream lines(result.out);
    std::vector<json> objects;
    // Each line is parsed on its own, so every object must fit on a single line.
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    ASSERT_EQ(objects.size(), 4u) << result.out;
    // Exact equality also proves that an OK object has no line or column keys, only empty message,
    // path and hint.
    EXPECT_EQ(objects[0], json({{"file", good}, {"ok", true}, {"message", ""}, {"path", ""}, {"hint", ""}}));
    EXPECT_EQ(objects[1], json({{"file", wrong},
                                {"ok", false},
                                {"message", "Unknown option: orderd"},
                                {"path", "inputs[1].steps[1].mode"},
                                {"hint", "did you mean ordered?"},
                                {"line", 1},
                                {"column", wrong_text.find("\"orderd\"") + 1},
                                {"column_characters", wrong_text.find("\"orderd\"") + 1}}));
    EXPECT_EQ(objects[2]["message"], library_message(slurp(broken)));
    EXPECT_EQ(objects[2]["line"], 3);
    EXPECT_EQ(objects[2]["column"], 14);
    EXPECT_EQ(objects[3]["ok"], false);
    // An unreadable path is still reported as an object, with the system's reason after "cannot
    // read PATH: ".
    EXPECT_EQ(objects[3]["message"], "cannot read " + missing + ": No such file or directory");
    EXPECT_EQ(tova_command({"check", "--json", good}).status, exit_ok);
    // --json with no file and a misspelt flag are both usage errors; the unknown flag is never
    // taken for a path.
    EXPECT_EQ(tova_command({"check", "--json"}).status, exit_usage);
    EXPECT_EQ(tova_command({"check", "--jsn", good}).status, exit_usage);
}

// Each case checks the line and column the JSON object gives for the place.
TEST_F(ToolTest, CheckJsonGivesTheLineAndColumnOfThePlace) {
    struct Case {
        std::string text;
        int line;
        int column;
    };
    const std::vector<Case> cases = {
        // An element of a list, past two spaces.
        {"{\"schema_version\": 2,\n \"inputs\": [\n  {\"id\": \"a\", \"name\": \"\", \"action\": \"\", "
         "\"steps\": [{\"id\": \"s\", \"constraints\": [\n   {\"id\": \"c\", \"landmark\": \"nose\", "
         "\"cell\": [1,  99], \"type\": \"required\", \"priority\": \"high\"}]}]}]}\n",
         4, 49},
        // Repeated keys, one spelt with an escape: the last one is read, and named.
        {"{\"schema_version\": 2, \"inputs\": [{\"id\": 1}],\n \"inputs\": [{\"id\": \"a\", \"\\u006eame\": 7, "
         "\"name\": 5}]}",
         2, 49},
        // A missing key: the object that lacks it.
        {"{\"schema_version\": 2, \"inputs\": [\n\n    {\"id\": \"a\"}]}", 3, 5},
    };
    for (const Case& c : cases) {
        const std::string file = write("config.json", c.text);
        const json object = json::parse(tova_command({"check", "--json", file}).out);
        EXPECT_EQ(object["line"], c.line) << object;
        EXPECT_EQ(object["column"], c.column) << object;
    }
}

// Where an editor should underline: the unknown key itself, a column counted
// in characters as well as bytes, the end of the value a missing comma should
// follow, the comma before a closing bracket.
TEST_F(ToolTest, CheckJsonMarksTheTextAtFault) {
    // Besides the place, this checks the library's message and the hint, with byte and character
    // columns kept apart.
    struct Case {
        std::string text;
        int line;
        int column;
        int column_characters;
        std::string hint;
    };
    // Case two: the two-byte "é" characters and the three-byte hand add four bytes, so "7" is byte
    // 33 but character 29. Case three: "2" ends at column 21, so column 22 is where the comma
    // belongs. Cases four and five: column 35 follows "1", even when the parser itself reports
    // column 0. Case six: column 35 is the comma itself.
    const std::vector<Case> cases = {
        {"{\"schema_version\": 2, \"inputs\": [{\"id\": \"a\", \"name\": \"a\", \"action\": \"a\",\n"
         "  \"mirorr\": true, \"steps\": []}]}",
         2, 3, 3, "did you mean mirror?"},
        {"{\"schema_version\": 2, \"inputs\": [{\"id\": \"a\",\n \"name\": \"\xc3\xa9t\xc3\xa9 \xe2\x9c\x8b\", \"action\": 7}]}",
         2, 33, 29, "\"action\" must be a string, found a number"},
        {"{\n  \"schema_version\": 2\n  \"inputs\": []\n}\n", 2, 22, 22, "missing \",\" or \"}\" at the end of line 2"},
        {"{\"schema_version\": 2, \"inputs\": [1 2]}", 1, 35, 35, "missing \",\" or \"]\" at line 1, column 35"},
        // A number that ends at a line break: the parser names column 0.
        {"{\"schema_version\": 2, \"inputs\": [1 2\n]}", 1, 35, 35, "missing \",\" or \"]\" at line 1, column 35"},
        {"{\"schema_version\": 2, \"inputs\": [],\n}", 1, 35, 35,
         "a \",\" before \"}\" at line 1, column 35: JSON takes no comma after the last member"},
    };
    for (const Case& c : cases) {
        const std::string file = write("config.json", c.text);
        const json object = json::parse(tova_command({"check", "--json", file}).out);
        // The message field stays the library's, byte for byte, while the hint carries the tool's
        // advice.
        EXPECT_EQ(object["message"], library_message(c.text));
        EXPECT_EQ(object["line"], c.line) << object;
        EXPECT_EQ(object["column"], c.column) << object;
        EXPECT_EQ(object["column_characters"], c.column_characters) << object;
        EXPECT_EQ(object["hint"], c.hint) << object;
    }
}

// Each wrong number and each misspelt name of the example configuration is
// reported at exactly its own place, so that the author finds which value of
// which input to fix from the line alone.
TEST_F(ToolTest, CheckNamesEveryWrongValueOfTheExampleByItsPlace) {
    // Reads gestures.json from the TOVA_EXAMPLES folder and flattens it into one entry per leaf,
    // keyed by JSON pointer.
    std::ifstream in(fs::path(TOVA_EXAMPLES) / "gestures.json");
    const json example = json::parse(in);
    const json flat = example.flatten();
    const std::vector<std::string> spelt = {"landmark", "type", "priority", "mode", "hand", "gesture",
                                            "finger", "pose", "action_mode", "space"};
    int checked = 0;
    for (const auto& leaf : flat.items()) {
        const json::json_pointer pointer(leaf.key());
        // The last token: a key name, or an index for array elements, so integers inside arrays
        // such as cell are broken too.
        const std::string key = pointer.back();
        json broken = example;
        std::string hint;
        // Integer leaves other than schema_version become -100000. Strings under the listed keys
        // get an "x" appended and must draw "did you mean" the original. Every other leaf is
        // skipped.
        if (leaf.value().is_number_integer() && key != "schema_version") {
            broken[pointer] = -100000;
        } else if (leaf.value().is_string() &&
                   std::find(spelt.begin(), spelt.end(), key) != spelt.end()) {
            broken[pointer] = leaf.value().get<std::string>() + "x";
            hint = " (did you mean " + leaf.value().get<std::string>() + "?)";
        } else {
            continue;
        }
        const std::string file = write("broken.json", broken.dump());
        const Result result = tova_command({"check", file});
        // The place is computed on the unbroken example, so changing a value can never change the
        // expected place.
        const std::string place = file + ": " + dotted(example, pointer) + ": ";
        // rfind at 0 tests that the output starts with the file and place.
        EXPECT_EQ(result.out.rfind(place, 0), 0u) << result.out;
        if (!hint.empty()) {
            // The hint followed by a newline must end the line.
            EXPECT_NE(result.out.find(hint + "\n"), std::string::npos) << result.out;
        }
        ++checked;
    }
    // Requiring more than 100 checked leaves keeps the loop from passing when few or no leaves
    // qualify.
    EXPECT_GT(checked, 100);
}
