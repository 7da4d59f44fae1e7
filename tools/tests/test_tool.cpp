// The `tova` command: golden replays of the examples, the error paths of each
// subcommand, the synthesiser's packets read back by the library, and what the
// tool must survive: hostile scenes, failed writes, forged text, bad packets.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/tracker.hpp"
#include "command.hpp"
#include "runtime/engine.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tracking/body.hpp"

namespace fs = std::filesystem;
using namespace tova::synth;
using namespace tova::tool;
using namespace tova::tool::testing;

namespace {

// Root of the examples tree, taken from the macro TOVA_EXAMPLES. Each subdirectory named by
// example_names is read for scene.json, recording.frames and expected.txt.
const fs::path examples = TOVA_EXAMPLES;
// The one configuration that every example replay runs against, so a change to any gesture in it
// can alter every golden expected.txt.
const std::string gestures = (examples / "gestures.json").string();

// The smallest configuration these tests hand to check, fmt, replay and tova_create: one input
// "up" with one step and one left_wrist constraint. fmt --check reports it as not in canonical
// form, and the fmt test relies on that.
const char* valid_config = R"({"schema_version": 2, "inputs": [
  {"id": "up", "name": "", "action": "go", "steps": [{"id": "s", "constraints": [
    {"id": "c", "landmark": "left_wrist", "cell": [6, -5, 5, 4], "type": "required", "priority": "high"}]}]}]})";

// A recording is only the packets' bytes laid end to end, with no header. Its size is therefore
// always a whole multiple of sizeof(tova_frame_packet); for example, 23 packets give 23 * sizeof
// bytes.
std::string recording_bytes(const std::vector<tova_frame_packet>& packets) {
    return {reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(tova_frame_packet)};
}

}  // namespace

// --- examples ---------------------------------------------------------------

class Example : public ToolTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Example, ReplayGivesTheExpectedEvents) {
    const fs::path example = examples / GetParam();
    const Result result = tova_command({"replay", gestures, (example / "recording.frames").string()});
    EXPECT_EQ(result.status, exit_ok) << result.err;
    EXPECT_EQ(result.out, slurp(example / "expected.txt"));
}

// Re-synthesises the committed scene and requires the very same bytes, so any change to the
// synthesiser's output fails here until the recording is regenerated with the command in the
// failure message. With --quiet, stdout stays empty.
TEST_P(Example, SceneStillProducesTheCommittedRecording) {
    const fs::path example = examples / GetParam();
    const std::string output = path("recording.frames");
    const Result result = tova_command({"synth", (example / "scene.json").string(), "-o", output, "--quiet"});
    ASSERT_EQ(result.status, exit_ok) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(slurp(output) == slurp(example / "recording.frames"))
        << "regenerate with: tova synth " << (example / "scene.json").string() << " -o "
        << (example / "recording.frames").string();
}

// One test instance per example directory, named after the directory, so each directory name must
// also be a valid gtest parameter name.
INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(example_names(examples)),
                         [](const auto& info) { return info.param; });

// Beyond a valid gestures.json, every listed input id must fire in at least one example. The check
// joins every expected.txt and searches the joined text for each id.
TEST(Examples, ConfigurationIsValidAndEveryGestureHasAnExample) {
    const Result result = tova_command({"check", gestures});
    EXPECT_EQ(result.status, exit_ok);
    EXPECT_EQ(result.out, gestures + ": OK\n");
    std::string fired;
    for (const std::string& name : example_names(examples)) fired += slurp(examples / name / "expected.txt");
    for (const char* id : {"raise_left", "swipe_left", "open_arms", "touch_shoulder", "right_only", "point",
                           "thumbs_up"}) {
        // "event" is padded to the width of the kind column of replay's text lines, as in "event
        // touch_shoulder", so a bare id elsewhere in a line does not count.
        EXPECT_NE(fired.find(std::string("event     ") + id), std::string::npos) << id;
    }
}

// --- command line -------------------------------------------------------------

TEST(CommandLine, UsageErrorsAndHelp) {
    // No subcommand, an unknown one, or a subcommand missing its operands all give exit_usage,
    // which is kept apart from exit_failed for files that cannot be used.
    EXPECT_EQ(tova_command({}).status, exit_usage);
    EXPECT_EQ(tova_command({"frobnicate"}).status, exit_usage);
    EXPECT_EQ(tova_command({"check"}).status, exit_usage);
    EXPECT_EQ(tova_command({"synth", "scene.json"}).status, exit_usage);  // -o is required
    EXPECT_EQ(tova_command({"replay", "only_one"}).status, exit_usage);
    const Result unknown = tova_command({"frobnicate", "x.json"});
    EXPECT_NE(unknown.err.find("unknown subcommand \"frobnicate\""), std::string::npos) << unknown.err;
    // x.frames does not exist, yet the status is exit_usage rather than the exit_failed a missing
    // recording gives. Arguments are therefore judged before any file is opened.
    const Result empty_id = tova_command({"replay", gestures, "x.frames", "--explain", ""});
    EXPECT_EQ(empty_id.status, exit_usage);
    EXPECT_NE(empty_id.err.find("--explain: an input id is never empty"), std::string::npos) << empty_id.err;
    // Each subcommand's --help exits with exit_ok and prints a synopsis naming "tova <command>".
    for (const char* command : {"check", "fmt", "synth", "replay"}) {
        const Result help = tova_command({command, "--help"});
        EXPECT_EQ(help.status, exit_ok) << command;
        EXPECT_NE(help.out.find(std::string("tova ") + command), std::string::npos) << help.out;
    }
}

// --- check ----------------------------------------------------------------------

TEST_F(ToolTest, CheckReportsEachFileAndFailsWhenAnyIsInvalid) {
    // Four files, each failing in a different way, except the first: one lacks required keys, one
    // has an unknown top-level field, and one is well formed but has no steps.
    const std::string good = write("good.json", valid_config);
    const std::string bad = write("bad.json", R"({"schema_version": 2, "inputs": [{"id": "x"}]})");
    const std::string unknown = write("unknown.json", R"({"schema_version": 2, "inputs": [], "extra": 1})");
    const std::string invalid = write("invalid.json", R"({"schema_version": 2, "inputs": [
      {"id": "a", "name": "", "action": "", "steps": []}]})");
    // One bad file makes the whole run fail, but every file is still reported, in argument order,
    // one stdout line each.
    const Result result = tova_command({"check", good, bad, unknown, invalid});
    EXPECT_EQ(result.status, exit_failed);
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, good + ": OK");
    std::getline(lines, line);
    // This is a prefix match, rfind at position 0. It pins nlohmann's error id 403 (key not found)
    // and the "inputs[0]" location but not the rest of that library's message text.
    EXPECT_EQ(line.rfind(bad + ": inputs[0]: [json.exception.out_of_range.403]", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line, unknown + ": Unknown configuration field: extra (accepted: schema_version, tracking, controls, inputs)");
    std::getline(lines, line);
    EXPECT_EQ(line, invalid + ": inputs[0].steps: Generic inputs need 1..64 steps");
    // Naming the same valid file twice is not an error.
    EXPECT_EQ(tova_command({"check", good, good}).status, exit_ok);
}

TEST_F(ToolTest, CheckRefusesFilesItCannotUse) {
    struct Case {
        std::string path;
        std::string message;
    };
    // Files refused before the library sees them, each with its own stdout message. 1048577 is one
    // byte over the 1 MiB limit.
    const std::vector<Case> cases = {
        {path("missing.json"), "cannot read " + path("missing.json") + ": No such file or directory"},
        {dir_.string(), dir_.string() + " is a directory, not a file"},
        {write("huge.json", std::string(1048577, ' ')),
         path("huge.json") + ": Configuration exceeds 1 MiB"},
        {write("nul.json", std::string(valid_config) + std::string(1, '\0') + "garbage"),
         path("nul.json") + " contains a NUL byte; a configuration is UTF-8 JSON text"},
    };
    for (const Case& c : cases) {
        const Result result = tova_command({"check", c.path});
        EXPECT_EQ(result.status, exit_failed) << c.path;
        EXPECT_EQ(result.out, c.message + "\n");
    }
    // Exactly 1 MiB is read and handed to the library, which judges it.
    std::string padded = valid_config;
    // The valid configuration is padded with trailing spaces, which are JSON whitespace, to
    // exactly 1048576 bytes. That run passing shows the size limit is inclusive.
    padded.resize(1048576, ' ');
    EXPECT_EQ(tova_command({"check", write("limit.json", padded)}).status, exit_ok);
}

// --- fmt --------------------------------------------------------------------------

TEST_F(ToolTest, FmtPrintsTheCanonicalFormAndChecksIt) {
    // The printed form starts with a four-space-indented "controls" object the input never gave,
    // so fmt prints the configuration as the library holds it, not the file's own text.
    const std::string loose = write("loose.json", valid_config);
    const Result printed = tova_command({"fmt", loose});
    ASSERT_EQ(printed.status, exit_ok) << printed.err;
    EXPECT_EQ(printed.out.rfind("{\n    \"controls\": {", 0), 0u);
    EXPECT_EQ(printed.out.back(), '\n');

    // In --check mode a file that differs is a failure, with the reason on stderr and nothing on
    // stdout.
    const Result not_canonical = tova_command({"fmt", loose, "--check"});
    EXPECT_EQ(not_canonical.status, exit_failed);
    EXPECT_NE(not_canonical.err.find("not in canonical form"), std::string::npos);
    EXPECT_TRUE(not_canonical.out.empty());

    // Writing fmt's output back yields a file that passes --check, with the option given before
    // the file name. Formatting it again changes nothing.
    const std::string canonical = write("canonical.json", printed.out);
    const Result ok = tova_command({"fmt", "--check", canonical});
    EXPECT_EQ(ok.status, exit_ok) << ok.err;
    EXPECT_EQ(ok.out, canonical + ": OK\n");
    EXPECT_EQ(tova_command({"fmt", canonical}).out, printed.out);  // a fixed point
}

TEST_F(ToolTest, FmtRefusesInvalidAndUnreadableFiles) {
    // schema_version 1 is refused. The error goes to stderr prefixed by the path, and stdout stays
    // empty, so a failed fmt never prints a partial configuration.
    const Result invalid = tova_command({"fmt", write("bad.json", R"({"schema_version": 1, "inputs": []})")});
    EXPECT_EQ(invalid.status, exit_failed);
    EXPECT_NE(invalid.err.find(path("bad.json") + ": "), std::string::npos);
    EXPECT_TRUE(invalid.out.empty());
    EXPECT_EQ(tova_command({"fmt", dir_.string(), "--check"}).status, exit_failed);
    EXPECT_EQ(tova_command({"fmt", path("missing.json")}).status, exit_failed);
}

// --- synth ----------------------------------------------------------------------------

TEST_F(ToolTest, SynthExplainsWhatIsWrongWithAScene) {
    // Each case pairs a scene text with a fragment of its error. Only the fragment must appear, so
    // wording around it may change.
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected an object with keys"},
        {R"({"fps": 30})", "scene: missing key \"duration_ms\""},
        {R"({"duration_ms": 100, "speed": 2})", "unknown key \"speed\""},
        {R"({"duration_ms": "100"})", "duration_ms: expected an integer from 0 to 600000"},
        {R"({"duration_ms": 100.5})", "duration_ms: expected an integer"},
        {R"({"duration_ms": 100, "fps": 1000})", "fps: expected an integer from 5 to 240"},
        {R"({"duration_ms": 100, "aspect": 0})", "aspect: expected a number from 0.2 to 5"},
        {R"({"duration_ms": 100, "person": {"shoulder_width": 0.01}})", "person.shoulder_width: expected a number"},
        {R"({"duration_ms": 1, "duration_ms": 2})", "key \"duration_ms\" appears twice"},
        {R"({"duration_ms": 100, "keyframes": [{"t": 5, "landmarks": {}}, {"t": 5, "landmarks": {}}]})",
         "keyframes[1].t: keyframe times must increase"},
        {R"({"duration_ms": 100, "keyframes": [{"t": 0, "landmarks": {"Left_Wrist": [1, 2]}}]})",
         "keyframes[0].landmarks.Left_Wrist: unknown landmark \"Left_Wrist\""},
        {R"({"duration_ms": 100, "keyframes": [{"t": 0, "landmarks": {"left_wrist": [1]}}]})",
         "keyframes[0].landmarks.left_wrist: expected a grid position [x, y]"},
        {R"({"duration_ms": 100, "keyframes": [{"landmarks": {}}]})", "keyframes[0]: missing key \"t\""},
        {R"({"duration_ms": 100, "hands": {"left": [{"t": 0, "shape": "peace"}]}})",
         "hands.left[0].shape: unknown shape \"peace\""},
        {R"({"duration_ms": 100, "hands": {"right": [{"t": 0, "shape": "fist", "fingers": [0, 0, 0, 0, 0]}]}})",
         "hands.right[0]: give either \"shape\" or \"fingers\""},
        {R"({"duration_ms": 100, "hands": {"right": [{"t": 0, "fingers": [0, 0, 0, 0, 1.5]}]}})",
         "hands.right[0].fingers[4]: expected a number from 0 to 1"},
        {R"({"duration_ms": 100, "hands": {"middle": []}})", "hands: unknown key \"middle\""},
        {R"({"duration_ms": 100, "drop": [{"from": 50, "to": 50}]})", "drop[0]: \"to\" must be after \"from\""},
        {R"({"duration_ms": 100, "low_visibility": [{"from": 0, "to": 9, "landmarks": [3]}]})",
         "low_visibility[0].landmarks[0]: expected a string"},
        {R"({"duration_ms": 100, "low_visibility": [{"from": 0, "to": 9, "landmarks": []}]})",
         "low_visibility[0].landmarks: expected at least one landmark name"},
        // Values that crashed the synthesiser: a zero frame rate, and numbers
        // beyond a double.
        {R"({"duration_ms": 100, "fps": 0})", "fps: expected an integer from 5 to 240"},
        {R"({"duration_ms": 100, "fps": 4})", "fps: expected an integer from 5 to 240"},
        {R"({"duration_ms": 100, "aspect": 1e400})", "aspect: number 1e400 is beyond the range of a double"},
        {R"({"duration_ms": -1e400})", "duration_ms: number -1e400 is beyond"},
        {R"({"duration_ms": 100, "keyframes": [{"t": 0, "landmarks": {}}, {"t": 5, "landmarks": {"nose": [1, 1e999]}}]})",
         "keyframes[1].landmarks.nose[1]: number 1e999 is beyond"},
        {R"({"duration_ms": 100, "hands": {"right": [{"t": 0, "fingers": [0, 0, 2e308, 0, 0]}]}})",
         "hands.right[0].fingers[2]: number 2e308 is beyond"},
        {R"({"duration_ms": 100, "keyframes": [{"t": 0, "t": 1, "landmarks": {}}]})",
         "keyframes[0]: key \"t\" appears twice"},
        {R"({"duration_ms": 100, "keyframes": [[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]})",
         "[0][0][0]: nested more than 16 levels deep"},
        {"{\"duration_ms\": 100, \"\\u001b[2J\": 1}", "unknown key \"\\x1b[2J\""},
    };
    // The same output path serves every case, so a file left behind by any case would also fail
    // each later check of its absence.
    const std::string output = path("out.frames");
    for (const Case& c : cases) {
        // Each case overwrites scene.json, and the error must be prefixed by that path.
        const std::string scene = write("scene.json", c.scene);
        const Result result = tova_command({"synth", scene, "-o", output});
        EXPECT_EQ(result.status, exit_failed) << c.scene;
        EXPECT_NE(result.err.find(scene + ": "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.scene << "\n" << result.err;
        // Scenes are validated fully before the output is created: no refused scene leaves a file.
        EXPECT_FALSE(fs::exists(output)) << c.scene;
    }
    // Writing to a directory, reading a missing scene, and reading a directory as a scene all fail
    // without the usage status.
    const std::string good = write("good.json", R"({"duration_ms": 100})");
    EXPECT_EQ(tova_command({"synth", good, "-o", dir_.string()}).status, exit_failed);
    EXPECT_EQ(tova_command({"synth", path("missing.json"), "-o", output}).status, exit_failed);
    EXPECT_EQ(tova_command({"synth", dir_.string(), "-o", output}).status, exit_failed);
}

// Every number of every example scene replaced by values at and beyond the
// edges: each scene is read and synthesised, or refused with a SceneError;
// nothing else escapes and nothing crashes.
TEST(Scenes, ExtremeNumbersAreReadOrRefusedNeverACrash) {
    // The replacement values cover zero, negative, just below the frame-rate minimum, fractional,
    // overflowing, underflowing, the largest double, one past the uint64 range and one below the
    // int64 range.
    const char* extremes[] = {"0", "-1", "4", "0.5", "1e400", "-1e-400", "1.7976931348623157e308",
                              "18446744073709551616", "-9223372036854775809"};
    // Matches JSON number literals with optional fraction and exponent. A digit run inside a
    // string is replaced too; the test accepts either reading or refusing the result.
    const std::regex number(R"(-?\d+(\.\d+)?([eE][-+]?\d+)?)");
    for (const std::string& name : example_names(examples)) {
        const std::string text = slurp(examples / name / "scene.json");
        for (auto match = std::sregex_iterator(text.begin(), text.end(), number); match != std::sregex_iterator();
             ++match) {
            for (const char* extreme : extremes) {
                // Only one number is changed at a time: the text before the match, the extreme
                // value, then the text after it. That gives one run per number per extreme.
                const std::string changed = text.substr(0, static_cast<std::size_t>(match->position())) + extreme +
                                            text.substr(static_cast<std::size_t>(match->position() + match->length()));
                // Only SceneError is caught, so any other exception fails the test and a crash
                // stops the whole run.
                try {
                    synthesise(read_scene(changed));
                } catch (const SceneError&) {
                }
            }
        }
    }
}

// Wide scenes of about 1 MiB in each shape a scene can grow in; reading and
// synthesising them took minutes when every value rescanned its container or
// every frame scanned every key and window.
TEST(Scenes, WideScenesAreReadInOnePass) {
    // Joins count generated items with commas, as the inside of a JSON array.
    const auto repeat = [](std::size_t count, const std::function<std::string(std::size_t)>& item) {
        std::string text;
        for (std::size_t k = 0; k < count; ++k) text += (k == 0 ? "" : ",") + item(k);
        return text;
    };
    // At 35000 items of roughly 25 to 60 bytes, each scene passes the 800000-byte check below.
    const std::size_t n = 35000;
    const std::string head = R"({"duration_ms": 60000, "fps": 30, )";
    const std::string scenes[] = {
        head + R"("keyframes": [)" +
            repeat(n, [](std::size_t k) { return R"({"t":)" + std::to_string(k) + R"(,"landmarks":{}})"; }) + "]}",
        head + R"("hands": {"left": [)" +
            repeat(n, [](std::size_t k) { return R"({"t":)" + std::to_string(k) + R"(,"shape":"fist"})"; }) + "]}}",
        head + R"("drop": [)" + repeat(n, [](std::size_t k) {
            // Drop windows [2k, 2k+1) never overlap. The last ends at 69999 ms, past the 60000 ms
            // duration, and such windows are still accepted.
            return R"({"from":)" + std::to_string(2 * k) + R"(,"to":)" + std::to_string(2 * k + 1) + "}";
        }) + "]}",
        head + R"("low_visibility": [)" + repeat(n, [](std::size_t k) {
            // Every window ends at 60000 ms and window k starts at k ms, so a late frame lies
            // inside all 35000 windows. This is the case where scanning every window per frame
            // grows quadratic.
            return R"({"from":)" + std::to_string(k) + R"(,"to":60000,"landmarks":["nose"]})";
        }) + "]}",
    };
    for (const std::string& text : scenes) {
        EXPECT_GT(text.size(), 800000u);
        // Each scene must both read and synthesise; a non-empty packet list is the only output
        // check.
        EXPECT_FALSE(synthesise(read_scene(text)).empty());
    }
}

// Windows where the same landmark is lowered by overlapping windows: the one
// given last wins, and "landmarks" left out lowers every landmark.
TEST(Scenes, OverlappingLowVisibilityWindowsTheLastGivenWins) {
    // With fps 10, duration 400 and no calibration lead-in, frames fall at 0, 100, 200, 300 and
    // 400 ms, which gives the 5 packets asserted.
    const Scene scene = read_scene(R"({"duration_ms": 400, "calibration_ms": 0, "fps": 10, "low_visibility": [
      {"from": 0, "to": 300, "landmarks": ["nose"], "visibility": 0.1},
      {"from": 100, "to": 200, "visibility": 0.2},
      {"from": 150, "to": 250, "landmarks": ["nose", "left_ear"], "visibility": 0.4}]})");
    const auto packets = synthesise(scene);
    ASSERT_EQ(packets.size(), 5u);
    // Trace of the three windows. At 0 ms only the first applies, so nose is 0.1. At 100 ms the
    // second (every landmark) overrides it with 0.2. At 200 ms the third gives nose and ear 0.4,
    // and the hip is back to 0.95 because "to" 200 is exclusive. From 300 ms no window holds, and
    // 0.95 is the unlowered visibility.
    const float nose[] = {0.1f, 0.2f, 0.4f, 0.95f, 0.95f};
    const float ear[] = {0.95f, 0.2f, 0.4f, 0.95f, 0.95f};
    const float hip[] = {0.95f, 0.2f, 0.95f, 0.95f, 0.95f};
    for (std::size_t k = 0; k < packets.size(); ++k) {
        EXPECT_FLOAT_EQ(packets[k].pose[0].visibility, nose[k]) << k;
        EXPECT_FLOAT_EQ(packets[k].pose[7].visibility, ear[k]) << k;
        EXPECT_FLOAT_EQ(packets[k].pose[23].visibility, hip[k]) << k;
    }
}

// A write that fails halfway (here a file-size limit) leaves the old file as
// it was and no piece of the new one.
TEST_F(ToolTest, SynthWritesTheRecordingWholeOrNotAtAll) {
    // Two seconds of packets come to more than 100000 bytes, as checked after the successful run,
    // so the 100000-byte limit below cuts the write partway through.
    const std::string scene = write("scene.json", R"({"duration_ms": 2000})");
    const std::string output = write("out.frames", "the old recording");
    // An unusual mode on the old file lets the later check show that replacing the file keeps its
    // permissions.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    // With SIGXFSZ ignored, exceeding RLIMIT_FSIZE makes the write fail with EFBIG ("File too
    // large") instead of killing this process. The limit reaches the tool because tova_command
    // runs inside the test process.
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Result failed = tova_command({"synth", scene, "-o", output});
    // The limit and the signal are restored before any EXPECT or ASSERT. A failing ASSERT would
    // return early and leave later tests running under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(failed.status, exit_failed);
    EXPECT_NE(failed.err.find("cannot write " + output + ": File too large"), std::string::npos) << failed.err;
    EXPECT_EQ(slurp(output), "the old recording");
    // Only scene.json and out.frames remain, so no temporary file from the failed attempt was left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);

    ASSERT_EQ(tova_command({"synth", scene, "-o", output, "-q"}).status, exit_ok);
    // A successful run writes a whole number of packets and keeps the old mode.
    EXPECT_EQ(fs::file_size(output) % sizeof(tova_frame_packet), 0u);
    EXPECT_GT(fs::file_size(output), 100000u);
    EXPECT_EQ(fs::status(output).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Through a link, the file it points at is replaced and the link stays.
    const std::string target = write("target.frames", "");
    // A symlink to an empty target. Writing through it must replace the target's contents, not the
    // link itself.
    fs::create_symlink(target, path("link.frames"));
    ASSERT_EQ(tova_command({"synth", scene, "-o", path("link.frames"), "-q"}).status, exit_ok);
    EXPECT_TRUE(fs::is_symlink(path("link.frames")));
    // The scene is deterministic, so the target must now hold the same bytes as out.frames.
    EXPECT_EQ(slurp(target), slurp(output));
}

TEST_F(ToolTest, SynthRefusesToWriteOverItsScene) {
    const std::string text = R"({"duration_ms": 100})";
    const std::string scene = write("scene.json", text);
    fs::create_directory(path("dir"));
    fs::create_symlink(scene, path("link.json"));
    // The scene given directly, through "dir/..", and through a symlink are all recognised as the
    // scene, so the comparison is between resolved files, not strings. Each is a usage error and
    // the scene text is untouched.
    for (const std::string& output : {scene, path("dir/../scene.json"), path("link.json")}) {
        const Result result = tova_command({"synth", scene, "-o", output});
        EXPECT_EQ(result.status, exit_usage) << output;
        EXPECT_NE(result.err.find(output + " is the scene " + scene + " itself"), std::string::npos) << result.err;
        EXPECT_EQ(slurp(scene), text);
    }
}

// The real program with its standard output on a full device.
TEST_F(ToolTest, OutputThatCannotBeWrittenIsAFailure) {
    // /dev/full fails every write with ENOSPC, so only buffered stdout that is flushed and checked
    // turns into the expected error.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string scene = write("scene.json", R"({"duration_ms": 100})");
    const std::string recording = (examples / "raise_left" / "recording.frames").string();
    const std::vector<std::string> commands = {
        "check " + gestures, "fmt " + gestures, "replay " + gestures + " " + recording,
        "replay --json " + gestures + " " + recording, "synth " + scene + " -o " + path("out.frames"), "--help"};
    for (const std::string& command : commands) {
        const std::string errors = path("errors.txt");
        // The built binary TOVA_TOOL is run through the shell, with stdout on the full device and
        // stderr captured. std::system returns a wait status, decoded below.
        const int status = std::system((std::string(TOVA_TOOL) + " " + command + " >/dev/full 2>" + errors).c_str());
        // The process must exit normally, not die from a signal. Every command, --help included,
        // must report exit_failed with exactly one fixed line on stderr.
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), exit_failed) << command;
        EXPECT_EQ(slurp(errors), "tova: cannot write the output\n") << command;
    }
}

// Reads a recording back through the library and compares every landmark
// and hand with what the scene asked for.
TEST_F(ToolTest, SynthesisedFramesDecodeToTheScenePositions) {
    // A scene with a non-default aspect and person placement, keyframes that move some landmarks,
    // hand shapes changing over time, one drop window and one low-visibility window, all checked
    // frame by frame below.
    const Scene scene = read_scene(R"({
      "fps": 30, "duration_ms": 1500, "aspect": 1.5,
      "person": {"x": 0.45, "y": 0.4, "shoulder_width": 0.3},
      "keyframes": [
        {"t": 0, "landmarks": {"left_wrist": [7.8, 9.8], "head": [4.5, 0.5]}},
        {"t": 600, "landmarks": {"left_wrist": [9.0, -2.0], "right_elbow": [0.5, 4.0], "head": [5.0, 0.0]}},
        {"t": 1200, "landmarks": {"right_wrist": [3.0, 5.0]}}],
      "hands": {
        "left": [{"t": 0, "shape": "open_palm"}, {"t": 300, "fingers": [0.2, 0.4, 0.5, 0.6, 0.8]},
                 {"t": 600, "shape": "thumb"}, {"t": 800, "shape": "ok"}, {"t": 1000, "shape": "none"}],
        "right": [{"t": 0, "shape": "fist"}, {"t": 700, "shape": "v"}]},
      "drop": [{"from": 400, "to": 500}],
      "low_visibility": [{"from": 1300, "to": 1400, "landmarks": ["nose"], "visibility": 0.2}]})");
    const auto packets = synthesise(scene);
    ASSERT_FALSE(packets.empty());
    tova_tracker* tracker = tova_create(valid_config);
    ASSERT_NE(tracker, nullptr);
    // tracker_of gives the internal tracker, so the test can read the runtime body,
    // calibrated_body, state and hand_frame after each update.
    const tova::Tracker& inside = tova::tracker_of(tracker);
    std::int64_t previous = -1;
    int checked = 0;
    for (const tova_frame_packet& packet : packets) {
        ASSERT_GE(tova_update(tracker, &packet), 0);
        // Packet timestamps include the calibration lead-in, so scene time t is negative until the
        // scene proper starts.
        const std::int64_t t = packet.timestamp_ms - scene.calibration_ms;
        EXPECT_TRUE(t < 400 || t >= 500) << "dropped frame present at " << t;
        // At 30 fps frames are about 33.3 ms apart. A gap over 34 ms may appear only across the
        // dropped span from 400 to 500 ms.
        if (previous >= 0 && t - previous > 34) {
            EXPECT_TRUE(previous < 400 && t >= 500) << "unexpected gap before " << t;
        }
        previous = t;
        if (t < 0) {
            // Calibration may not complete before the last 200 ms of the lead-in, and it must be
            // complete by scene time 0.
            EXPECT_FALSE(inside.runtime->body.calibrated && t < -200) << "calibrated too early";
            continue;
        }
        ASSERT_TRUE(inside.runtime->body.calibrated) << "still calibrating at scene time 0";
        const auto expected = scene_pose(scene, t);
        for (int i = 0; i < TOVA_POSE_LANDMARKS; ++i) {
            const tova::PoseLandmark& seen = inside.state.pose[i];
            const GridPoint image = image_point(scene, expected[static_cast<std::size_t>(i)]);
            // A landmark the scene places outside the unit image square must be reported as
            // unusable, whatever its visibility.
            const bool in_image = image.x >= 0 && image.x <= 1 && image.y >= 0 && image.y <= 1;
            if (!in_image) {
                EXPECT_FALSE(tova::landmark_usable(seen)) << i;
                continue;
            }
            // Only the nose, index 0, is hidden, during the low-visibility window from 1300 to
            // 1400 ms.
            const bool hidden = i == 0 && t >= 1300 && t < 1400;
            EXPECT_EQ(tova::landmark_usable(seen), !hidden) << "landmark " << i << " at " << t;
            // x is scaled by the aspect before conversion, the inverse of the division by aspect
            // seen in unit_x in the jitter test. The result is compared to the scene's grid
            // position within 1e-3.
            const tova::GridPoint grid =
                tova::to_body_space(inside.runtime->calibrated_body, seen.x * scene.aspect, seen.y);
            EXPECT_NEAR(grid.x, expected[static_cast<std::size_t>(i)].x, 1e-3) << "landmark " << i << " at " << t;
            EXPECT_NEAR(grid.y, expected[static_cast<std::size_t>(i)].y, 1e-3) << "landmark " << i << " at " << t;
        }
        // The derived head is the middle of the ears: where "head" was put.
        const tova::PoseLandmark head = tova::landmark_at(inside.state, 33);
        const tova::GridPoint head_grid =
            tova::to_body_space(inside.runtime->calibrated_body, head.x * scene.aspect, head.y);
        const GridPoint wanted_head = {(expected[7].x + expected[8].x) / 2, (expected[7].y + expected[8].y) / 2};
        EXPECT_NEAR(head_grid.x, wanted_head.x, 1e-3);
        EXPECT_NEAR(head_grid.y, wanted_head.y, 1e-3);
        // From 600 ms the head keyframe [5, 0] holds, since the keyframe at 1200 moves only the
        // right wrist.
        if (t >= 600) {
            EXPECT_NEAR(head_grid.x, 5.0, 1e-3);
            EXPECT_NEAR(head_grid.y, 0.0, 1e-3);
        }
        // Side 0 is the left hand, as the gesture checks below show. A hand is present exactly
        // when its slot is non-negative.
        for (std::uint32_t side = 0; side < 2; ++side) {
            const HandShape shape = scene_hand(scene, static_cast<int>(side), t);
            EXPECT_EQ(inside.hand_frame.slot[side] >= 0, shape.present) << "side " << side << " at " << t;
            if (!shape.present) continue;
            for (int f = 0; f < 5; ++f) {
                if (shape.pinch && f < 2) continue;  // thumb and index bend to meet
                EXPECT_NEAR(inside.state.fingers[side][f].extension, shape.extension[static_cast<std::size_t>(f)],
                            0.01)
                    << "side " << side << " finger " << f << " at " << t;
            }
        }
        using tova::HandGesture;
        const auto shows = [&](std::uint32_t side, HandGesture gesture) {
            return tova::gesture_matches(inside.state, side, gesture);
        };
        // Trace of the hand keyframes. Left is open_palm until the finger values at 300 ms, thumb
        // from 600, ok from 800, and none from 1000. Right is fist until "v" at 700.
        EXPECT_EQ(shows(0, HandGesture::open_palm), t < 300) << t;
        EXPECT_EQ(shows(0, HandGesture::thumb), t >= 600 && t < 800) << t;
        EXPECT_EQ(shows(0, HandGesture::ok), t >= 800 && t < 1000) << t;
        EXPECT_EQ(shows(1, HandGesture::fist), t < 700) << t;
        EXPECT_EQ(shows(1, HandGesture::v), t >= 700) << t;
        ++checked;
    }
    // 1500 ms at 30 fps minus the dropped span leaves about 43 frames at t >= 0, so more than 35
    // were checked.
    EXPECT_GT(checked, 35);
    tova_destroy(tracker);
}

// The same seed must give identical bytes and another seed different ones. A scene without jitter
// serves as the reference positions.
TEST_F(ToolTest, SynthJitterIsSeededAndBounded) {
    const std::string base = R"({"duration_ms": 500, "jitter": 0.1, "seed": )";
    const Scene one = read_scene(base + "1}");
    const auto first = synthesise(one);
    const auto again = synthesise(one);
    const auto other = synthesise(read_scene(base + "2}"));
    const auto still = synthesise(read_scene(R"({"duration_ms": 500})"));
    ASSERT_EQ(first.size(), other.size());
    EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(tova_frame_packet)), 0);
    EXPECT_NE(std::memcmp(first.data(), other.data(), first.size() * sizeof(tova_frame_packet)), 0);
    // The bound is jitter times a unit of 0.2 shoulder widths, with x in image widths divided by
    // the aspect. For example, jitter 0.1 allows 0.02 shoulder widths in y. 1e-6 absorbs float
    // rounding.
    const float unit_x = 0.2f * one.shoulder_width / one.aspect;
    const float unit_y = 0.2f * one.shoulder_width;
    for (std::size_t k = 0; k < first.size(); ++k) {
        for (int i = 0; i < 17; ++i) {  // upper body, inside the image
            EXPECT_LE(std::fabs(first[k].pose[i].x - still[k].pose[i].x), 0.1f * unit_x + 1e-6f);
            EXPECT_LE(std::fabs(first[k].pose[i].y - still[k].pose[i].y), 0.1f * unit_y + 1e-6f);
        }
    }
}

// --- replay -----------------------------------------------------------------------------

TEST_F(ToolTest, ReplayRefusesWhatItCannotRead) {
    const std::string config = write("config.json", valid_config);
    const std::string recording = (examples / "raise_left" / "recording.frames").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Each failure must come with nothing on stdout, so replay prints no events before its inputs
    // are verified. 5000 bytes is not a multiple of the packet size.
    const std::vector<Case> cases = {
        {{"replay", config, write("short.frames", std::string(5000, '\0'))},
         "5000 bytes is not a whole number of 2096-byte frame packets"},
        {{"replay", config, path("missing.frames")}, "No such file or directory"},
        // The arguments swapped: a configuration in the recording's place.
        {{"replay", config, config}, config + " is JSON text, not a recording"},
        {{"replay", config, dir_.string()}, "is a directory, not a recording"},
        {{"replay", write("bad.json", "{}"), recording}, path("bad.json") + ": "},
        {{"replay", path("none.json"), recording}, "cannot read"},
        {{"replay", config, recording, "--explain", "nope"}, "has no input \"nope\" (inputs: up)"},
    };
    for (const Case& c : cases) {
        const Result result = tova_command(c.arguments);
        EXPECT_EQ(result.status, exit_failed) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

TEST_F(ToolTest, ReplayReportsRejectedFramesAndGoesOn) {
    const Scene scene = read_scene(R"({"duration_ms": 300})");
    auto packets = synthesise(scene);
    // Packet index 3 is reported as frame 4: frames are numbered from 1.
    packets[3].hand_count = 3;  // an invalid header
    std::string bytes(reinterpret_cast<const char*>(packets.data()), packets.size() * sizeof(tova_frame_packet));
    const std::string recording = write("bad_header.frames", bytes);
    const Result result = tova_command({"replay", write("config.json", valid_config), recording});
    // A rejected frame does not stop the replay or fail it. The summary's frame count includes it.
    EXPECT_EQ(result.status, exit_ok) << result.err;
    EXPECT_NE(result.out.find("rejected  frame 4: Invalid frame metadata"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("calibrated"), std::string::npos);
    EXPECT_NE(result.out.find(std::to_string(packets.size()) + " frames, 0 events"), std::string::npos);
    // An empty recording is valid: zero frames, zero events.
    EXPECT_EQ(tova_command({"replay", path("config.json"), write("empty.frames", "")}).out, "0 frames, 0 events\n");
}

// Frames further apart than the library's continuity limit are named where
// a run of them starts, in words and in JSON; a steady stream is not.
TEST_F(ToolTest, ReplaySaysWhenFramesComeTooFarApart) {
    const std::string config = write("config.json", valid_config);
    // Replays one scene in text and in JSON. Each JSON gap record must carry the 180 ms limit and
    // match, in order, a text line with the same spacing, and the two counts must agree.
    const auto apart_lines = [&](const char* scene_text, const char* name) {
        const auto packets = synthesise(read_scene(scene_text));
        const std::string recording = write(name, recording_bytes(packets));
        std::vector<std::string> lines;
        std::istringstream text(tova_command({"replay", config, recording}).out);
        for (std::string line; std::getline(text, line);) {
            if (line.find(" apart: ") != std::string::npos) lines.push_back(line);
        }
        std::istringstream json(tova_command({"replay", config, recording, "--json"}).out);
        std::size_t gaps = 0;
        for (std::string line; std::getline(json, line);) {
            const auto value = nlohmann::json::parse(line);
            if (value["kind"] != "gap") continue;
            EXPECT_EQ(value["limit_ms"], 180) << line;
            EXPECT_NE(lines.at(gaps++).find("frames " + value["apart_ms"].dump() + " ms apart"), std::string::npos);
        }
        EXPECT_EQ(gaps, lines.size());
        return lines;
    };
    // At 20 fps frames are 50 ms apart, under the limit, so nothing is reported.
    EXPECT_TRUE(apart_lines(R"({"duration_ms": 2000, "fps": 20})", "steady.frames").empty());
    // Frames every 50 ms with 1000 to 1800 ms dropped leave 950 then 1800, which is 850 ms apart.
    // The regex also accepts 800.
    const auto dropped = apart_lines(R"({"duration_ms": 3000, "fps": 20, "drop": [{"from": 1000, "to": 1800}]})",
                                     "dropped.frames");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(std::regex_match(dropped[0], std::regex(R"( +\d+ ms  frames 8[05]0 ms apart: gestures need a frame at least every 180 ms)")))
        << dropped[0];
    // Five frames a second: said once, where the slow frames start.
    const auto slow = apart_lines(R"({"duration_ms": 3000, "fps": 5})", "slow.frames");
    ASSERT_EQ(slow.size(), 1u);
    EXPECT_NE(slow[0].find("frames 200 ms apart"), std::string::npos) << slow[0];
}

// Each refused packet names the header field at fault; frames the library
// ignores are counted by cause, and --explain names the cause of each.
TEST_F(ToolTest, ReplayNamesWhyFramesWereRefusedOrIgnored) {
    const Scene scene = read_scene(R"({"duration_ms": 1000, "fps": 10})");
    auto packets = synthesise(scene);
    // The count pins the packet layout, so the indexes chosen below land after calibration.
    ASSERT_EQ(packets.size(), 23u);
    const std::size_t first = 14;  // after calibration
    // Three frames that pass the header check but are ignored: an aspect of 7, a left shoulder
    // (index 11) with visibility 0, and an exact copy of the previous frame.
    packets[first].aspect = 7.0f;
    packets[first + 1].pose[11].visibility = 0.0f;
    packets[first + 2] = packets[first + 1];
    struct Refusal {
        std::function<void(tova_frame_packet&)> spoil;
        std::string cause;
    };
    const std::vector<Refusal> refusals = {
        {[](tova_frame_packet& p) { p.timestamp_ms = -5; }, "timestamp_ms -5: negative time"},
        {[](tova_frame_packet& p) { p.aspect = std::nanf(""); }, "aspect nan: not a finite number above 0"},
        {[](tova_frame_packet& p) { p.aspect = 0.0f; }, "aspect 0: not a finite number above 0"},
        {[](tova_frame_packet& p) { p.hand_count = 3; }, "hand_count 3: more than 2 hands"},
        {[](tova_frame_packet& p) { p.world_hands = 4; }, "world_hands 4: above 3"},
    };
    // The five refusals follow at indexes 17 to 21, one header field spoiled in each, reported as
    // frames 18 to 22.
    const std::size_t refused = first + 3;
    for (std::size_t k = 0; k < refusals.size(); ++k) refusals[k].spoil(packets[refused + k]);
    const std::string recording = write("spoilt.frames", recording_bytes(packets));
    const std::string config = write("config.json", valid_config);

    const Result text = tova_command({"replay", config, recording, "--explain", "up"});
    EXPECT_EQ(text.status, exit_ok) << text.err;
    for (std::size_t k = 0; k < refusals.size(); ++k) {
        EXPECT_NE(text.out.find("rejected  frame " + std::to_string(refused + k + 1) +
                                ": Invalid frame metadata (" + refusals[k].cause + ")\n"),
                  std::string::npos)
            << text.out;
    }
    for (const char* note : {"explain   up: frame not tracked: aspect ratio 7 refused (a camera's is 0.2 to 5)\n",
                             "explain   up: frame not tracked: left shoulder not usable: visibility 0.00 under 0.6\n",
                             "explain   up: frame not tracked: frame repeated or out of order (time or sequence "
                             "not growing)\n"}) {
        EXPECT_NE(text.out.find(note), std::string::npos) << note;
    }
    // The summary counts every packet: 5 rejected for their header and 3 ignored, broken down by
    // cause.
    EXPECT_NE(text.out.find("\n23 frames, 0 events, 5 rejected (invalid header), 3 ignored (1 repeated or out of "
                            "order, 1 implausible aspect ratio, 1 shoulder not usable)\n"),
              std::string::npos)
        << text.out;

    const Result json = tova_command({"replay", config, recording, "--json"});
    std::istringstream lines(json.out);
    std::string line;
    std::vector<std::string> causes;
    nlohmann::json last;
    while (std::getline(lines, line)) {
        last = nlohmann::json::parse(line);
        // A JSON rejected record's cause is the same text the text output shows in parentheses.
        if (last["kind"] == "rejected") causes.push_back(last["cause"]);
    }
    ASSERT_EQ(causes.size(), refusals.size());
    for (std::size_t k = 0; k < refusals.size(); ++k) EXPECT_EQ(causes[k], refusals[k].cause);
    EXPECT_EQ(last["rejected"], 5);
    // The ignored counts name every cause, with the unused ones at 0.
    EXPECT_EQ(last["ignored"], nlohmann::json::parse(R"({"repeated": 1, "aspect": 1, "shoulder_unusable": 1,
                                                          "shoulders_close": 0, "shoulders_swapped": 0})"));
    EXPECT_TRUE(last["calibrated_at_ms"].is_number());

    // A recording played backwards: only its first frame is processed.
    std::reverse(packets.begin(), packets.begin() + first);
    const Result backwards =
        tova_command({"replay", config, write("backwards.frames", recording_bytes({packets.begin(), packets.begin() + first}))});
    EXPECT_NE(backwards.out.find(" ms  waiting for calibration: frame repeated or out of order (time or sequence "
                                 "not growing)\n14 frames, 0 events, 13 ignored (13 repeated or out of order), not "
                                 "calibrated: collecting a still stance: 0 of 1000 ms, 1 of 10 frames (last problem: "
                                 "frame repeated or out of order (time or sequence not growing))\n"),
              std::string::npos)
        << backwards.out;
}

// A recording that never calibrates says why, once per change of reason,
// and again in the summary: the image mirrored (x flipped), or a person who
// keeps walking across it.
TEST_F(ToolTest, ReplaySaysWhyCalibrationDoesNotComplete) {
    const auto still = synthesise(read_scene(R"({"duration_ms": 2000, "fps": 20})"));
    // Flipping x swaps left and right in the image, which calibration reports as swapped
    // shoulders.
    auto mirrored = still;
    for (tova_frame_packet& packet : mirrored) {
        for (tova_pose_landmark& landmark : packet.pose) landmark.x = 1.0f - landmark.x;
    }
    auto walking = still;
    for (std::size_t k = 0; k < walking.size(); ++k) {
        // Frame k is shifted by -0.2 + 0.004k image widths, so the person drifts 0.004 per frame
        // and never stands still.
        for (tova_pose_landmark& landmark : walking[k].pose) landmark.x -= 0.2f - 0.004f * static_cast<float>(k);
    }
    const std::string config = write("config.json", valid_config);
    struct Case {
        const char* name;
        // Holds a reference, which is valid because mirrored and walking outlive the loop.
        const std::vector<tova_frame_packet>& packets;
        std::string line;  // printed once, at the first frame
        const char* reason;
    };
    const Case cases[] = {
        {"mirrored", mirrored, "waiting for calibration: shoulders swapped (is the image mirrored?)",
         "shoulders_swapped"},
        {"walking", walking, "waiting for calibration: person moving: shoulders moved 0.0", "moving"},
    };
    for (const Case& c : cases) {
        const std::string recording = write(std::string(c.name) + ".frames", recording_bytes(c.packets));
        const Result text = tova_command({"replay", config, recording});
        EXPECT_EQ(text.status, exit_ok) << text.err;
        EXPECT_EQ(text.out.find("calibrated\n"), std::string::npos) << c.name << text.out;
        const std::size_t first = text.out.find(c.line);
        EXPECT_NE(first, std::string::npos) << c.name << text.out;
        // The reason line may appear only once: a second search from just past the first
        // occurrence must fail.
        EXPECT_EQ(text.out.find(c.line, first + 1), std::string::npos) << c.name << " named twice\n" << text.out;
        // The summary is the last line. The search for the newline starts before the trailing
        // newline.
        const std::string summary = text.out.substr(text.out.rfind('\n', text.out.size() - 2) + 1);
        // The summary repeats the reason as given after "waiting for calibration: ".
        EXPECT_NE(summary.find(c.line.substr(c.line.find(": ") + 2)), std::string::npos) << c.name << summary;
        EXPECT_NE(summary.find("not calibrated: "), std::string::npos) << c.name << summary;

        const Result json = tova_command({"replay", config, recording, "--json"});
        std::istringstream lines(json.out);
        std::string line;
        std::vector<std::string> reasons;
        nlohmann::json last;
        while (std::getline(lines, line)) {
            last = nlohmann::json::parse(line);
            if (last["kind"] == "status") reasons.push_back(last["reason"]);
        }
        ASSERT_FALSE(reasons.empty()) << c.name;
        EXPECT_EQ(reasons.back(), c.reason) << c.name;
        EXPECT_TRUE(last["calibrated_at_ms"].is_null());
        EXPECT_EQ(last["problem"]["reason"], c.reason);
    }
    // The mirrored frames are counted as not tracked; the walking ones still are.
    const Result mirrored_text = tova_command({"replay", config, path("mirrored.frames")});
    EXPECT_NE(mirrored_text.out.find(std::to_string(still.size()) + " ignored (" + std::to_string(still.size()) +
                                     " shoulders swapped)"),
              std::string::npos)
        << mirrored_text.out;
}

// Ids, actions and messages cannot put a line break or an escape sequence
// on the terminal.
TEST_F(ToolTest, TextOutputEscapesControlCharacters) {
    // Starts from the real configuration, replacing one input's id with a newline and ESC, and its
    // action with U+009B, the single-character control sequence introducer.
    nlohmann::json config = nlohmann::json::parse(slurp(gestures));
    for (auto& input : config["inputs"]) {
        if (input["id"] == "raise_left") {
            input["id"] = "raise\nleft\x1b[31m";
            input["action"] = "go\u009b2J";
        }
    }
    const std::string forged = write("forged.json", config.dump());
    const std::string recording = (examples / "raise_left" / "recording.frames").string();
    // --explain matches the raw id, control characters included.
    const Result replayed = tova_command({"replay", forged, recording, "--explain", "raise\nleft\x1b[31m"});
    EXPECT_EQ(replayed.status, exit_ok) << replayed.err;
    EXPECT_NE(replayed.out.find("event     raise\\nleft\\x1b[31m  \"go\\u009b2J\"\n"), std::string::npos)
        << replayed.out;
    EXPECT_NE(replayed.out.find("explain   raise\\nleft\\x1b[31m: armed"), std::string::npos);
    // No raw ESC byte reaches the text output, only its escaped form.
    EXPECT_EQ(replayed.out.find('\x1b'), std::string::npos);
    const Result plain = tova_command({"replay", forged, recording});
    const std::string expected = slurp(examples / "raise_left" / "expected.txt");
    // The forged id's newline adds no lines: the plain replay prints as many lines as the unforged
    // expected output.
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), std::count(expected.begin(), expected.end(), '\n'));
    const Result json = tova_command({"replay", forged, recording, "--json"});
    // JSON output uses JSON's own escapes for the same characters.
    EXPECT_NE(json.out.find(R"("id":"raise\nleft\u001b[31m","action":"go\u009b2J")"), std::string::npos) << json.out;

    // check escapes an unknown field name the same way before printing it.
    const std::string bad = write("bad.json", "{\"schema_version\": 2, \"inputs\": [], \"x\\u001b[2J\": 1}");
    EXPECT_EQ(tova_command({"check", bad}).out,
              bad + ": Unknown configuration field: x\\x1b[2J (accepted: schema_version, tracking, controls, inputs)\n");

    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"a\tb\r\n", "a\\tb\\r\\n"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"csi\xc2\x9b", "csi\\u009b"},
        {"\xc3\xa9t\xc3\xa9 \xc2\xa0", "\xc3\xa9t\xc3\xa9 \xc2\xa0"},  // printable UTF-8 as it is
        {"cut\xc2", "cut\xc2"},
        // Bidirectional formatting characters: an id that reads backwards on a terminal.
        {"abc\xe2\x80\xaegnp.exe", "abc\\u202egnp.exe"},
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", "\\u061c\\u200e\\u200f\\u202a\\u2066\\u2069"},
        {"\xe2\x80\x94\xe2\x81\xa5 \xe2\x80\xaf", "\xe2\x80\x94\xe2\x81\xa5 \xe2\x80\xaf"},  // a dash, U+2065, U+202F stay
        {"cut\xe2\x80", "cut\xe2\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
}

TEST_F(ToolTest, ReplayJsonAndExplainDescribeTheSameRun) {
    const std::string recording = (examples / "touch_shoulder" / "recording.frames").string();
    // Uses JSON and --explain together, so event, explain and end records all arrive in one
    // stream.
    const Result json = tova_command({"replay", gestures, recording, "--json", "--explain", "touch_shoulder"});
    ASSERT_EQ(json.status, exit_ok) << json.err;
    std::istringstream lines(json.out);
    std::string line;
    std::vector<std::int64_t> events;
    int mirrored_running = 0;
    int cooling = 0;
    nlohmann::json last;
    while (std::getline(lines, line)) {
        last = nlohmann::json::parse(line);
        if (last["kind"] == "event") {
            EXPECT_EQ(last["id"], "touch_shoulder");
            EXPECT_EQ(last["action"], "menu");
            events.push_back(last["t_ms"].get<std::int64_t>());
        }
        if (last["kind"] == "explain" && last.contains("matcher")) {
            // Each explain record with a matcher carries one position. The mirrored matcher's
            // position is named left_wrist, the other's right_wrist.
            ASSERT_EQ(last["positions"].size(), 1u) << line;
            // A mirrored matcher reads the partner, named as its zone names it.
            EXPECT_EQ(last["positions"][0]["landmark"], last["matcher"] == "mirrored" ? "left_wrist" : "right_wrist");
            EXPECT_TRUE(last["positions"][0]["x"].is_number());
            // Counts mirrored records in the running state, and records that carry a cooldown end
            // time.
            mirrored_running += last["matcher"] == "mirrored" && last["state"] == "running";
            cooling += !last["cooling_down_until_ms"].is_null();
        }
    }
    // The last record is the run's end summary, with two events.
    EXPECT_EQ(last["kind"], "end");
    EXPECT_EQ(last["events"], 2);
    // The text replay names the same moments.
    const std::string text = slurp(examples / "touch_shoulder" / "expected.txt");
    ASSERT_EQ(events.size(), 2u);
    // Each JSON event time must appear in expected.txt at the same millisecond.
    for (std::int64_t t : events) {
        EXPECT_NE(text.find(std::to_string(t) + " ms  event     touch_shoulder  \"menu\""), std::string::npos);
    }
    // The second touch is the left hand's, seen by the mirrored matcher; each
    // firing starts the 500 ms cooldown. Lines come only when a matcher's
    // state changes, each with the wrist's grid position.
    EXPECT_EQ(mirrored_running, 1);
    EXPECT_GE(cooling, 4);

    const Result explained = tova_command({"replay", gestures, recording, "--explain", "touch_shoulder"});
    EXPECT_NE(explained.out.find("explain   touch_shoulder (mirrored): running step 1/1 \"touch\""),
              std::string::npos);
    // The time and coordinates come from the committed recording, so regenerating it can change
    // this line.
    EXPECT_NE(explained.out.find("reached hand_on_shoulder, step complete since 3920 ms; left_wrist (2.76, 4.07)\n"),
              std::string::npos) << explained.out;
    // Never the same line twice in a row for one matcher.
    std::istringstream text_lines(explained.out);
    std::map<std::string, std::string> previous;
    while (std::getline(text_lines, line)) {
        // Relies on the fixed-width prefix: time and kind take the first 24 characters. The
        // matcher name, the id plus " (mirrored)" when mirrored, runs from there to the first ":
        // ".
        const std::size_t colon = line.find(": ", 24);
        if (line.find("explain") == std::string::npos || colon == std::string::npos) continue;
        const std::string matcher = line.substr(24, colon - 24);
        const std::string state = line.substr(colon);
        // Only the state up to the first ';' is compared, so a line differing only in its wrist
        // position still counts as a repeat.
        EXPECT_NE(previous[matcher], state.substr(0, state.find(';'))) << line;
        previous[matcher] = state.substr(0, state.find(';'));
    }
    // The cooldown also shows up in the text output.
    EXPECT_NE(explained.out.find("cooling down until"), std::string::npos);
}
