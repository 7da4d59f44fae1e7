// `tova propose`: every example scene proposed from its demonstration and
// checked by the other subcommands as a user would (check, fmt --check,
// replay on its own and on the other recordings), determinism, --into,
// the options that shape a proposal, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstring>

#include "command.hpp"
#include "inspect/propose.hpp"
#include "tova.h"

namespace fs = std::filesystem;
using namespace tova::tool;
using tova::tool::testing::example_names;
using tova::tool::testing::Result;
using tova::tool::testing::slurp;
using tova::tool::testing::tova_command;
using Json = nlohmann::json;

namespace {

const fs::path examples = TOVA_EXAMPLES;

// The demonstration in each example's recording: from calibration's end
// (the scenes stand still for 1.2 s) until the movement around its first
// expected event is over.
const std::map<std::string, std::pair<std::int64_t, std::int64_t>> spans = {
    {"open_arms", {1200, 3700}},  {"point", {1200, 3300}},      {"raise_left", {1200, 3300}},
    {"right_only", {1200, 3100}}, {"swipe_left", {1200, 3000}}, {"thumbs_up", {1200, 4900}},
    {"touch_shoulder", {1200, 3100}},
};

// Event times of a text replay.
std::vector<std::int64_t> events(const std::string& replay) {
    // Matches a replay line made of optional leading spaces, the time, then exactly " ms  event "
    // with two spaces before event. A line such as "1600 ms  event ..." gives 1600. Lines of any
    // other shape are skipped, so a replay with no event gives an empty list.
    static const std::regex line(R"(^\s*(\d+) ms  event )");
    std::vector<std::int64_t> times;
    std::istringstream in(replay);
    std::smatch match;
    for (std::string text; std::getline(in, text);) {
        if (std::regex_search(text, match, line)) times.push_back(std::stoll(match[1]));
    }
    return times;
}

// Each test runs in its own temporary folder, named after the test plus a random number so
// parallel runs do not share files. TearDown removes the folder with everything written in it.
class Propose : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tova_propose_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The example's scene synthesised into this test's folder.
    std::string recording(const std::string& example) {
        // Synthesises only when the file is missing, so later calls in the same test reuse it. A
        // failed synth is recorded, but the path is still returned.
        const std::string output = path(example + ".frames");
        if (!fs::exists(output)) {
            const Result synth =
                tova_command({"synth", (examples / example / "scene.json").string(), "-o", output, "--quiet"});
            EXPECT_EQ(synth.status, exit_ok) << synth.err;
        }
        return output;
    }
    std::string scene_recording(const std::string& name, const std::string& scene) {
        // Writes the scene text to name.json, overwriting any earlier one, and synthesises it
        // beside that file as name.frames.
        std::ofstream(path(name + ".json")) << scene;
        const Result synth = tova_command({"synth", path(name + ".json"), "-o", path(name + ".frames"), "--quiet"});
        EXPECT_EQ(synth.status, exit_ok) << synth.err;
        return path(name + ".frames");
    }

    fs::path dir_;
};

}  // namespace

// For each example: propose from its demonstration with every other example as a counterexample,
// then use the document as a user would. check and fmt --check must pass, its own replay must fire
// inside the span, and no other recording may fire at all.
TEST_F(Propose, EveryExampleIsProposedCheckedAndFiresOnlyInItsDemonstration) {
    const std::vector<std::string> names = example_names(examples);
    for (const std::string& example : names) {
        SCOPED_TRACE(example);
        const auto span = spans.find(example);
        // ASSERT stops this example here, since an example without a span has nothing to propose
        // from.
        ASSERT_NE(span, spans.end()) << "give the example's demonstration a span in this test";
        const std::int64_t from = span->second.first;
        const std::int64_t to = span->second.second;
        // --not goes last, so the loop below appends the other recordings as its values.
        std::vector<std::string> arguments = {"propose", recording(example), "--from", std::to_string(from),
                                              "--to",    std::to_string(to), "--id",   example,
                                              "-o",      path(example + ".json"), "--not"};
        for (const std::string& other : names) {
            if (other != example) arguments.push_back(recording(other));
        }
        const Result proposed = tova_command(arguments);
        EXPECT_EQ(proposed.status, exit_ok) << proposed.out << proposed.err;
        // With -o the proof goes to standard output, so its verdict line is looked for there.
        EXPECT_NE(proposed.out.find("OK: fires inside the span"), std::string::npos) << proposed.out;

        const std::string config = path(example + ".json");
        EXPECT_EQ(tova_command({"check", config}).status, exit_ok);
        EXPECT_EQ(tova_command({"fmt", "--check", config}).status, exit_ok);
        const std::vector<std::int64_t> own = events(tova_command({"replay", config, recording(example)}).out);
        // Only one event is required inside the span; events elsewhere in the recording are
        // allowed.
        EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&](std::int64_t t) { return t >= from && t <= to; }))
            << "no event between " << from << " and " << to << " ms";
        for (const std::string& other : names) {
            if (other == example) continue;
            EXPECT_TRUE(events(tova_command({"replay", config, recording(other)}).out).empty()) << "fires in " << other;
        }
    }
}

// Two runs with the same arguments must match byte for byte on both streams.
TEST_F(Propose, ProposalsAreDeterministicAndTheProofGoesBesideTheDocument) {
    const std::vector<std::string> arguments = {"propose", recording("open_arms"), "--from", "1200", "--to", "3700"};
    const Result first = tova_command(arguments);
    const Result second = tova_command(arguments);
    ASSERT_EQ(first.status, exit_ok) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, second.err);
    // On standard output the document alone; with -o the same bytes in the file and the proof on standard output.
    std::vector<std::string> to_file = arguments;
    to_file.insert(to_file.end(), {"-o", path("p.json")});
    const Result written = tova_command(to_file);
    EXPECT_EQ(written.status, exit_ok);
    EXPECT_EQ(slurp(path("p.json")), first.out);
    // The proof printed on standard error without -o must be the same text printed on standard
    // output with it.
    EXPECT_EQ(written.out, first.err);
}

// The source's own events where the demonstration was, and the options that
// shape the document: one row per option.
TEST_F(Propose, OptionsShapeTheProposal) {
    // Each row proposes from one example's recording with its options, requires a single input in
    // the parsed document, and hands that input to the row's checks.
    struct Row {
        std::string example;
        std::vector<std::string> options;
        std::function<void(const Json& input)> expect;
    };
    const auto steps = [](const Json& input) { return input["steps"].size(); };
    const std::vector<Row> rows = {
        {"open_arms", {"--from", "1200", "--to", "3700"},
         [&](const Json& input) {
             // Both wrists carry the movement: two poses held together.
             ASSERT_EQ(steps(input), 2u);
             for (const Json& step : input["steps"]) {
                 EXPECT_EQ(step["mode"], "simultaneous");
                 EXPECT_EQ(step["constraints"].size(), 2u);
             }
         }},
        {"open_arms", {"--from", "1200", "--to", "3700", "--landmarks", "left_wrist"},
         [&](const Json& input) {
             // Limiting landmarks to left_wrist leaves one constraint per step, and the step's
             // mode becomes visited rather than simultaneous.
             for (const Json& step : input["steps"]) {
                 EXPECT_EQ(step["mode"], "visited");
                 ASSERT_EQ(step["constraints"].size(), 1u);
                 EXPECT_EQ(step["constraints"][0]["landmark"], "left_wrist");
             }
         }},
        {"swipe_left", {"--from", "1200", "--to", "3000", "--max-steps", "1"},
         [&](const Json& input) { EXPECT_EQ(steps(input), 1u); }},
        {"raise_left", {"--from", "1200", "--to", "3300", "--id", "lift_it"},
         [&](const Json& input) {
             // The name is the id with its underscore turned into a space, and the first step's id
             // adds "_1": "lift_it" gives "lift it" and "lift_it_1".
             EXPECT_EQ(input["id"], "lift_it");
             EXPECT_EQ(input["name"], "lift it");
             EXPECT_EQ(input["steps"][0]["id"], "lift_it_1");
             EXPECT_EQ(input["steps"][0]["constraints"][0]["landmark"], "left_wrist");
             // The hand rests above the head for 800 ms: the step asks for half of it.
             EXPECT_EQ(input["steps"][0]["hold_ms"], 400);
             // The limit must exceed 2100 ms, the length of the span from 1200 to 3300.
             EXPECT_GT(input["max_duration_ms"], 2100);
         }},
        {"raise_left", {"--from", "1200", "--to", "3300", "--margin", "2"},
         [&](const Json& input) {
             // With --margin 2, the cell's third and fourth entries must each be at least 5.
             const Json cell = input["steps"][0]["constraints"][0]["cell"];
             EXPECT_GE(cell[2].get<int>(), 5);
             EXPECT_GE(cell[3].get<int>(), 5);
         }},
        {"point", {"--from", "1200", "--to", "3300"},
         [&](const Json& input) {
             // The pointing hand is steady: its fingers become the step's conditions.
             std::vector<std::string> fingers;
             for (const Json& f : input["steps"][0]["fingers"]) {
                 EXPECT_EQ(f["hand"], "right");
                 fingers.push_back(f["finger"].get<std::string>() + " " + f["pose"].get<std::string>());
             }
             // The finger conditions come in order from thumb to pinky, each on the right hand.
             EXPECT_EQ(fingers, (std::vector<std::string>{"thumb closed", "index extended", "middle closed",
                                                           "ring closed", "pinky closed"}));
         }},
        {"thumbs_up", {"--from", "1200", "--to", "4900"},
         [&](const Json& input) {
             // One of the five gestures, held: an interaction that outlasts the short thumbs-up.
             const Json c = input["steps"][0]["constraints"][0];
             EXPECT_EQ(c["type"], "interaction");
             EXPECT_EQ(c["interaction"]["gesture"], "thumb");
             EXPECT_EQ(c["interaction"]["hand"], "right");
             EXPECT_GT(c["interaction"]["hold_ms"], 300);
         }},
        {"touch_shoulder", {"--from", "1200", "--to", "3100", "--mirror"},
         [&](const Json& input) { EXPECT_EQ(input["mirror"], true); }},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"propose", recording(row.example)};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        // The trace names the example and its last option, which tells apart rows of the same
        // example, such as raise_left with lift_it or with 2.
        SCOPED_TRACE(row.example + " " + row.options.back());
        const Result result = tova_command(arguments);
        ASSERT_EQ(result.status, exit_ok) << result.err;
        const Json document = Json::parse(result.out);
        ASSERT_EQ(document["inputs"].size(), 1u);
        row.expect(document["inputs"][0]);
    }
    // Mirrored, the touch of the other shoulder by the other hand fires as well.
    const Result mirrored = tova_command({"propose", recording("touch_shoulder"), "--from", "1200", "--to", "3100",
                                          "--mirror", "-o", path("m.json")});
    ASSERT_EQ(mirrored.status, exit_ok);
    // Replayed on its own source, the mirrored proposal fires exactly twice.
    EXPECT_EQ(events(tova_command({"replay", path("m.json"), recording("touch_shoulder")}).out).size(), 2u);
}

// --into takes the example configuration and writes it to -o with the proposal appended as the
// last input. The output must already be in fmt's layout.
TEST_F(Propose, IntoAppendsTheInputToAConfiguration) {
    const std::string gestures = (examples / "gestures.json").string();
    const Result result = tova_command({"propose", recording("raise_left"), "--from", "1200", "--to", "3300", "--id",
                                        "lift", "--into", gestures, "-o", path("all.json")});
    ASSERT_EQ(result.status, exit_ok) << result.err;
    const Json original = Json::parse(slurp(gestures));
    const Json all = Json::parse(slurp(path("all.json")));
    ASSERT_EQ(all["inputs"].size(), original["inputs"].size() + 1);
    EXPECT_EQ(all["inputs"].back()["id"], "lift");
    EXPECT_EQ(tova_command({"fmt", "--check", path("all.json")}).status, exit_ok);
    // Both the example's own input and the proposal fire on the demonstration.
    const std::string replay = tova_command({"replay", path("all.json"), recording("raise_left")}).out;
    // The searches match the replay's event lines, including the run of spaces before the input
    // id.
    EXPECT_NE(replay.find("event     raise_left"), std::string::npos) << replay;
    EXPECT_NE(replay.find("event     lift"), std::string::npos) << replay;

    // An id the configuration already has is refused before any work.
    const Result twice = tova_command(
        {"propose", recording("raise_left"), "--from", "1200", "--to", "3300", "--id", "raise_left", "--into", gestures});
    // raise_left is already an input of gestures.json, so the run fails with nothing on standard
    // output.
    EXPECT_EQ(twice.status, exit_failed);
    EXPECT_NE(twice.err.find("already has an input \"raise_left\""), std::string::npos) << twice.err;
    EXPECT_TRUE(twice.out.empty());
}

TEST_F(Propose, SaysPlainlyWhenACounterexampleCannotBeSeparatedAndWritesNothing) {
    // The same movement as its own counterexample: nothing tells them apart.
    const std::string source = recording("raise_left");
    // p.json is first filled with "mine", so the check below shows that a failed proposal leaves
    // an existing file untouched.
    std::ofstream(path("p.json")) << "mine";
    const Result result =
        tova_command({"propose", source, "--from", "1200", "--to", "3300", "--not", source, "-o", path("p.json")});
    EXPECT_EQ(result.status, exit_failed);
    EXPECT_NE(result.out.find("could not separate the demonstration from 1 counterexample"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("nothing was written to " + path("p.json")), std::string::npos) << result.out;
    EXPECT_EQ(slurp(path("p.json")), "mine");
    // Without -o the proposal still comes on standard output, for the author to edit.
    const Result printed = tova_command({"propose", source, "--from", "1200", "--to", "3300", "--not", source});
    EXPECT_EQ(printed.status, exit_failed);
    // The failure status stays, yet the printed document still holds the one proposed input.
    EXPECT_EQ(Json::parse(printed.out)["inputs"].size(), 1u);
}

// A span that ends while the hand still swipes: the proposal does not stop
// at the rest before the swipe (which fired at 1600 ms, before the swipe
// starts at 1800 ms), but follows the movement to the span's end.
TEST_F(Propose, ASpanThatEndsMidMovementIsFollowedToItsEnd) {
    // The span from 1200 to 2100 ends inside the swipe; at least two steps show that the proposal
    // follows the movement past the rest.
    const Result result = tova_command({"propose", recording("swipe_left"), "--from", "1200", "--to", "2100"});
    ASSERT_EQ(result.status, exit_ok) << result.err;
    EXPECT_GE(Json::parse(result.out)["inputs"][0]["steps"].size(), 2u);
    std::ofstream(path("p.json")) << result.out;
    const std::vector<std::int64_t> fired = events(tova_command({"replay", path("p.json"), recording("swipe_left")}).out);
    ASSERT_FALSE(fired.empty());
    // The first event must fall in the swipe, between 1800 and the span's end at 2100, not at the
    // earlier rest.
    EXPECT_GE(fired.front(), 1800);
    EXPECT_LE(fired.front(), 2100);
}

// Both hands raised together are two landmarks to follow, not one moving the
// other: only then is the left hand raised alone told apart.
TEST_F(Propose, HandsMovingInStepAreBothFollowed) {
    // Two synthetic scenes: both wrists moving together, and the left wrist making the same path
    // alone, with different seeds so their jitter differs.
    const std::string both = scene_recording("both", R"({"fps": 25, "duration_ms": 2400, "seed": 3, "jitter": 0.05,
        "keyframes": [{"t": 0, "landmarks": {"left_wrist": [7.8, 9.8], "right_wrist": [1.2, 9.8]}},
                      {"t": 600, "landmarks": {"left_wrist": [7.8, -2.5], "right_wrist": [1.2, -2.5]}},
                      {"t": 1400, "landmarks": {"left_wrist": [7.8, -2.5], "right_wrist": [1.2, -2.5]}},
                      {"t": 2000, "landmarks": {"left_wrist": [7.8, 9.8], "right_wrist": [1.2, 9.8]}}]})");
    const std::string left = scene_recording("left", R"({"fps": 25, "duration_ms": 2400, "seed": 4, "jitter": 0.05,
        "keyframes": [{"t": 0, "landmarks": {"left_wrist": [7.8, 9.8]}},
                      {"t": 600, "landmarks": {"left_wrist": [7.8, -2.5]}},
                      {"t": 1400, "landmarks": {"left_wrist": [7.8, -2.5]}},
                      {"t": 2000, "landmarks": {"left_wrist": [7.8, 9.8]}}]})");
    // The left-only scene is the counterexample the proposal must tell apart.
    const Result result = tova_command({"propose", both, "--from", "1200", "--to", "3400", "--not", left});
    ASSERT_EQ(result.status, exit_ok) << result.err;
    std::vector<std::string> followed;
    const Json proposed = Json::parse(result.out);
    for (const Json& c : proposed["inputs"][0]["steps"][0]["constraints"]) followed.push_back(c["landmark"]);
    // Sorted, since the test does not fix the order of the constraints.
    std::sort(followed.begin(), followed.end());
    EXPECT_EQ(followed, (std::vector<std::string>{"left_wrist", "right_wrist"}));
}

// Each row must fail with its message somewhere in standard error and nothing on standard output.
// The files prepared first are the broken recordings the rows refer to.
TEST_F(Propose, RefusesDemonstrationsItCannotUse) {
    const std::string raise = recording("raise_left");
    // Left wrist hidden throughout; a shoulder hidden throughout, so calibration never completes.
    const std::string hidden = scene_recording("hidden", R"({"fps": 25, "duration_ms": 2400,
        "keyframes": [{"t": 0, "landmarks": {"left_wrist": [7.8, 9.8]}}, {"t": 600, "landmarks": {"left_wrist": [8.2, -2.5]}}],
        "low_visibility": [{"from": 0, "to": 2400, "landmarks": ["left_wrist"]}]})");
    const std::string restless = scene_recording("restless", R"({"duration_ms": 2000, "calibration_ms": 0,
        "low_visibility": [{"from": 0, "to": 2000, "landmarks": ["left_shoulder"]}]})");
    // An empty file and a 3-byte one: one with no packets at all, and one whose size is not a
    // whole number of packets.
    std::ofstream(path("empty.frames"));
    std::ofstream(path("torn.frames")) << "abc";
    // Every packet refused by the library: three hands.
    std::string refused = slurp(raise);
    // The recording is a whole number of packets, so stepping by TOVA_PACKET_SIZE visits each
    // packet's start, and offsetof finds its hand_count byte from there.
    for (std::size_t at = 0; at < refused.size(); at += TOVA_PACKET_SIZE) {
        refused[at + offsetof(tova_frame_packet, hand_count)] = 3;
    }
    std::ofstream(path("refused.frames"), std::ios::binary) << refused;
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Both an equal and a reversed pair of times are refused as an empty span. The range 0 to 3600
    // ms and the count of 91 packets both describe the raise_left recording.
    const std::vector<Row> rows = {
        {{raise, "--from", "2000", "--to", "2000"}, "the span from 2000 to 2000 ms is empty"},
        {{raise, "--from", "3000", "--to", "2000"}, "the span from 3000 to 2000 ms is empty"},
        {{raise, "--from", "9000", "--to", "9500"}, "is outside the recording (0 to 3600 ms)"},
        {{raise, "--from", "500", "--to", "2000"}, "the span starts at 500 ms, before calibration completes at 1000 ms"},
        {{raise, "--from", "1200", "--to", "1210"}, "holds fewer than two tracked frames"},
        {{restless, "--from", "100", "--to", "1900"}, "the recording never completes calibration"},
        {{hidden, "--from", "1200", "--to", "3000", "--landmarks", "left_wrist"},
         "left_wrist is never usable from 1200 to 3000 ms"},
        {{path("empty.frames"), "--from", "0", "--to", "100"}, "the recording holds no frame packets"},
        {{path("torn.frames"), "--from", "0", "--to", "100"}, "3 bytes is not a whole number"},
        {{raise, "--from", "1200", "--to", "3300", "--not", path("torn.frames")}, "3 bytes is not a whole number"},
        {{raise, "--from", "1200", "--to", "3300", "--into", path("missing.json")}, "missing.json"},
        // Counterexamples in which nothing could fire prove nothing, and are named.
        {{raise, "--from", "1200", "--to", "3300", "--not", path("empty.frames")},
         path("empty.frames") + ": the recording holds no frame packets; a counterexample must be tracked"},
        {{raise, "--from", "1200", "--to", "3300", "--not", raise, path("refused.frames")},
         path("refused.frames") + ": the library refused every one of its 91 frame packets (the first: Invalid frame "
                                  "metadata)"},
        {{raise, "--from", "1200", "--to", "3300", "--not", restless},
         restless + ": the recording never completes calibration; a counterexample must be tracked"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> arguments = {"propose"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const Result result = tova_command(arguments);
        EXPECT_EQ(result.status, exit_failed) << row.message;
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << row.message;
    }
}

// The library's own entry point refuses options the tool never passes,
// before they index past a table or leave a proposal without steps.
TEST_F(Propose, TheLibraryRefusesOptionsOutOfRange) {
    // Packets are copied raw from the recording, one element per whole TOVA_PACKET_SIZE bytes.
    const std::string bytes = slurp(recording("raise_left"));
    tova::inspect::Packets packets(bytes.size() / TOVA_PACKET_SIZE);
    std::memcpy(packets.data(), bytes.data(), packets.size() * TOVA_PACKET_SIZE);
    // Returns the ProposeError text, or an empty string when propose returns normally. Any other
    // exception escapes and fails the test.
    const auto refusal = [&](std::size_t max_steps, std::vector<std::int32_t> landmarks) -> std::string {
        tova::inspect::ProposeOptions options;
        options.from_ms = 1200;
        options.to_ms = 3300;
        options.max_steps = max_steps;
        options.landmarks = std::move(landmarks);
        try {
            tova::inspect::propose(packets, {}, options);
        } catch (const tova::inspect::ProposeError& error) {
            return error.what();
        }
        return "";
    };
    // max_steps must lie in 1 to 64 and each landmark in 0 to 33; the out-of-range 34 is named
    // even after a valid 15.
    EXPECT_EQ(refusal(0, {}), "at most 0 steps: give 1 to 64");
    EXPECT_EQ(refusal(65, {}), "at most 65 steps: give 1 to 64");
    EXPECT_EQ(refusal(4, {15, 34}), "landmark 34 does not exist (0 to 33)");
    EXPECT_EQ(refusal(4, {-1}), "landmark -1 does not exist (0 to 33)");
    // With both values in range, propose runs without any counterexample and throws nothing.
    EXPECT_EQ(refusal(1, {15}), "");
}

// Each row must end with the usage status and nothing on standard output, and no row may alter
// raise_left, point or the copied gestures.json.
TEST_F(Propose, BadArgumentsAreUsageErrors) {
    const std::string raise = recording("raise_left");
    const std::string other = recording("point");
    const std::string gestures = path("gestures.json");
    // A copy in the test's folder, so the row that points -o at it cannot touch the example's own
    // file.
    fs::copy_file(examples / "gestures.json", gestures);
    // An id of exactly the library's maximum length; one byte more must be refused.
    const std::string longest(tova::inspect::max_proposed_id_bytes(), 'i');
    const std::vector<std::vector<std::string>> rows = {
        {raise, "--from", "1200"},
        {raise, "--from", "x", "--to", "3000"},
        {raise, "--from", "1200", "--to", "3300", "--landmarks", "left_wrist,elbow"},
        {raise, "--from", "1200", "--to", "3300", "--max-steps", "0"},
        {raise, "--from", "1200", "--to", "3300", "--max-steps", "65"},
        {raise, "--from", "1200", "--to", "3300", "--margin", "-1"},
        {raise, "--from", "1200", "--to", "3300", "--margin", "nan"},
        {raise, "--from", "1200", "--to", "3300", "--margin", "inf"},
        {raise, "--from", "1200", "--to", "3300", "--margin", "-inf"},
        {raise, "--from", "1200", "--to", "3300", "--id", ""},
        {raise, "--from", "1200", "--to", "3300", "--id", longest + "i"},
        // No output may replace an input.
        {raise, "--from", "1200", "--to", "3300", "-o", raise},
        {raise, "--from", "1200", "--to", "3300", "--not", other, "-o", other},
        {raise, "--from", "1200", "--to", "3300", "--id", "lift", "--into", gestures, "-o", gestures},
        {"--from", "1200", "--to", "3300"},
    };
    // All three inputs are read before the rows and compared after them, so any row that wrote to
    // one of them fails.
    const std::string kept = slurp(raise) + slurp(other) + slurp(gestures);
    for (const std::vector<std::string>& row : rows) {
        std::vector<std::string> arguments = {"propose"};
        arguments.insert(arguments.end(), row.begin(), row.end());
        const Result result = tova_command(arguments);
        // row.back() labels a failure by the row's last argument.
        EXPECT_EQ(result.status, exit_usage) << row.back() << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << row.back();
    }
    EXPECT_EQ(slurp(raise) + slurp(other) + slurp(gestures), kept);
    EXPECT_NE(tova_command({"propose", raise, "--from", "1200", "--to", "3300", "--not", other, "-o", other})
                  .err.find(other + " is a --not recording; the proposal needs a file of its own"),
              std::string::npos);
    // The longest id accepted gives ids the library accepts.
    const Result longest_id = tova_command({"propose", raise, "--from", "1200", "--to", "3300", "--id", longest,
                                            "--not", other, recording("open_arms")});
    // The boundary is exact: the maximum length succeeds, here with two counterexamples. The
    // refusal for one byte more states both the length given and the limit.
    EXPECT_EQ(longest_id.status, exit_ok) << longest_id.err;
    EXPECT_NE(tova_command({"propose", raise, "--from", "1200", "--to", "3300", "--id", longest + "i"})
                  .err.find("--id is " + std::to_string(longest.size() + 1) + " bytes; at most " +
                            std::to_string(longest.size()) + " keep the step and constraint ids"),
              std::string::npos);
}
