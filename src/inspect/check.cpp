// Finding where a configuration is wrong: the reader and validation record
// the place of the fault they raise (config/place.hpp: the path and the
// accepted values); this turns it into a path, a hint, a line and a column
// beside the verdict and message the C interface gives.
#include "inspect/check.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"
#include "inspect/propose.hpp"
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

// Byte offset of a 1-based line and byte column; npos when past the text.
// Column 0 is how the parser names the last byte of a line when a number
// ended at its line break (it read the break, then stepped back over it).
std::size_t offset_of(std::string_view text, int line, int column) {
    std::size_t at = 0;
    for (int l = 1; l < line; ++l) {
        at = text.find('\n', at);
        if (at == std::string_view::npos) return at;
        ++at;
    }
    if (column < 1) {
        const std::size_t end = text.find('\n', at);
        return end == std::string_view::npos || end == at ? std::string_view::npos : end - 1;
    }
    at += static_cast<std::size_t>(column - 1);
    return at < text.size() ? at : std::string_view::npos;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The start of the token whose last byte is at `end`: a string, a number or
// a literal, or one character.
std::size_t token_start(std::string_view text, std::size_t end) {
    if (text[end] == '"') {
        for (std::size_t at = end; at-- > 0;) {
            std::size_t slashes = 0;
            while (slashes < at && text[at - 1 - slashes] == '\\') ++slashes;
            if (text[at] == '"' && slashes % 2 == 0) return at;
        }
        return end;
    }
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-'; };
    std::size_t at = end;
    while (word(text[at]) && at > 0 && word(text[at - 1])) --at;
    return at;
}

// The end (one past) of the last token before `at`, skipping blanks.
std::size_t previous_end(std::string_view text, std::size_t at) {
    while (at > 0 && blank(text[at - 1])) --at;
    return at;
}

// "at the end of line 2" or "at line 1, column 34" for a byte offset.
std::string where(std::string_view text, std::size_t offset) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    std::size_t next = offset;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) ++next;
    if (next >= text.size() || text[next] == '\n') return "at the end of line " + std::to_string(line);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return "at line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

void place_at(std::string_view text, std::size_t offset, ConfigurationCheck& check);

// A fault without a place; a syntax error gives where the parser stopped,
// read back from the message (the parser's error object reaches us sliced
// to nlohmann's base exception). A missing comma is found after the value
// it should follow (the end of line 2, not the key on line 3 that the
// parser stopped at), and a comma before a closing bracket is named.
ConfigurationCheck unplaced(const char* message, std::string_view text) {
    ConfigurationCheck check;
    check.message = message;
    const char* at = std::strstr(message, "] parse error at line ");
    if (at == nullptr || std::sscanf(at, "] parse error at line %d, column %d", &check.line, &check.column) != 2) {
        check.line = check.column = 0;
        return check;
    }
    const std::size_t stop = offset_of(text, check.line, check.column);
    if (stop == std::string_view::npos) {
        if (check.column < 1) check.line = check.column = 0;
        return check;
    }
    place_at(text, stop, check);
    const std::string_view parser(message);
    const bool object = parser.find("while parsing object - unexpected") != std::string_view::npos &&
                        parser.find("expected '}'") != std::string_view::npos;
    const bool array = parser.find("while parsing array - unexpected") != std::string_view::npos &&
                       parser.find("expected ']'") != std::string_view::npos;
    const std::size_t before = previous_end(text, token_start(text, stop));
    if ((object || array) && before > 0) {
        check.hint = std::string("missing \",\" or \"") + (object ? "}" : "]") + "\" " + where(text, before);
        place_at(text, before, check);
    } else if ((text[stop] == '}' || text[stop] == ']') && before > 0 && text[before - 1] == ',') {
        check.hint = std::string("a \",\" before \"") + text[stop] + "\" " + where(text, before - 1) +
                     ": JSON takes no comma after the last member";
        place_at(text, before - 1, check);
    }
    return check;
}

// Walks a text the parser accepted to the value a path names, to tell its
// line and column. Duplicate keys resolve to the last, as in the reader.
class Locator {
public:
    explicit Locator(std::string_view text) : text_(text) {}

    // Byte offset of the value at `path` (".inputs[3].cell"), if found; with
    // `key`, of that key of the object at `path` instead.
    std::optional<std::size_t> find(std::string_view path, std::string_view key = {}) {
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
        if (!key.empty()) {
            if (text_[at_] != '{' || !member(key, true)) return std::nullopt;
        }
        return at_;
    }

    // The text of the value starting at `offset`.
    std::string_view value_at(std::size_t offset) {
        at_ = offset;
        skip_value();
        return text_.substr(offset, std::min(at_, text_.size()) - offset);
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

    // From an object's '{' to the value (or with `at_key`, the key) of its
    // last member named `key`.
    bool member(std::string_view key, bool at_key = false) {
        std::optional<std::size_t> found;
        ++at_;
        for (space(); more() && text_[at_] == '"'; space()) {
            const std::size_t start = at_;
            skip_string();
            const bool match = nlohmann::json::parse(text_.substr(start, at_ - start)).get<std::string>() == key;
            space();
            ++at_;  // the colon
            space();
            if (match) found = at_key ? start : at_;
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

// Line and column (1-based; columns in bytes as the parser counts them, and
// in characters) of a byte offset.
void place_at(std::string_view text, std::size_t offset, ConfigurationCheck& check) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    check.line = static_cast<int>(std::count(before.begin(), before.end(), '\n') + 1);
    check.column = static_cast<int>(offset - line_start + 1);
    // UTF-8 continuation bytes do not start a character.
    check.column_characters =
        1 + static_cast<int>(std::count_if(text.begin() + static_cast<std::ptrdiff_t>(line_start),
                                           text.begin() + static_cast<std::ptrdiff_t>(offset),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The value at `path` (with `key`, that key of the object there): its byte
// offset and text; nothing when the walk fails.
std::optional<std::pair<std::size_t, std::string_view>> find_value(std::string_view text, const std::string& path,
                                                                   std::string_view key = {}) {
    try {
        Locator locator(text);
        const std::optional<std::size_t> offset = locator.find(path, key);
        if (!offset) return std::nullopt;
        return std::make_pair(*offset, locator.value_at(*offset));
    } catch (const std::exception&) {
        // Out of memory, or a text the walk misread: the place stays a path.
        return std::nullopt;
    }
}

// "a string", "an object", ... for nlohmann's type names.
std::string with_article(std::string_view type) {
    const bool vowel = !type.empty() && std::strchr("aeiou", type.front()) != nullptr;
    return (type == "null" ? "" : vowel ? "an " : "a ") + std::string(type);
}

// The last key of a path, quoted, or "element N of \"key\"" for an index.
std::string named(const std::string& path) {
    if (path.empty()) return "the document";
    if (path.back() == ']') {
        const std::size_t open = path.rfind('[');
        return "element " + path.substr(open + 1, path.size() - open - 2) + " of " + named(path.substr(0, open));
    }
    const std::size_t dot = path.rfind('.');
    return "\"" + path.substr(dot == std::string::npos ? 0 : dot + 1) + "\"";
}

// The number the library refused, against the range it accepts.
std::string number_note(std::string_view value, Range range) {
    if (value.empty()) return {};
    if (!std::isdigit(static_cast<unsigned char>(value.front())) && value.front() != '-') {
        const char* type = value.front() == '"' ? "string" : value.front() == '[' ? "array" : value.front() == '{' ? "object"
                           : value.front() == 'n' ? "null" : "boolean";
        return "found " + with_article(type) + ", not a whole number";
    }
    if (value.find_first_of(".eE") != std::string_view::npos) {
        const double number = std::strtod(std::string(value).c_str(), nullptr);
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return std::string(value) + (value.find('.') != std::string_view::npos ? " has a decimal point" : " has an exponent") +
                   ": write " + std::to_string(static_cast<long long>(number)) + " for a whole number";
        }
        return std::string(value) + " is not a whole number";
    }
    const std::string digits(value);
    if (value.front() == '-' && range.min >= 0) return digits + " is below " + std::to_string(range.min);
    errno = 0;
    const long long number = std::strtoll(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || number > range.max) return digits + " is above " + std::to_string(range.max);
    if (number < range.min) return digits + " is below " + std::to_string(range.min);
    return {};
}

// Which edge of the grid a cell ([x, y] or [x, y, width, height]) crosses,
// with its numbers.
std::string cell_note(std::string_view value) {
    const nlohmann::json cell = nlohmann::json::parse(value, nullptr, false);
    if (!cell.is_array() || (cell.size() != 2 && cell.size() != 4)) return {};
    for (const auto& number : cell) {
        if (!number.is_number_integer()) return {};
    }
    const std::int64_t x = cell[0].get<std::int64_t>();
    const std::int64_t y = cell[1].get<std::int64_t>();
    const std::int64_t width = cell.size() == 4 ? cell[2].get<std::int64_t>() : 1;
    const std::int64_t height = cell.size() == 4 ? cell[3].get<std::int64_t>() : 1;
    const auto span = [](const char* origin, std::int64_t at, const char* size, std::int64_t extent) -> std::string {
        const std::string named_origin = std::string(origin) + " " + std::to_string(at);
        if (at < grid_first) return named_origin + " < " + std::to_string(grid_first);
        if (!Cell::size_range.contains(extent)) return std::string(size) + " " + std::to_string(extent) + " is not " + range_hint(Cell::size_range);
        if (at + extent > grid_end) {
            return named_origin + " + " + size + " " + std::to_string(extent) + " = " + std::to_string(at + extent) +
                   " > " + std::to_string(grid_end);
        }
        return {};
    };
    std::string note = span("x", x, "width", width);
    if (note.empty()) note = span("y", y, "height", height);
    if (note.empty()) return {};
    return note + "; the grid runs from " + std::to_string(grid_first) + " to " + std::to_string(grid_end);
}

// A text as a JSON string, quotes and escapes included.
std::string value_text(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Plain words for an id the library refused: too long, empty or taken.
std::string id_note(std::string_view value, const char* message) {
    const nlohmann::json id = nlohmann::json::parse(value, nullptr, false);
    if (!id.is_string()) return {};
    const std::string& text = id.get_ref<const std::string&>();
    if (text.size() > max_id_bytes) {
        return "this id is " + std::to_string(text.size()) + " bytes; ids are at most " + std::to_string(max_id_bytes) +
               " bytes";
    }
    if (text.empty()) return "an id is never empty";
    if (std::strcmp(message, messages::input_id) == 0) return value_text(text) + " is already the id of another input";
    if (std::strcmp(message, messages::constraint_id) == 0) {
        return value_text(text) + " is already the id of a constraint in this input; ids are unique across all its steps";
    }
    return value_text(text) + " is already the id of another step of this input";
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text between the first two single quotes of a message, as nlohmann
// quotes a key.
std::string quoted(std::string_view message) {
    const std::size_t open = message.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : message.find('\'', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(message.substr(open + 1, close - open - 1));
}

// Places a fault the reader or validation raised in the text, and adds plain
// words to its hint where the library's message is terse or names the JSON
// library's internals. The message itself never changes.
void explain(std::string_view text, const std::exception& error, const Place& place, ConfigurationCheck& check) {
    const std::string_view message = error.what();
    const auto* parser = dynamic_cast<const nlohmann::json::exception*>(&error);
    if (starts_with(message, messages::unknown_field_prefix) && !place.given.empty()) {
        // An unknown key is marked at the key, not at its object.
        if (const auto key = find_value(text, place.path, place.given)) place_at(text, key->first, check);
        return;
    }
    if (place.path.empty() && parser == nullptr) return;  // a rule of the whole document
    const auto found = find_value(text, place.path);
    if (!found) return;
    place_at(text, found->first, check);
    const auto add = [&](const std::string& note) {
        if (!note.empty()) check.hint = check.hint.empty() ? note : check.hint + "; " + note;
    };
    const std::string_view value = found->second;
    const bool id = place.path.size() >= 3 && place.path.compare(place.path.size() - 3, 3, ".id") == 0;
    if (parser != nullptr && parser->id == 403 && !quoted(message).empty()) {
        add("missing required key \"" + quoted(message) + "\"");
    } else if (parser != nullptr && parser->id == 302) {
        // "type must be string, but is number"
        const std::size_t must = message.find("type must be ");
        const std::size_t but = message.find(", but is ");
        if (must != std::string_view::npos && but != std::string_view::npos) {
            const std::string_view wanted = message.substr(must + 13, but - must - 13);
            const std::string_view found_type = message.substr(but + 9);
            add(named(check.path) + " must be " + with_article(wanted) + ", found " + with_article(found_type));
        }
    } else if (message == messages::cell_outside) {
        const std::string note = cell_note(value);
        if (!note.empty()) check.hint = note;
    } else if (id && (message == messages::input_id || message == messages::constraint_id ||
                      message == messages::invalid_step)) {
        add(id_note(value, error.what()));
    } else if (place.range && place.range->min != place.range->max) {
        add(number_note(value, *place.range));
    }
}

}  // namespace

ConfigurationCheck check_configuration(std::string_view text) {
    // The same calls, in the same order, as tova_create; the catch clauses
    // mirror its guard so that the message is the same.
    try {
        compile_runtime(parse_configuration(text));
        return {true, {}, {}, {}, 0, 0, 0};
    } catch (const std::exception& error) {
        const Place& place = fault_place();
        ConfigurationCheck check = placed(error.what(), place);
        if (place.path.empty() && !place.range && place.options.empty()) {
            check = unplaced(error.what(), text);
            if (check.line > 0) return check;  // a JSON syntax error
        }
        try {
            explain(text, error, place, check);
        } catch (const std::exception&) {
            // Out of memory while explaining: the library's message and the path stay.
        }
        return check;
    } catch (...) {
        return unplaced(messages::unknown_failure, {});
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
        object["column_characters"] = check.column_characters;
    }
    return object;
}

}  // namespace tova::inspect
