// Export of a Configuration as canonical JSON text: every field written,
// members in ascending key order, four-space indentation, one final line feed.
// The text is written directly, byte for byte what nlohmann's dump(4) gives
// for the same value, without building that value first.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "config/json_rules.hpp"
#include "config/landmarks.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"

namespace tova {
namespace {

// Appends JSON values to a text laid out as dump(4) lays it out: a non-empty
// container puts each element on its own line, one level deeper; an empty
// one is written "[]" or "{}".
class CanonicalWriter {
public:
    // Keeps a reference, so `out` must outlive the writer.
    explicit CanonicalWriter(std::string& out) : out(out) {}

    // Resetting `first` means the container's first element is written without a leading comma.
    void open(char bracket) {
        out.push_back(bracket);
        ++depth;
        first = true;
    }

    // If the container is still empty, no line is started, which gives "[]". Otherwise the bracket
    // goes on a new line at the parent's depth. For example, open('['), item(), integer(3),
    // close(']') at depth 0 writes "[\n    3\n]".
    void close(char bracket) {
        --depth;
        if (!first) new_line();
        out.push_back(bracket);
        // The container just closed is itself an element, so its next sibling gets a comma.
        first = false;
    }

    // Starts an array element.
    void item() { next(); }

    // Starts an object member; `name` is plain ASCII.
    void key(std::string_view name) {
        next();
        out.push_back('"');
        out.append(name);
        out.append("\": ");
    }

    void text(std::string_view value) {
        for (const char c : value) {
            // Any byte outside printable ASCII goes to the library, including UTF-8 bytes, which
            // are negative when char is signed and are then caught by c < 0x20.
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
                // Escapes and UTF-8 checks (and their exceptions) are the
                // library's own: rare enough to hand over whole.
                out.append(Json(std::string(value)).dump(4, ' ', /*ensure_ascii=*/false,
                                                          Json::error_handler_t::strict));
                return;
            }
        }
        out.push_back('"');
        out.append(value);
        out.push_back('"');
    }

    void integer(std::int64_t value) {
        // 24 characters hold any int64, including the 20-character minimum with its sign.
        std::array<char, 24> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
        out.append(digits.data(), end);
    }

    // A finite double in the form dump() gives it: the library's shortest
    // round-trip digits (a detail of the pinned 3.11 release).
    void real(double value) {
        std::array<char, 64> digits;
        char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), value);
        out.append(digits.data(), end);
    }

    void boolean(bool value) { out.append(value ? "true" : "false"); }

    template <class E>
    void name(E value) {
        text(spelling(value));
    }

private:
    void next() {
        // Every element except a container's first one is preceded by a comma.
        if (!first) out.push_back(',');
        first = false;
        new_line();
    }

    void new_line() {
        out.push_back('\n');
        // Four spaces per nesting level.
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
    }

    std::string& out;
    int depth = 0;
    bool first = true;
};

// Landmarks are written by name, not by index.
void write_landmark(CanonicalWriter& w, std::int32_t landmark) { w.text(landmark_name(landmark).name); }

void write_binding(CanonicalWriter& w, const GestureBinding& binding) {
    w.open('{');
    w.key("gesture");
    w.name(binding.gesture);
    w.key("hand");
    w.name(binding.hand);
    w.close('}');
}

void write_fingers(CanonicalWriter& w, const std::vector<FingerConstraint>& fingers) {
    w.open('[');
    for (const FingerConstraint& finger : fingers) {
        w.item();
        w.open('{');
        w.key("finger");
        w.name(finger.finger);
        w.key("grace_ms");
        w.integer(finger.grace_ms);
        w.key("hand");
        w.name(finger.hand);
        w.key("pose");
        w.name(finger.pose);
        w.key("stable_ms");
        w.integer(finger.stable_ms);
        w.close('}');
    }
    w.close(']');
}

// Keys are written in ascending order, matching dump's sorted objects. The "interaction" key is
// left out entirely when the constraint has none.
void write_constraints(CanonicalWriter& w, const std::vector<Constraint>& constraints) {
    w.open('[');
    for (const Constraint& constraint : constraints) {
        const Cell& cell = constraint.cell;
        w.item();
        w.open('{');
        w.key("cell");
        w.open('[');
        // The cell is written as a four-number array in the order x, y, width, height.
        for (const std::int32_t number : {cell.x, cell.y, cell.width, cell.height}) {
            w.item();
            w.integer(number);
        }
        w.close(']');
        w.key("fingers");
        write_fingers(w, constraint.fingers);
        w.key("id");
        w.text(constraint.id);
        if (constraint.interaction.has_value()) {
            // An interaction is written like a gesture binding plus its hold.
            const Interaction& interaction = *constraint.interaction;
            w.key("interaction");
            w.open('{');
            w.key("gesture");
            w.name(interaction.gesture);
            w.key("hand");
            w.name(interaction.hand);
            w.key("hold_ms");
            w.integer(interaction.hold_ms);
            w.close('}');
        }
        w.key("landmark");
        write_landmark(w, constraint.landmark);
        w.key("order");
        w.integer(constraint.order);
        w.key("priority");
        w.name(constraint.priority);
        w.key("tolerance_for");
        w.text(constraint.tolerance_for);
        w.key("type");
        w.name(constraint.type);
        w.close('}');
    }
    w.close(']');
}

void write_keyboard(CanonicalWriter& w, const std::vector<KeyboardAction>& actions) {
    w.open('[');
    for (const KeyboardAction& action : actions) {
        w.item();
        w.open('{');
        // A text action writes only "text", and any other kind writes only "keys", so a text
        // action's keys and a keys action's text are not exported.
        if (action.kind == KeyboardActionKind::text) {
            w.key("text");
            w.text(action.text);
        } else {
            w.key("keys");
            w.open('[');
            for (const std::int32_t key : action.keys) {
                w.item();
                w.integer(key);
            }
            w.close(']');
        }
        w.close('}');
    }
    w.close(']');
}

void write_recordings(CanonicalWriter& w, const std::vector<Recording>& recordings) {
    w.open('[');
    for (const Recording& recording : recordings) {
        w.item();
        w.open('{');
        w.key("landmark");
        write_landmark(w, recording.landmark);
        w.key("points");
        w.open('[');
        for (const TracePoint& point : recording.points) {
            // Widened to double, so the text reads back to the same float.
            w.item();
            w.open('[');
            w.item();
            w.real(static_cast<double>(point.x));
            w.item();
            w.real(static_cast<double>(point.y));
            w.close(']');
        }
        w.close(']');
        w.close('}');
    }
    w.close(']');
}

void write_steps(CanonicalWriter& w, const std::vector<Step>& steps) {
    w.open('[');
    for (const Step& step : steps) {
        w.item();
        w.open('{');
        w.key("constraints");
        write_constraints(w, step.constraints);
        w.key("fingers");
        write_fingers(w, step.fingers);
        w.key("hold_ms");
        w.integer(step.hold_ms);
        w.key("id");
        w.text(step.id);
        w.key("mode");
        w.name(step.mode);
        w.close('}');
    }
    w.close(']');
}

void write_input(CanonicalWriter& w, const Input& input) {
    w.open('{');
    w.key("action");
    // An empty action or name is exported as the id, so the exported text always carries non-empty
    // values for both.
    w.text(input.action.empty() ? input.id : input.action);
    w.key("action_mode");
    w.name(input.action_mode);
    w.key("constraints");
    write_constraints(w, input.constraints);
    w.key("cooldown_ms");
    w.integer(input.cooldown_ms);
    w.key("fingers");
    write_fingers(w, input.fingers);
    w.key("id");
    w.text(input.id);
    w.key("keyboard");
    write_keyboard(w, input.keyboard);
    w.key("max_duration_ms");
    w.integer(input.max_duration_ms);
    w.key("mirror");
    w.boolean(input.mirror);
    w.key("name");
    w.text(input.name.empty() ? input.id : input.name);
    w.key("recordings");
    write_recordings(w, input.recordings);
    w.key("repeat_interval_ms");
    w.integer(input.repeat_interval_ms);
    w.key("space");
    w.name(input.space);
    w.key("steps");
    write_steps(w, input.steps);
    w.close('}');
}

// Top-level keys in sorted order: controls, inputs, schema_version, tracking.
void write_configuration(CanonicalWriter& w, const Configuration& configuration) {
    const Controls& controls = configuration.controls;
    w.open('{');
    w.key("controls");
    w.open('{');
    w.key("post_gesture_delay_ms");
    w.integer(controls.post_gesture_delay_ms);
    w.key("recalibrate");
    write_binding(w, controls.recalibrate);
    w.key("record_toggle");
    write_binding(w, controls.record_toggle);
    w.key("restart");
    write_binding(w, controls.restart);
    w.key("validation_ms");
    w.integer(controls.validation_ms);
    w.close('}');
    w.key("inputs");
    w.open('[');
    for (const Input& input : configuration.inputs) {
        w.item();
        write_input(w, input);
    }
    w.close(']');
    w.key("schema_version");
    // The current schema_version constant is always written; the record carries no version of its
    // own.
    w.integer(schema_version);
    w.key("tracking");
    w.open('{');
    w.key("hands");
    w.boolean(configuration.tracking.hands);
    w.close('}');
    w.close('}');
}

}  // namespace

std::string export_configuration(const Configuration& configuration) {
    // Validation runs first, so the writer can call spelling() on each enumeration, which indexes
    // its table without a check.
    validate_configuration(configuration);
    std::string text;
    // Reserving capacity only avoids early regrowth; the text may still grow past it.
    text.reserve(64 * 1024);
    CanonicalWriter writer(text);
    write_configuration(writer, configuration);
    text.push_back('\n');
    // The limit is checked after the final line feed, so that byte counts toward the 1048576.
    if (text.size() > max_configuration_bytes) raise_fault(messages::saved_too_large);
    return text;
}

}  // namespace tova
