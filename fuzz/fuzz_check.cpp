// Configuration text through the check an editor runs on every keystroke:
// its verdict and message must be tova_create's, byte for byte; the place it
// names must lie inside the text; its JSON, as the C function gives it, must
// read back with the same verdict and place.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "inspect/check.hpp"
#include "tova.h"
#include "tova_inspect.h"

using tova::fuzz::finding;

namespace {

// True when 1-based `line` and byte `column` name a position of `text` or
// the end of one of its lines.
bool inside(std::string_view text, int line, int column) {
    std::size_t start = 0;
    for (int current = 1; current < line; ++current) {
        start = text.find('\n', start);
        if (start == std::string_view::npos) return false;
        ++start;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    return static_cast<std::size_t>(column) <= end - start + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The C interface takes NUL-terminated text, so a NUL byte ends it.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text(bytes.c_str());
    const tova::inspect::ConfigurationCheck check = tova::inspect::check_configuration(text);

    tova_tracker* tracker = tova_create(bytes.c_str());
    if ((tracker != nullptr) != check.ok) finding("check and tova_create disagree on the verdict");
    if (tracker == nullptr && check.message != tova_last_error()) {
        finding("check's message is not tova_create's:", check.message.c_str());
    }
    tova_destroy(tracker);
    if (!check.ok && check.message.empty()) finding("a refusal without a message");
    if (check.ok && (!check.path.empty() || check.line != 0)) finding("an accepted text with a place");
    if (check.line < 0 || check.column < 0 || (check.line == 0) != (check.column == 0)) {
        finding("line and column neither both known nor both 0");
    }
    if (check.line > 0 && !inside(text, check.line, check.column)) finding("the place lies outside the text");
    if (tova::inspect::describe(check).empty()) finding("the check describes itself with nothing");

    const char* json = tova_inspect_check(bytes.c_str());
    if (json == nullptr) finding("tova_inspect_check gave no text");
    const nlohmann::json answer = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (answer.is_discarded()) finding("tova_inspect_check's text is not JSON:", json);
    if (answer.value("ok", !check.ok) != check.ok || (!check.ok && answer.value("path", "") != check.path)) {
        finding("tova_inspect_check's verdict or place differs from the check's:", json);
    }
    return 0;
}
