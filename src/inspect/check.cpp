// Finding where a configuration is wrong: the reader and validation raise
// PlacedError with the place and the accepted values; this turns them into
// a place, a hint and a verdict that match the C interface's.
#include "inspect/check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"
#include "runtime/runtime.hpp"

namespace tova::inspect {
namespace {

// Longer lists of accepted spellings (the landmark names) are left to the
// reference; only a close one is suggested.
constexpr std::size_t max_listed_options = 16;

// Edits (insertion, deletion, substitution, swap of neighbours) that turn
// `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string spelling_hint(const std::vector<std::string_view>& options, const std::string& given) {
    // A spelling counts as meant when at most a third of it (at least one
    // character, at most two) differs; case does not count.
    const std::size_t allowed = std::clamp<std::size_t>(given.size() / 3, 1, 2);
    const std::string wanted = lower(given);
    std::string_view closest;
    std::size_t best = allowed + 1;
    for (std::string_view option : options) {
        // Lengths further apart than that cannot be close: a key of a
        // megabyte is never compared letter by letter.
        const std::size_t longer = std::max(wanted.size(), option.size());
        if (longer - std::min(wanted.size(), option.size()) > allowed) continue;
        const std::size_t distance = edit_distance(wanted, lower(option));
        if (distance < best && option != given) {
            best = distance;
            closest = option;
        }
    }
    if (best <= allowed) return "did you mean " + std::string(closest) + "?";
    if (options.empty() || options.size() > max_listed_options) return {};
    std::string list = "accepted:";
    for (std::size_t i = 0; i < options.size(); ++i) list += (i == 0 ? " " : ", ") + std::string(options[i]);
    return list;
}

std::string range_hint(Range range) {
    if (range.min == range.max) return "only " + std::to_string(range.min);
    return std::to_string(range.min) + ".." + std::to_string(range.max);
}

ConfigurationCheck placed(const char* message, const Place& error) {
    ConfigurationCheck check;
    check.message = message;
    check.path = error.path.rfind('.', 0) == 0 ? error.path.substr(1) : error.path;
    if (error.range) check.hint = range_hint(*error.range);
    if (!error.options.empty()) check.hint = spelling_hint(error.options, error.given);
    return check;
}

// A fault without a place; a syntax error gives its line and column, which
// are read back from the message (the parser's error object reaches us
// sliced to nlohmann's base exception).
ConfigurationCheck unplaced(const char* message) {
    ConfigurationCheck check;
    check.message = message;
    const char* at = std::strstr(message, "] parse error at line ");
    if (at == nullptr || std::sscanf(at, "] parse error at line %d, column %d", &check.line, &check.column) != 2) {
        check.line = check.column = 0;
    }
    return check;
}

}  // namespace

ConfigurationCheck check_configuration(std::string_view text) {
    // The same calls, in the same order, as tova_create; the catch clauses
    // mirror its guard so that the message is the same.
    try {
        compile_runtime(parse_configuration(text));
        return {true, {}, {}, {}, 0, 0};
    } catch (const std::exception& error) {
        const auto* place = dynamic_cast<const Place*>(&error);
        return place != nullptr ? placed(error.what(), *place) : unplaced(error.what());
    } catch (...) {
        return unplaced(messages::unknown_failure);
    }
}

std::string describe(const ConfigurationCheck& check) {
    if (check.ok) return "OK";
    std::string line = check.path.empty() ? check.message : check.path + ": " + check.message;
    if (!check.hint.empty()) line += " (" + check.hint + ")";
    return line;
}

nlohmann::ordered_json to_json(const ConfigurationCheck& check) {
    nlohmann::ordered_json object;
    object["ok"] = check.ok;
    object["message"] = check.message;
    object["path"] = check.path;
    object["hint"] = check.hint;
    if (check.line > 0) {
        object["line"] = check.line;
        object["column"] = check.column;
    }
    return object;
}

}  // namespace tova::inspect

const char* tova_inspect_check(const char* text) {
    static thread_local std::string result;
    try {
        tova::inspect::ConfigurationCheck check;
        if (text == nullptr) {
            check.message = tova::messages::json_null;
        } else {
            check = tova::inspect::check_configuration(text);
        }
        result = tova::inspect::to_json(check).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (...) {
        // Out of memory while writing the answer: an empty object says so.
        result = "{}";
    }
    return result.c_str();
}
