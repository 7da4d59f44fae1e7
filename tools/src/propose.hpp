// `tova propose`: an input proposed from a demonstration in a recording,
// written as a configuration document and proved by replaying.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "inspect/propose.hpp"

namespace CLI {
class App;
class Validator;
}

namespace tova::tool {

struct ProposeArguments {
    std::string recording;
    inspect::ProposeOptions options;
    std::vector<std::string> landmarks;        // names; empty: the ones that move most
    std::string into;                          // configuration to append to; empty: a new document
    std::vector<std::string> counterexamples;  // recordings that must not fire it
    std::string output;                        // empty: standard output
};

// Registers the subcommand and its options, which fill `arguments`;
// `input_id` checks --id as every input id is checked.
CLI::App* add_propose(CLI::App& app, ProposeArguments& arguments, const CLI::Validator& input_id);

// Writes the document (to `out`, or to `output` only when the proposal
// holds) and the proof (to `out` when the document goes to a file, else to
// `err`). 0 when the proposal fires inside the span, not before the movement
// reaches its last pose, and in no counterexample. An output that is one of
// the inputs is refused before any work.
int propose(const ProposeArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace tova::tool
