// Export of configurations: the canonical text (key order, indentation, number
// forms, name substitutions), the size limit, golden files, and the round
// trip export -> read -> export over the pass corpus and random valid
// configurations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "config/keyboard.hpp"
#include "support/config_equal.hpp"

namespace {

using namespace tova;
using tova_test::basic_input;
using tova_test::first_difference;
using tova_test::mismatch;
using tova_test::outcome_of;

// Root of the configuration fixtures, taken from the TOVA_TEST_DATA macro; the pass corpus and the
// golden files are both looked up here.
const std::string data_dir = TOVA_TEST_DATA "/config";

std::string file_text(const std::filesystem::path& path) {
    // Binary mode keeps the bytes exactly as stored, so golden comparisons also cover line
    // endings.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What reading an exported configuration gives back: empty names and actions
// come back as the id.
Configuration as_read_back(Configuration configuration) {
    // The configuration is taken by value, so the caller's copy keeps its empty names and actions
    // for the later comparison.
    for (Input& input : configuration.inputs) {
        if (input.name.empty()) input.name = input.id;
        if (input.action.empty()) input.action = input.id;
    }
    return configuration;
}

// Export, read back, compare, export again: the second text must be identical.
// The text is also exactly what the JSON library's dump(4) makes of it.
void check_round_trip(const Configuration& configuration, const std::string& label) {
    const std::string text = export_configuration(configuration);
    // dump(4) ends without a line feed, so one is appended before comparing; the export must end
    // in exactly one.
    EXPECT_EQ(nlohmann::json::parse(text).dump(4) + "\n", text) << label;
    Configuration read;
    // An ASSERT inside a void helper returns only from this helper, so a failed parse skips the
    // comparisons below but not the caller's loop.
    ASSERT_EQ(mismatch(outcome_of([&] { read = parse_configuration(text); }), ""), "") << label << "\n" << text;
    // The comparison is made against as_read_back, because an empty name or action does not
    // survive the trip unchanged.
    EXPECT_EQ(first_difference(as_read_back(configuration), read), "") << label;
    // Exporting what was read must reproduce the first text byte for byte, so the export is a
    // fixed point of export then read.
    EXPECT_EQ(export_configuration(read), text) << label;
}

TEST(ConfigExport, EmptyConfigurationText) {
    // Keys come out in alphabetical order at every level, indented by four spaces, and the text
    // ends with a line feed; these are the values a default Configuration carries.
    EXPECT_EQ(export_configuration(Configuration{}),
              "{\n"
              "    \"controls\": {\n"
              "        \"post_gesture_delay_ms\": 1000,\n"
              "        \"recalibrate\": {\n"
              "            \"gesture\": \"none\",\n"
              "            \"hand\": \"left\"\n"
              "        },\n"
              "        \"record_toggle\": {\n"
              "            \"gesture\": \"none\",\n"
              "            \"hand\": \"left\"\n"
              "        },\n"
              "        \"restart\": {\n"
              "            \"gesture\": \"none\",\n"
              "            \"hand\": \"left\"\n"
              "        },\n"
              "        \"validation_ms\": 250\n"
              "    },\n"
              "    \"inputs\": [],\n"
              "    \"schema_version\": 2,\n"
              "    \"tracking\": {\n"
              "        \"hands\": false\n"
              "    }\n"
              "}\n");
}

TEST(ConfigExport, InputMembersAndSubstitutions) {
    Configuration configuration;
    configuration.inputs.push_back(basic_input("jump"));
    // A one-by-one cell at 3,4 on the single constraint of the input.
    configuration.inputs[0].steps[0].constraints[0].cell = {3, 4, 1, 1};
    const std::string text = export_configuration(configuration);
    const std::string expected_input =
        "    \"inputs\": [\n"
        "        {\n"
        "            \"action\": \"jump\",\n"
        "            \"action_mode\": \"single_press\",\n"
        "            \"constraints\": [],\n"
        "            \"cooldown_ms\": 0,\n"
        "            \"fingers\": [],\n"
        "            \"id\": \"jump\",\n"
        "            \"keyboard\": [],\n"
        "            \"max_duration_ms\": 0,\n"
        "            \"mirror\": false,\n"
        "            \"name\": \"jump\",\n"
        "            \"recordings\": [],\n"
        "            \"repeat_interval_ms\": 200,\n"
        "            \"space\": \"calibrated\",\n"
        "            \"steps\": [\n"
        "                {\n"
        "                    \"constraints\": [\n"
        "                        {\n"
        "                            \"cell\": [\n"
        "                                3,\n"
        "                                4,\n"
        "                                1,\n"
        "                                1\n"
        "                            ],\n"
        "                            \"fingers\": [],\n"
        "                            \"id\": \"c\",\n"
        "                            \"landmark\": \"left_wrist\",\n"
        "                            \"order\": 0,\n"
        "                            \"priority\": \"high\",\n"
        "                            \"tolerance_for\": \"\",\n"
        "                            \"type\": \"required\"\n"
        "                        }\n"
        "                    ],\n"
        "                    \"fingers\": [],\n"
        "                    \"hold_ms\": 0,\n"
        "                    \"id\": \"s\",\n"
        "                    \"mode\": \"visited\"\n"
        "                }\n"
        "            ]\n"
        "        }\n"
        "    ],\n";
    // Only the inputs block is matched, so the controls and tracking sections around it do not
    // affect this check.
    EXPECT_NE(text.find(expected_input), std::string::npos) << text;

    // Once name and action are set, they are exported as given and not replaced by the id.
    configuration.inputs[0].name = "Jump high";
    configuration.inputs[0].action = "space";
    const std::string named = export_configuration(configuration);
    EXPECT_NE(named.find("\"action\": \"space\","), std::string::npos);
    EXPECT_NE(named.find("\"name\": \"Jump high\","), std::string::npos);
}

TEST(ConfigExport, ConstraintFingerKeyboardAndRecordingObjects) {
    Configuration configuration;
    Input input = basic_input("a");
    Constraint& constraint = input.steps[0].constraints[0];
    // Landmark index 16 must export under the name right_wrist, as the expected piece below shows.
    constraint.landmark = 16;
    constraint.type = ConstraintType::interaction;
    constraint.interaction = Interaction{Hand::right, HandGesture::open_palm, 750};
    // Constructor order is hand, finger, pose, stable 60, grace 70; the export sorts keys, so
    // grace_ms comes before stable_ms.
    constraint.fingers = {FingerConstraint{Hand::left, Finger::ring, FingerPose::closed, 60, 70}};
    // A text action exports only a "text" key and a keys action only a "keys" array; 0x11 and 0x43
    // appear as 17 and 67.
    input.keyboard = {KeyboardAction{KeyboardActionKind::text, {}, "\xC3\xA9t\xC3\xA9"},
                      KeyboardAction{KeyboardActionKind::keys, {0x11, 0x43}, ""}};
    // Floats are written as their widened double values, so 0.1f appears as 0.10000000149011612
    // and 17.999998f as 17.999998092651367, while -0.0f keeps its sign.
    input.recordings = {Recording{15, {TracePoint{0.1f, 2.0f}, TracePoint{-0.0f, 17.999998f}}}};
    input.name = "Caf\xC3\xA9";
    configuration.inputs.push_back(input);
    const std::string text = export_configuration(configuration);

    const std::vector<std::string> pieces = {
        "\"interaction\": {\n"
        "                                \"gesture\": \"open_palm\",\n"
        "                                \"hand\": \"right\",\n"
        "                                \"hold_ms\": 750\n"
        "                            },\n"
        "                            \"landmark\": \"right_wrist\",",
        "\"fingers\": [\n"
        "                                {\n"
        "                                    \"finger\": \"ring\",\n"
        "                                    \"grace_ms\": 70,\n"
        "                                    \"hand\": \"left\",\n"
        "                                    \"pose\": \"closed\",\n"
        "                                    \"stable_ms\": 60\n"
        "                                }\n"
        "                            ],",
        "\"type\": \"interaction\"",
        "\"keyboard\": [\n"
        "                {\n"
        "                    \"text\": \"\xC3\xA9t\xC3\xA9\"\n"
        "                },\n"
        "                {\n"
        "                    \"keys\": [\n"
        "                        17,\n"
        "                        67\n"
        "                    ]\n"
        "                }\n"
        "            ],",
        "\"recordings\": [\n"
        "                {\n"
        "                    \"landmark\": \"left_wrist\",\n"
        "                    \"points\": [\n"
        "                        [\n"
        "                            0.10000000149011612,\n"
        "                            2.0\n"
        "                        ],\n"
        "                        [\n"
        "                            -0.0,\n"
        "                            17.999998092651367\n"
        "                        ]\n"
        "                    ]\n"
        "                }\n"
        "            ],",
        "\"name\": \"Caf\xC3\xA9\",",
    };
    for (const std::string& piece : pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    check_round_trip(configuration, "objects");
}

TEST(ConfigExport, AliasesAndShortCellsComeBackCanonical) {
    // left_hand and right_hand are accepted as input spellings, and a two-element cell is accepted
    // as a short form.
    const Configuration read = parse_configuration(R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "",
        "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "left_hand", "cell": [3, 4], "type": "required", "priority": "high"},
                                              {"id": "d", "landmark": "right_hand", "cell": [5, 6], "type": "required", "priority": "high"}]}]}]})");
    const std::string text = export_configuration(read);
    // On export the aliases become left_wrist and right_wrist, and no spelling ending in _hand
    // remains.
    EXPECT_NE(text.find("\"landmark\": \"left_wrist\""), std::string::npos);
    EXPECT_NE(text.find("\"landmark\": \"right_wrist\""), std::string::npos);
    EXPECT_EQ(text.find("_hand\""), std::string::npos);
    // The second constraint's cell [5, 6] must come back as four numbers, with width and height
    // filled in as 1.
    EXPECT_NE(text.find("[\n                                5,\n                                6,\n"
                        "                                1,\n                                1\n"),
              std::string::npos);
}

TEST(ConfigExport, RefusesWhatValidationRefuses) {
    Configuration too_many;
    // 65 default inputs are one more than the limit, which export enforces before writing
    // anything.
    too_many.inputs.assign(65, Input{});
    EXPECT_EQ(mismatch(outcome_of([&] { export_configuration(too_many); }), "Maximum 64 inputs"), "");

    Configuration bad_timing;
    // 999 is rejected here, while the default of 1000 exports fine in the empty-configuration
    // test.
    bad_timing.controls.post_gesture_delay_ms = 999;
    EXPECT_EQ(mismatch(outcome_of([&] { export_configuration(bad_timing); }), "Invalid control timing"), "");

    Configuration bad_keyboard;
    bad_keyboard.inputs.push_back(basic_input("k"));
    // Kind value 2 is one the validator does not recognise; the message is prefixed with the input
    // id.
    bad_keyboard.inputs[0].keyboard = {KeyboardAction{KeyboardActionKind(2), {}, ""}};
    EXPECT_EQ(mismatch(outcome_of([&] { export_configuration(bad_keyboard); }), "Input k: Unknown keyboard action type"),
              "");

    // Strings are not checked by validation; the serialiser refuses bad UTF-8.
    Configuration bad_name;
    bad_name.inputs.push_back(basic_input("n"));
    bad_name.inputs[0].name = "\xFF";
    // type_error.316 is the JSON library's error for invalid UTF-8 met while dumping.
    EXPECT_EQ(mismatch(outcome_of([&] { export_configuration(bad_name); }), "[json.exception.type_error.316]"), "");
}

// Escapes, non-ASCII text and the float forms (subnormal, negative zero,
// exponents, the largest value below the grid's end) must come out exactly
// as the JSON library writes them.
TEST(ConfigExport, TextMatchesTheLibrarysDumpForOddStringsAndNumbers) {
    Configuration configuration;
    // The id holds a quote, a backslash, two control bytes and DEL, all of which must be escaped,
    // or not, exactly as the library does it.
    configuration.inputs.push_back(basic_input("q\"uote\\back\x01\x1F\x7F"));
    Input& input = configuration.inputs[0];
    input.name = "tab\t line\n cr\r bell\b ff\f \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    // A forward slash is left unescaped by the library, so the export must leave it alone too.
    input.action = "/slash";
    input.keyboard = {KeyboardAction{KeyboardActionKind::text, {}, "\xE6\x97\xA5\n"}};
    Recording recording;
    // Each value is used for both coordinates; the list includes the smallest subnormal, the
    // negative smallest normal, values written with exponents, and the float just below 18.
    for (const float value : {0.0f, -0.0f, 1e-45f, -1.17549435e-38f, 1e-7f, 0.1f, 1.0f / 3.0f, 17.999998f, -9.0f}) {
        recording.points.push_back(TracePoint{value, value});
    }
    input.recordings.push_back(recording);
    check_round_trip(configuration, "odd strings and numbers");

    // Invalid UTF-8 is refused with the library's own message, index included.
    input.name = "ab\xFF";
    // The expected message comes from the library itself rather than a literal, so its byte index
    // matches whatever the library reports for "ab\xFF".
    std::string expected;
    try {
        (void)nlohmann::json(input.name).dump();
    } catch (const nlohmann::json::exception& error) {
        expected = error.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(outcome_of([&] { export_configuration(configuration); }).message, expected);
}

// 64 inputs whose text actions are grown until the export is exactly
// `target` bytes long (one ASCII letter adds one byte).
Configuration configuration_exporting(std::size_t target) {
    // Every input starts at 15000 letters, so the export starts below the target and can be grown
    // to it.
    Configuration configuration;
    for (int i = 0; i < 64; ++i) {
        Input input = basic_input("input" + std::to_string(i));
        input.keyboard = {KeyboardAction{KeyboardActionKind::text, {}, std::string(15000, 'a')}};
        configuration.inputs.push_back(std::move(input));
    }
    std::size_t size = export_configuration(configuration).size();
    // If the start were not below the target, target - size below would wrap around as an unsigned
    // value.
    EXPECT_LT(size, target);
    for (Input& input : configuration.inputs) {
        std::string& text = input.keyboard[0].text;
        // Growth fills inputs from the first onward, each up to 16384 letters; for example, with a
        // gap of 5000 bytes the first input takes 1384 and the second takes the remaining 3616.
        const std::size_t grow = std::min(target - size, std::size_t{16384} - text.size());
        text.append(grow, 'a');
        size += grow;
    }
    // Equality holds only if the 64 × 1384 bytes of total headroom covered the gap.
    EXPECT_EQ(size, target);
    return configuration;
}

TEST(ConfigExport, SizeLimitIsOneMebibyteIncludingTheLineFeed) {
    // Built one byte short, so that the single letters added below step exactly onto the limit and
    // then over it.
    const Configuration at_limit = configuration_exporting(max_configuration_bytes - 1);
    std::string text = export_configuration(at_limit);
    ASSERT_EQ(text.size(), max_configuration_bytes - 1);

    Configuration exact = at_limit;
    // The last input is grown because filling starts at input 0, so later inputs normally still
    // have room below 16384 letters.
    exact.inputs[63].keyboard[0].text += 'a';
    text = export_configuration(exact);
    EXPECT_EQ(text.size(), max_configuration_bytes);
    // The trailing line feed counts toward the limit: a text of exactly max_configuration_bytes
    // bytes, line feed included, is accepted.
    EXPECT_EQ(text.back(), '\n');
    // Everything exported can be read back.
    check_round_trip(exact, "exactly 1 MiB");

    Configuration over = exact;
    over.inputs[62].keyboard[0].text += 'a';
    // One more byte anywhere pushes the export past the limit, and it is refused.
    EXPECT_EQ(mismatch(outcome_of([&] { export_configuration(over); }), "Saved configuration exceeds 1 MiB"), "");
}

std::vector<std::filesystem::path> pass_documents() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 matches only at the start, so this is a prefix test for "pass_".
        if (name.rfind("pass_", 0) == 0 && entry.path().extension() == ".json") paths.push_back(entry.path());
    }
    // Sorting fixes the order, because directory iteration order is unspecified.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(ConfigExport, PassCorpusRoundTrips) {
    const auto paths = pass_documents();
    // Guards against a data directory that is empty or missing files, which would otherwise pass
    // the test vacuously.
    ASSERT_GE(paths.size(), 3u);
    for (const auto& path : paths) {
        Configuration read;
        ASSERT_EQ(mismatch(outcome_of([&] { read = parse_configuration(file_text(path)); }), ""), "") << path;
        // The parsed configuration is round-tripped, not the file text, so the pass files need not
        // be in canonical form.
        check_round_trip(read, path.string());
    }
}

// export_<name>.json holds the exact export of pass_<name>.json.
TEST(ConfigExport, GoldenFiles) {
    int goldens = 0;
    for (const auto& path : pass_documents()) {
        const std::string name = path.filename().string();
        // substr(5) drops the "pass_" prefix, so pass_x.json pairs with export_x.json; pass files
        // without a golden file are skipped.
        const std::filesystem::path golden = path.parent_path() / ("export_" + name.substr(5));
        if (!std::filesystem::exists(golden)) continue;
        EXPECT_EQ(export_configuration(parse_configuration(file_text(path))), file_text(golden)) << golden;
        ++goldens;
    }
    // At least two golden files must exist, so skipping cannot hide a missing fixture set.
    EXPECT_GE(goldens, 2);
}

// Random configurations that satisfy every validation rule, covering all
// enumeration values, optional interactions, tolerances, order groups,
// keyboard actions, multibyte text and recorded points.
class Generator {
public:
    // A fixed seed yields the same configuration on every run, so a failure can be reproduced from
    // the seed in its label.
    explicit Generator(std::uint32_t seed) : random_(seed) {}

    Configuration configuration() {
        Configuration configuration;
        configuration.tracking.hands = coin();
        Controls& controls = configuration.controls;
        controls.validation_ms = between(100, 1000);
        controls.restart = binding();
        controls.recalibrate = binding();
        controls.record_toggle = binding();
        // A non-none gesture on the same hand must not be bound twice: recalibrate yields to
        // restart, then record_toggle yields to either of them.
        if (clash(controls.restart, controls.recalibrate)) controls.recalibrate.gesture = HandGesture::none;
        if (clash(controls.restart, controls.record_toggle) || clash(controls.recalibrate, controls.record_toggle)) {
            controls.record_toggle.gesture = HandGesture::none;
        }
        const int inputs = between(0, 5);
        for (int i = 0; i < inputs; ++i) configuration.inputs.push_back(input(i));
        return configuration;
    }

private:
    std::mt19937 random_;
    // Numbers constraint ids within one input; input() resets it before building constraints.
    int next_constraint_ = 0;

    // Both bounds are inclusive, so between(0, 1) gives 0 or 1.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool coin() { return between(0, 1) == 1; }
    template <class E>
    E pick(int count) { return static_cast<E>(between(0, count - 1)); }

    static bool clash(const GestureBinding& a, const GestureBinding& b) {
        // A none gesture never clashes, however many bindings use it.
        return a.gesture != HandGesture::none && a.gesture == b.gesture && a.hand == b.hand;
    }

    GestureBinding binding() { return {pick<HandGesture>(6), pick<Hand>(2)}; }

    std::string text(int max_characters) {
        static const std::vector<std::string> pieces = {
            "a", "Z", "0", " ", "_", "\"", "\\", "/", "\t", "\n", "\x01", "\x7F", "\xC3\xA9", "\xE2\x82\xAC",
            "\xEF\xBF\xBE", "\xF0\x9F\x91\x8B", "\xE6\x97\xA5"};
        std::string result;
        const int count = between(0, max_characters);
        for (int i = 0; i < count; ++i) result += pieces[static_cast<std::size_t>(between(0, int(pieces.size()) - 1))];
        return result;
    }

    Cell cell() {
        if (coin()) return Cell{between(-9, 17), between(-9, 17), 1, 1};
        Cell zone;
        zone.x = between(-9, 17);
        zone.y = between(-9, 17);
        // Width and height keep the zone within 18: x = 17 allows only width 1, while x = -9
        // allows up to 27.
        zone.width = between(1, 18 - zone.x);
        zone.height = between(1, 18 - zone.y);
        return zone;
    }

    std::vector<FingerConstraint> fingers() {
        std::vector<FingerConstraint> list;
        // Ten slots stand for two hands of five fingers each; shuffling and taking distinct slots
        // means no hand and finger pair repeats.
        std::vector<int> slots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::shuffle(slots.begin(), slots.end(), random_);
        // One time in four the list may hold up to all ten fingers, otherwise at most two.
        const int count = between(0, 3) == 3 ? between(0, 10) : between(0, 2);
        for (int i = 0; i < count; ++i) {
            const int slot = slots[static_cast<std::size_t>(i)];
            list.push_back(FingerConstraint{Hand(std::uint32_t(slot / 5)), Finger(std::uint32_t(slot % 5)),
                                            pick<FingerPose>(2), between(50, 500), between(0, 300)});
        }
        return list;
    }

    Constraint constraint(std::int32_t landmark, ConstraintType type, Priority priority, std::int32_t order) {
        Constraint result;
        result.id = "k" + std::to_string(next_constraint_++) + (coin() ? text(3) : "");
        result.landmark = landmark;
        result.cell = cell();
        result.type = type;
        result.priority = priority;
        result.order = order;
        if (coin()) result.fingers = fingers();
        if (type == ConstraintType::interaction) {
            // Gestures are drawn from 1 to 5, so value 0 is never used for an interaction; the
            // hold is 0 half the time so that zero is well covered.
            result.interaction = Interaction{pick<Hand>(2), HandGesture(std::uint32_t(between(1, 5))),
                                             coin() ? 0 : between(0, 60000)};
        }
        return result;
    }

    Constraint tolerance_of(const Constraint& target) {
        // A tolerance shares the target's landmark and type but is low priority with order 0,
        // names its target through tolerance_for, and copies the target's interaction.
        Constraint low = constraint(target.landmark, target.type, Priority::low, 0);
        low.tolerance_for = target.id;
        low.interaction = target.interaction;
        return low;
    }

    Step step(int index, bool& trigger_available) {
        Step result;
        result.id = "s" + std::to_string(index) + (coin() ? text(2) : "");
        result.mode = pick<StepMode>(3);
        result.hold_ms = coin() ? 0 : between(0, 1000);
        // Lanes run from 0 to 33, matching the % 34 used for the trigger's landmark below.
        const std::int32_t lane = between(0, 33);
        // Order groups are set only in ordered mode, and a second grouped constraint shares both
        // the lane and the group.
        const bool grouped = result.mode == StepMode::ordered && coin();
        const std::int32_t group = grouped ? between(1, 1024) : 0;
        const Constraint anchor = constraint(lane, ConstraintType::required, Priority::high, group);
        result.constraints.push_back(anchor);
        if (grouped && coin()) result.constraints.push_back(constraint(lane, ConstraintType::required, Priority::high, group));
        if (coin()) result.constraints.push_back(tolerance_of(anchor));
        if (coin()) result.constraints.push_back(constraint(between(0, 33), ConstraintType::forbidden, pick<Priority>(2), 0));
        // trigger_available is shared across all steps of an input, so an input gets at most one
        // trigger or interaction constraint.
        if (trigger_available && coin()) {
            trigger_available = false;
            // Adding 1 to 33 modulo 34 never lands back on the lane; for example, lane 30 plus 5
            // gives 1.
            const std::int32_t other = (lane + between(1, 33)) % 34;
            const auto type = coin() ? ConstraintType::trigger : ConstraintType::interaction;
            const Constraint trigger = constraint(other, type, Priority::high, 0);
            result.constraints.push_back(trigger);
            if (coin()) result.constraints.push_back(tolerance_of(trigger));
        }
        // Shuffling makes the export order independent of the order in which constraints were
        // built.
        std::shuffle(result.constraints.begin(), result.constraints.end(), random_);
        if (coin()) result.fingers = fingers();
        return result;
    }

    float coordinate() {
        switch (between(0, 5)) {
            case 0: return -9.0f;
            case 1: return -0.0f;
            case 2: return 0.1f;
            // The largest float below 18, the edge case named in the odd-numbers test.
            case 3: return std::nextafter(18.0f, 0.0f);
            default: {
                const float value = std::uniform_real_distribution<float>(-9.0f, 18.0f)(random_);
                // A float uniform distribution can round up to its upper bound, so this guard
                // keeps every coordinate strictly below 18.
                return value < 18.0f ? value : 0.0f;
            }
        }
    }

    KeyboardAction shortcut() {
        std::vector<std::int32_t> codes;
        // Only codes that accepted_shortcut_key allows are kept, and after the shuffle one to four
        // distinct codes are taken.
        for (std::int32_t code = 0; code < 256; ++code) {
            if (accepted_shortcut_key(code)) codes.push_back(code);
        }
        std::shuffle(codes.begin(), codes.end(), random_);
        codes.resize(static_cast<std::size_t>(between(1, 4)));
        return KeyboardAction{KeyboardActionKind::keys, codes, ""};
    }

    Input input(int index) {
        Input result;
        result.id = "input" + std::to_string(index) + (coin() ? text(4) : "");
        result.name = coin() ? "" : text(10);
        result.action = coin() ? "" : text(10);
        result.max_duration_ms = coin() ? 0 : between(0, 10000);
        result.cooldown_ms = coin() ? 0 : between(0, 10000);
        result.action_mode = pick<ActionMode>(3);
        result.repeat_interval_ms = between(20, 60000);
        result.mirror = coin();
        result.space = pick<Space>(2);
        const int actions = between(0, 3);
        for (int i = 0; i < actions; ++i) {
            result.keyboard.push_back(coin() ? shortcut() : KeyboardAction{KeyboardActionKind::text, {}, text(6)});
        }
        // A hold-mode input whose last action is text gets a shortcut appended, so the generator
        // never ends a hold input on a text action.
        if (result.action_mode == ActionMode::hold && !result.keyboard.empty() &&
            result.keyboard.back().kind == KeyboardActionKind::text) {
            result.keyboard.push_back(shortcut());
        }
        // Constraint numbering restarts for each input.
        next_constraint_ = 0;
        if (coin()) {
            const Constraint plain = constraint(between(0, 33), coin() ? ConstraintType::required : ConstraintType::forbidden,
                                                Priority::high, 0);
            result.constraints.push_back(plain);
            if (coin()) result.constraints.push_back(tolerance_of(plain));
        }
        if (coin()) result.fingers = fingers();
        bool trigger_available = true;
        const int steps = between(1, 3);
        for (int i = 0; i < steps; ++i) result.steps.push_back(step(i, trigger_available));
        const int recordings = between(0, 2);
        for (int i = 0; i < recordings; ++i) {
            Recording recording;
            recording.landmark = between(0, 33);
            const int points = between(0, 4);
            for (int p = 0; p < points; ++p) recording.points.push_back(TracePoint{coordinate(), coordinate()});
            result.recordings.push_back(recording);
        }
        return result;
    }
};

TEST(ConfigExport, RandomValidConfigurationsRoundTrip) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const Configuration configuration = Generator(seed).configuration();
        // Validation is run first, so a generator bug shows up as a failure here rather than as a
        // confusing export refusal.
        ASSERT_EQ(mismatch(outcome_of([&] { validate_configuration(configuration); }), ""), "") << "seed " << seed;
        check_round_trip(configuration, "seed " + std::to_string(seed));
    }
}

}  // namespace
