// Finding where a configuration is wrong: the reader and validation record
// the place of the fault they raise (config/place.hpp: the path and the
// accepted values); this turns it into a path, a hint, a line and a column
// beside the verdict and message the C interface gives.
#include "inspect/check.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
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

// Walks a text the parser accepted to the value a path names, to tell its
// line and column. Duplicate keys resolve to the last, as in the reader.
class Locator {
public:
    explicit Locator(std::string_view text) : text_(text) {}

    // Byte offset of the value at `path` (".inputs[3].cell"), if found.
    std::optional<std::size_t> find(std::string_view path) {
        space();
        while (!path.empty() && at_ < text_.size()) {
            bool found = false;
            if (path.front() == '[') {
                const std::size_t close = path.find(']');
                if (close == std::string_view::npos || text_[at_] != '[') return std::nullopt;
                found = element(std::stoul(std::string(path.substr(1, close - 1))));
                path.remove_prefix(close + 1);
            } else {
                path.remove_prefix(1);  // the dot
                const std::size_t end = std::min(path.find('.'), path.find('['));
                if (text_[at_] != '{') return std::nullopt;
                found = member(path.substr(0, end));
                path.remove_prefix(std::min(end, path.size()));
            }
            if (!found) return std::nullopt;
        }
        if (at_ >= text_.size()) return std::nullopt;
        return at_;
    }

private:
    bool more() const { return at_ < text_.size(); }

    void space() {
        while (more() && std::strchr(" \t\n\r", text_[at_]) != nullptr && text_[at_] != '\0') ++at_;
    }

    void skip_string() {
        for (++at_; more() && text_[at_] != '"'; ++at_) {
            if (text_[at_] == '\\') ++at_;
        }
        ++at_;
    }

    void skip_value() {
        space();
        if (!more()) return;
        if (text_[at_] == '"') return skip_string();
        if (text_[at_] != '{' && text_[at_] != '[') {
            while (more() && std::strchr(",}] \t\r\n", text_[at_]) == nullptr) ++at_;
            return;
        }
        int depth = 0;
        do {
            const char c = text_[at_];
            if (c == '"') {
                skip_string();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++at_;
        } while (depth > 0 && more());
    }

    // From an object's '{' to the value of its last member named `key`.
    bool member(std::string_view key) {
        std::optional<std::size_t> found;
        ++at_;
        for (space(); more() && text_[at_] == '"'; space()) {
            const std::size_t start = at_;
            skip_string();
            const bool match = nlohmann::json::parse(text_.substr(start, at_ - start)).get<std::string>() == key;
            space();
            ++at_;  // the colon
            space();
            if (match) found = at_;
            skip_value();
            space();
            if (!more() || text_[at_] != ',') break;
            ++at_;
        }
        if (!found) return false;
        at_ = *found;
        return true;
    }

    // From an array's '[' to its element `index`.
    bool element(std::size_t index) {
        ++at_;
        for (std::size_t position = 0;; ++position) {
            space();
            if (!more() || text_[at_] == ']') return false;
            if (position == index) return true;
            skip_value();
            space();
            if (!more() || text_[at_] != ',') return false;
            ++at_;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Line and column (1-based, in bytes, as the parser counts them) of the
// value at `path`; left 0 when the walk fails.
void locate(std::string_view text, const std::string& path, ConfigurationCheck& check) {
    std::optional<std::size_t> offset;
    try {
        offset = Locator(text).find(path);
    } catch (const std::exception&) {
        // Out of memory, or a text the walk misread: the place stays a path.
    }
    if (!offset) return;
    const std::string_view before = text.substr(0, *offset);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    check.line = static_cast<int>(std::count(before.begin(), before.end(), '\n') + 1);
    check.column = static_cast<int>(*offset - line_start + 1);
}

}  // namespace

ConfigurationCheck check_configuration(std::string_view text) {
    // The same calls, in the same order, as tova_create; the catch clauses
    // mirror its guard so that the message is the same.
    try {
        compile_runtime(parse_configuration(text));
        return {true, {}, {}, {}, 0, 0};
    } catch (const std::exception& error) {
        const Place& place = fault_place();
        if (place.path.empty() && !place.range && place.options.empty()) return unplaced(error.what());
        ConfigurationCheck check = placed(error.what(), place);
        locate(text, place.path, check);
        return check;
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
