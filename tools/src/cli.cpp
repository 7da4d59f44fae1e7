// Argument parsing for the `tova` command.
#include <CLI/CLI.hpp>

#include <algorithm>

#include "play.hpp"
#include "propose.hpp"
#include "render.hpp"
#include "terminal.hpp"
#include "tool.hpp"

namespace tova::tool {
namespace {

// Builds the parser anew on each call, checks the subcommand name itself, parses, then hands the
// bound values to the chosen command's function.
int dispatch(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    CLI::App app{"tova: check and format gesture configurations, synthesise recordings of frame\n"
                 "packets from scene descriptions, replay recordings through a tracker, propose\n"
                 "inputs from a movement demonstrated in a recording, and play a configuration:\n"
                 "press the keys its inputs ask for.",
                 "tova"};
    // Parsing fails unless a subcommand is given.
    app.require_subcommand(1);
    // Options are spelt --name on Windows too: CLI11 would otherwise read a
    // path that starts with a slash (/data/x.json) there as an option.
    // Subcommands take the setting from the app when they are added.
    app.allow_windows_style_options(false);

    std::vector<std::string> check_paths;
    bool check_json = false;
    auto* check_command = app.add_subcommand(
        "check", "Read and validate configuration files. Prints OK or the library's message for each,\n"
                 "with the place of the wrong value and what it could be; the exit status is 0 only\n"
                 "when every file is valid.");
    check_command->add_option("CONFIG", check_paths, "Configuration files (JSON, schema version 2)")->required();
    check_command->add_flag("--json", check_json, "Print one JSON object per file instead of text");

    std::string fmt_path;
    bool fmt_check = false;
    auto* fmt_command = app.add_subcommand(
        "fmt", "Print a configuration in canonical form (sorted keys, four-space indentation).");
    fmt_command->add_option("CONFIG", fmt_path, "Configuration file")->required();
    fmt_command->add_flag("--check", fmt_check,
                          "Print nothing but OK; exit non-zero when the file is not already canonical");

    std::string scene_path;
    std::string output_path;
    bool quiet = false;
    auto* synth_command = app.add_subcommand(
        "synth", "Generate a recording (frame packets back to back) from a scene description.");
    synth_command->add_option("SCENE", scene_path, "Scene description (JSON)")->required();
    synth_command->add_option("-o,--output", output_path, "Recording file to write")->required();
    synth_command->add_flag("-q,--quiet", quiet, "Print nothing on success");

    std::string config_path;
    std::string recording_path;
    ReplayOptions options;
    auto* replay_command = app.add_subcommand(
        "replay", "Run a recording through a tracker and print what happens: calibration, events\n"
                  "(time, input id, action) and changes of the hold state.");
    replay_command->add_option("CONFIG", config_path, "Configuration file")->required();
    replay_command->add_option("RECORDING", recording_path, "Recording file (frame packets back to back)")
        ->required();
    replay_command->add_flag("--json", options.json, "Print JSON lines instead of text");
    // A CLI11 validator passes a value when it returns an empty string, and any other string is
    // the error message; this one is shared by --explain, --input and the propose subcommand.
    const CLI::Validator input_id(
        [](const std::string& id) { return id.empty() ? std::string("an input id is never empty") : std::string(); },
        "ID");
    replay_command
        ->add_option("--explain", options.explain, "Also print, every frame, the state of this input's matchers")
        ->check(input_id);

    RenderOptions render_options;
    auto* render_command = app.add_subcommand(
        "render", "Replay a recording and draw it in grid units: the body, an input's zones, the trails of\n"
                  "their landmarks, events and holds on a timeline (SVG, or HTML with a time slider).");
    // Not marked required, so the parser accepts render without a configuration or a recording.
    render_command->add_option("CONFIG", render_options.config, "Configuration file");
    render_command->add_option("RECORDING", render_options.recording, "Recording file (frame packets back to back)");
    render_command->add_option("-o,--output", render_options.output, "Picture to write: FILE.svg or FILE.html")
        ->required();
    render_command->add_option("--input", render_options.input, "Draw this input's zones (default: every input)")
        ->check(input_id);
    // Said in words: CLI11's NonNegativeNumber names its bound, a 309-digit number.
    const CLI::Validator milliseconds(
        [](const std::string& text) {
            // Only a leading minus is rejected, so a negative time gets this wording instead of
            // the numeric bound.
            return !text.empty() && text.front() == '-' ? "is a time in ms, 0 or more, not " + text : std::string();
        },
        "MS");
    render_command->add_option("--from", render_options.from_ms, "Start of the time window, ms")->check(milliseconds);
    render_command->add_option("--to", render_options.to_ms, "End of the time window, ms")->check(milliseconds);
    render_command->add_flag("--grid", render_options.grid, "Draw the grid with a person at rest instead");
    ProposeArguments proposal;
    // add_propose and add_play register their options on the app and return their subcommands for
    // the name check and the dispatch below.
    auto* propose_command = add_propose(app, proposal, input_id);
    PlayOptions play_options;
    auto* play_command = add_play(app, play_options);

    // With no arguments at all the help goes to standard output, but the status is still a usage
    // error.
    if (arguments.empty()) {
        out << app.help();
        return exit_usage;
    }
    // The first word that is not an option names the subcommand.
    const auto word = std::find_if(arguments.begin(), arguments.end(),
                                   [](const std::string& argument) { return argument.rfind('-', 0) != 0; });
    // Every subcommand has to be in this list, or its name would be reported as unknown.
    const CLI::App* commands[] = {check_command,  fmt_command,     synth_command, replay_command,
                                  render_command, propose_command, play_command};
    // Checked before parsing, so an unknown word gets a message that lists the real subcommand
    // names.
    if (word != arguments.end() &&
        std::none_of(std::begin(commands), std::end(commands), [&](const CLI::App* c) { return c->get_name() == *word; })) {
        err << "tova: unknown subcommand \"" << printable(*word) << "\"; the subcommands are";
        for (const CLI::App* command : commands) err << ' ' << command->get_name();
        err << '\n';
        return exit_usage;
    }
    try {
        // CLI11's vector overload of parse takes the arguments in reverse order, last one first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the error and returns 0 for a help request; any other
        // outcome becomes the usage status.
        const int status = app.exit(error, out, err);
        return status == 0 ? exit_ok : exit_usage;
    }

    if (check_command->parsed()) return check(check_paths, check_json, out);
    if (fmt_command->parsed()) return format(fmt_path, fmt_check, out, err);
    if (synth_command->parsed()) return synth(scene_path, output_path, quiet, out, err);
    if (render_command->parsed()) return render(render_options, err);
    if (propose_command->parsed()) return propose(proposal, out, err);
    if (play_command->parsed()) return play(play_options, out, err);
    // One subcommand is required and the other six were ruled out above, so replay is the case
    // that remains.
    return replay(config_path, recording_path, options, out, err);
}

}  // namespace

// Wraps dispatch so that a failed write to the output stream turns into a failed exit status.
int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const int status = dispatch(arguments, out, err);
    // Output that did not reach its file (a full disk, /dev/full, a size
    // limit) must not pass for success.
    out.flush();
    if (!out) {
        err << "tova: cannot write the output\n";
        // A command that already failed keeps its own status; only a success is turned into
        // exit_failed.
        return status == exit_ok ? exit_failed : status;
    }
    return status;
}

}  // namespace tova::tool
