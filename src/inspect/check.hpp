// Where a configuration is wrong: the library's verdict on a document with
// the place of the fault in the document and, where it helps, the values the
// library would have accepted. `tova check` prints it; the WebAssembly module
// exports it to JavaScript as tova_inspect_check.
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
    // "1..27", "did you mean right_wrist?", "accepted: left, right"; often empty.
    std::string hint;
    // Where the value at `path` starts in the text (the object, for a
    // missing key), or where the parser stopped at a JSON syntax error:
    // 1-based, columns in bytes; 0 when not known.
    int line = 0;
    int column = 0;
};

// Judges `text` exactly as tova_create does (reading, validation and
// compilation), without making a tracker.
ConfigurationCheck check_configuration(std::string_view text);

// One line for a person: "path: message (hint)", or the message alone.
std::string describe(const ConfigurationCheck& check);

// The check as a JSON object: {"ok", "message", "path", "hint"}, plus "line"
// and "column" when known.
nlohmann::ordered_json to_json(const ConfigurationCheck& check);

}  // namespace tova::inspect

extern "C" {
// The check of a NUL-terminated configuration text as to_json gives it.
// The text stays valid until the calling thread's next call. A null text is
// refused with the library's message for a null JSON text.
const char* tova_inspect_check(const char* text);
}
