// Where a configuration is wrong: the library's verdict on a document with
// the place of the fault in the document and, where it helps, the values the
// library would have accepted. `tova check` prints it; tova_inspect_check
// and tova_inspect_check_text give it to C hosts.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tova::inspect {

struct ConfigurationCheck {
    bool ok = false;
    // The library's message, byte for byte the text tova_create reports.
    std::string message;
    // Keys and indices from the root, as "inputs[0].steps[1].cell[2]"; empty
    // when the fault concerns the whole document or its place is not known.
    std::string path;
    // What would do and what is wrong, in plain words beside the library's
    // terse message: "1..27; 30 is above 27", "did you mean right_wrist?",
    // "accepted: left, right", "missing required key \"priority\"",
    // "\"id\" must be a string, found a number"; empty when nothing helps.
    std::string hint;
    // Where the value at `path` starts in the text (the object, for a
    // missing key; the key, for an unknown one), or where a JSON syntax
    // error lies (after the value that a missing comma should follow):
    // 1-based; 0 when not known. `column` counts bytes, `column_characters`
    // Unicode characters (code points), for editors that count those.
    int line = 0;
    int column = 0;
    int column_characters = 0;
};

// Judges `text` exactly as tova_create does (reading, validation and
// compilation), without making a tracker.
ConfigurationCheck check_configuration(std::string_view text);

// One line for a person: "path: message (hint)", or the message alone.
std::string describe(const ConfigurationCheck& check);

// The check as a JSON object: {"ok", "message", "path", "hint"}, plus "line",
// "column" and "column_characters" when known.
nlohmann::ordered_json to_json(const ConfigurationCheck& check);

}  // namespace tova::inspect
