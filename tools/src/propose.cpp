// `tova propose`: reads the recordings, asks the inspection library for a
// proposal, writes the configuration and says where the proposal fires.
#include "propose.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "config/config.hpp"
#include "config/landmarks.hpp"
#include "files.hpp"
#include "terminal.hpp"
#include "tool.hpp"

namespace tova::tool {
namespace {

// The size cap handed to read_recording_file: 256 shifted left by 20 bytes, i.e. 256 MiB. When
// that call refuses a file, the run ends with the message the call returns.
constexpr std::uintmax_t max_recording_bytes = 256u << 20;

// The packets of a recording file, or a message on err.
std::optional<inspect::Packets> read_recording(const std::string& path, std::ostream& err) {
    const FileText file = read_recording_file(path, max_recording_bytes);
    if (!file.text) {
        err << printable(file.error) << '\n';
        return std::nullopt;
    }
    // The vector gets one packet per whole TOVA_PACKET_SIZE bytes, rounded down; a file of 3 *
    // TOVA_PACKET_SIZE bytes gives 3 packets, filled with the file's bytes in order. The empty
    // check keeps memcpy from being called with the data pointer of an empty vector.
    inspect::Packets packets(file.text->size() / TOVA_PACKET_SIZE);
    if (!packets.empty()) std::memcpy(packets.data(), file.text->data(), file.text->size());
    return packets;
}

// Writes the firing times for the report: an empty list reads "does not fire", and {1200, 3400}
// reads "fires at 1200, 3400 ms".
std::string times(const inspect::Firings& fired) {
    if (fired.empty()) return "does not fire";
    std::string text = "fires at";
    for (std::size_t i = 0; i < fired.size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string(fired[i]);
    return text + " ms";
}

}  // namespace

// Each option writes straight into `arguments` or `arguments.options`, so the parser fills the
// struct that propose() reads later. RECORDING, --from and --to must all be given.
CLI::App* add_propose(CLI::App& app, ProposeArguments& arguments, const CLI::Validator& input_id) {
    inspect::ProposeOptions& options = arguments.options;
    auto* command = app.add_subcommand(
        "propose", "Propose an input from a demonstration: the movement between --from and --to in a\n"
                   "recording becomes steps with cells, finger conditions and time limits. Prints the\n"
                   "configuration and where the proposal fires when the recordings are replayed.");
    command->add_option("RECORDING", arguments.recording, "Recording holding the demonstration")->required();
    command->add_option("--from", options.from_ms, "Start of the demonstration, ms (frame time)")->required();
    command->add_option("--to", options.to_ms, "End of the demonstration, ms (frame time)")->required();
    // The delimiter splits "right_wrist,left_wrist" into two names. propose() turns the names into
    // landmark indices, so an unknown name is found only there.
    command->add_option("--landmarks", arguments.landmarks, "Landmarks to follow, e.g. right_wrist,left_wrist")
        ->delimiter(',');
    command->add_option("--max-steps", options.max_steps, "At most this many steps (default 4)")
        ->check(CLI::Range(std::size_t{1}, max_steps));
    // The margin limit is the largest cell size, converted to float once and captured by the
    // validator below.
    const float max_margin = static_cast<float>(Cell::size_range.max);
    command->add_option("--margin", options.margin, "Grid units added around every cell (default 0)")
        ->check(CLI::Validator(
            [max_margin](const std::string& text) {
                // Range alone lets NaN through: every comparison with it is false.
                const float margin = std::strtof(text.c_str(), nullptr);
                // This rejects "nan", "inf", negative margins and margins above the largest cell
                // size.
                if (std::isfinite(margin) && margin >= 0.0f && margin <= max_margin) return std::string();
                return "--margin is a number of grid units from 0 to " + std::to_string(Cell::size_range.max) +
                       ", not " + text;
            },
            "0.." + std::to_string(Cell::size_range.max)));
    command->add_flag("--mirror", options.mirror, "Also recognise the left-right mirror image");
    // --id must pass `input_id` and then this length check. The length limit comes from the
    // library, so the step and constraint ids built from the id stay within tova::max_id_bytes.
    const std::size_t longest_id = inspect::max_proposed_id_bytes();
    command
        ->add_option("--id", options.id,
                     "Input id, at most " + std::to_string(longest_id) + " bytes; the name and the step ids derive from it")
        ->check(input_id)
        ->check(CLI::Validator(
            [longest_id](const std::string& id) {
                if (id.size() <= longest_id) return std::string();
                return "--id is " + std::to_string(id.size()) + " bytes; at most " + std::to_string(longest_id) +
                       " keep the step and constraint ids derived from it within the " +
                       std::to_string(tova::max_id_bytes) + "-byte limit";
            },
            "ID"));
    command->add_option("--into", arguments.into, "Append the input to this configuration");
    command->add_option("--not", arguments.counterexamples, "Recordings in which the proposal must not fire");
    command->add_option("-o,--output", arguments.output, "Configuration file to write (default: standard output)");
    return command;
}

int propose(const ProposeArguments& arguments, std::ostream& out, std::ostream& err) {
    inspect::ProposeOptions options = arguments.options;
    // Turns landmark names into indices in the order given and drops repeats, so
    // "right_wrist,right_wrist" gives one index. An unknown name makes landmark_index throw, which
    // ends the run as a usage error, not as a failure.
    for (const std::string& name : arguments.landmarks) {
        std::int32_t landmark = 0;
        try {
            landmark = landmark_index(name);
        } catch (const std::exception& error) {
            err << "--landmarks: " << printable(error.what()) << '\n';
            return exit_usage;
        }
        if (std::find(options.landmarks.begin(), options.landmarks.end(), landmark) == options.landmarks.end()) {
            options.landmarks.push_back(landmark);
        }
    }
    // Only a file output can overwrite an input. The clash is checked before any file is read, so
    // a refused run does no work.
    if (!arguments.output.empty()) {
        // Every input stays as it was, whatever the run's outcome.
        std::vector<std::pair<std::string, std::string>> inputs = {{arguments.recording, "the recording"}};
        if (!arguments.into.empty()) inputs.push_back({arguments.into, "the --into configuration"});
        for (const std::string& path : arguments.counterexamples) inputs.push_back({path, "a --not recording"});
        for (const auto& [path, role] : inputs) {
            if (same_file(path, arguments.output)) {
                err << printable(arguments.output) << " is " << role
                    << "; the proposal needs a file of its own (--into and -o may not name the same file)\n";
                return exit_usage;
            }
        }
    }

    // Without --into, the configuration starts as a default Configuration, and the proposal is
    // appended to it.
    Configuration configuration;
    if (!arguments.into.empty()) {
        const FileText file = read_configuration_file(arguments.into);
        if (!file.text) {
            err << printable(file.error) << '\n';
            return exit_failed;
        }
        try {
            configuration = parse_configuration(*file.text);
        } catch (const std::exception& error) {
            err << printable(arguments.into + ": " + error.what()) << '\n';
            return exit_failed;
        }
        // A clash of ids is found before any recording is read or any proposal is made.
        for (const Input& input : configuration.inputs) {
            if (input.id == options.id) {
                err << printable(arguments.into + " already has an input \"" + options.id + "\"; choose another --id")
                    << '\n';
                return exit_failed;
            }
        }
    }
    // The demonstration is read first, then each --not recording in order; the first unreadable
    // file stops the run. `counterexamples` keeps the order of `arguments.counterexamples`, so the
    // indices in ProposeError and in the report map back to the paths.
    const auto source = read_recording(arguments.recording, err);
    if (!source) return exit_failed;
    std::vector<inspect::Packets> counterexamples;
    for (const std::string& path : arguments.counterexamples) {
        auto packets = read_recording(path, err);
        if (!packets) return exit_failed;
        counterexamples.push_back(std::move(*packets));
    }

    inspect::Proposal proposal;
    std::string document;
    try {
        // The library gets the configuration that is being extended. Exporting after the append
        // can also throw; the second catch below reports that as an invalid configuration.
        proposal = inspect::propose(*source, counterexamples, options, configuration);
        configuration.inputs.push_back(proposal.input);
        document = export_configuration(configuration);
    } catch (const inspect::ProposeError& error) {
        // A counterexample index of 0 or more names the --not recording at that position; a
        // negative index blames the demonstration recording.
        const std::string& at = error.counterexample >= 0
                                    ? arguments.counterexamples[static_cast<std::size_t>(error.counterexample)]
                                    : arguments.recording;
        err << printable(at + ": " + error.what()) << '\n';
        return exit_failed;
    } catch (const std::exception& error) {
        // The library refused the proposed input, e.g. ids too long with --id.
        err << "the proposal is not a valid configuration: " << printable(error.what()) << '\n';
        return exit_failed;
    }
    // When the document goes to standard output, the report goes to `err` so the two don't mix.
    // With -o, `out` carries the report.
    std::ostream& report = arguments.output.empty() ? err : out;
    // On standard output the document comes whatever the verdict, for the
    // author to edit; a file is written only for a proposal that holds.
    if (arguments.output.empty()) out << document;

    const Input& input = proposal.input;
    report << "proposed " << printable(input.id) << ": " << input.steps.size()
           << (input.steps.size() == 1 ? " step" : " steps") << ", max_duration_ms " << input.max_duration_ms << '\n';
    for (const std::string& note : proposal.tightened) report << "tightened: " << note << '\n';
    report << printable(arguments.recording) << ": " << times(proposal.source) << '\n';
    // Counts the counterexamples with at least one firing; only the separation failure message
    // uses the count.
    std::size_t firing_counterexamples = 0;
    for (std::size_t c = 0; c < proposal.counterexamples.size(); ++c) {
        report << "counterexample " << c + 1 << ", " << printable(arguments.counterexamples[c]) << ": "
               << times(proposal.counterexamples[c]) << '\n';
        if (!proposal.counterexamples[c].empty()) ++firing_counterexamples;
    }
    const std::string span = std::to_string(options.from_ms) + " to " + std::to_string(options.to_ms) + " ms";
    // Prints the reason and, with -o, says that no file was written. Without -o the document has
    // already been printed above, so the author can still edit it.
    const auto failed = [&](const std::string& why) {
        report << "FAILED: " << why << '\n';
        if (!arguments.output.empty()) report << "nothing was written to " << printable(arguments.output) << '\n';
        return exit_failed;
    };
    // The verdicts are checked in order: fires in the span, not before the movement ends,
    // separated from the counterexamples. For example, a movement ending at 2400 ms with a first
    // firing at 2100 ms fails the second check.
    if (!proposal.fires_in_span) return failed("the proposal does not fire inside the span " + span);
    if (proposal.first_in_span_ms < proposal.movement_end_ms) {
        return failed("the proposal fires at " + std::to_string(proposal.first_in_span_ms) +
                      " ms, before the demonstrated movement reaches its last pose at " +
                      std::to_string(proposal.movement_end_ms) + " ms; try a span that ends after the movement");
    }
    if (!proposal.separated) {
        return failed("could not separate the demonstration from " + std::to_string(firing_counterexamples) +
                      (firing_counterexamples == 1 ? " counterexample" : " counterexamples"));
    }
    if (!arguments.output.empty()) {
        // write_file returns a message only on failure. The callback counts as a success only when
        // fwrite wrote every byte of the document.
        if (const auto failure = write_file(arguments.output, [&](std::FILE* target) {
                return std::fwrite(document.data(), 1, document.size(), target) == document.size();
            })) {
            err << printable(*failure) << '\n';
            return exit_failed;
        }
    }
    // The OK line is printed only after any requested file has been written.
    report << "OK: fires inside the span " << span;
    if (!counterexamples.empty()) report << " and in none of the counterexamples";
    report << '\n';
    return exit_ok;
}

}  // namespace tova::tool
