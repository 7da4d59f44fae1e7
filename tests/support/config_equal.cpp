// Field-by-field comparison of configurations and small record builders for
// the configuration tests.
#include "support/config_equal.hpp"

#include <cstring>
#include <sstream>
#include <vector>

namespace tova_test {
namespace {

using namespace tova;

// Records the path of the first field that differs; after that every comparison returns at once,
// so the reported difference is the first one in walk order.
struct Walker {
    std::string difference;

    // An empty difference means none has been found yet, which holds because every path passed in
    // is non-empty.
    bool done() const { return !difference.empty(); }

    template <class T>
    void field(const std::string& path, const T& a, const T& b) {
        if (done()) return;
        // Only operator== is used, so each compared type needs it; vectors such as keys compare
        // element by element.
        if (!(a == b)) difference = path;
    }

    template <class E>
    void enumeration(const std::string& path, E a, E b) {
        // Enumerations are compared through to_index, since field needs only ==.
        field(path, to_index(a), to_index(b));
    }

    void bits(const std::string& path, float a, float b) {
        if (done()) return;
        // Compares the bytes of the floats rather than using ==, so a NaN matches a NaN with
        // identical bits, while 0.0 and -0.0 count as different.
        if (std::memcmp(&a, &b, sizeof a) != 0) difference = path;
    }

    template <class T, class Each>
    void list(const std::string& path, const std::vector<T>& a, const std::vector<T>& b, Each each) {
        if (done()) return;
        // When the lengths differ, the path gets ".size", e.g. "inputs[0].steps.size", and no
        // elements are compared.
        if (a.size() != b.size()) {
            difference = path + ".size";
            return;
        }
        // Each element's path adds its index, e.g. "inputs[2]", and the loop stops once a
        // difference is set.
        for (std::size_t i = 0; i < a.size() && !done(); ++i) each(path + "[" + std::to_string(i) + "]", a[i], b[i]);
    }

    void binding(const std::string& path, const GestureBinding& a, const GestureBinding& b) {
        enumeration(path + ".gesture", a.gesture, b.gesture);
        enumeration(path + ".hand", a.hand, b.hand);
    }

    void finger(const std::string& path, const FingerConstraint& a, const FingerConstraint& b) {
        enumeration(path + ".hand", a.hand, b.hand);
        enumeration(path + ".finger", a.finger, b.finger);
        enumeration(path + ".pose", a.pose, b.pose);
        field(path + ".stable_ms", a.stable_ms, b.stable_ms);
        field(path + ".grace_ms", a.grace_ms, b.grace_ms);
    }

    void fingers(const std::string& path, const std::vector<FingerConstraint>& a,
                 const std::vector<FingerConstraint>& b) {
        list(path, a, b, [this](const std::string& p, const auto& x, const auto& y) { finger(p, x, y); });
    }

    void constraint(const std::string& path, const Constraint& a, const Constraint& b) {
        field(path + ".id", a.id, b.id);
        field(path + ".landmark", a.landmark, b.landmark);
        field(path + ".cell.x", a.cell.x, b.cell.x);
        field(path + ".cell.y", a.cell.y, b.cell.y);
        field(path + ".cell.width", a.cell.width, b.cell.width);
        field(path + ".cell.height", a.cell.height, b.cell.height);
        enumeration(path + ".type", a.type, b.type);
        enumeration(path + ".priority", a.priority, b.priority);
        field(path + ".tolerance_for", a.tolerance_for, b.tolerance_for);
        fingers(path + ".fingers", a.fingers, b.fingers);
        field(path + ".order", a.order, b.order);
        // Presence is compared first; if it differs, done() ends the walk, so the contents are
        // read only when both are present.
        field(path + ".interaction.present", a.interaction.has_value(), b.interaction.has_value());
        // Reaching here with a present means b is present too, because their presence was equal.
        if (done() || !a.interaction.has_value()) return;
        enumeration(path + ".interaction.hand", a.interaction->hand, b.interaction->hand);
        enumeration(path + ".interaction.gesture", a.interaction->gesture, b.interaction->gesture);
        field(path + ".interaction.hold_ms", a.interaction->hold_ms, b.interaction->hold_ms);
    }

    void constraints(const std::string& path, const std::vector<Constraint>& a, const std::vector<Constraint>& b) {
        list(path, a, b, [this](const std::string& p, const auto& x, const auto& y) { constraint(p, x, y); });
    }

    void input(const std::string& path, const Input& a, const Input& b) {
        field(path + ".id", a.id, b.id);
        field(path + ".max_duration_ms", a.max_duration_ms, b.max_duration_ms);
        field(path + ".cooldown_ms", a.cooldown_ms, b.cooldown_ms);
        list(path + ".keyboard", a.keyboard, b.keyboard, [this](const std::string& p, const auto& x, const auto& y) {
            enumeration(p + ".kind", x.kind, y.kind);
            field(p + ".keys", x.keys, y.keys);
            field(p + ".text", x.text, y.text);
        });
        enumeration(path + ".action_mode", a.action_mode, b.action_mode);
        field(path + ".repeat_interval_ms", a.repeat_interval_ms, b.repeat_interval_ms);
        field(path + ".name", a.name, b.name);
        field(path + ".action", a.action, b.action);
        field(path + ".mirror", a.mirror, b.mirror);
        enumeration(path + ".space", a.space, b.space);
        constraints(path + ".constraints", a.constraints, b.constraints);
        list(path + ".steps", a.steps, b.steps, [this](const std::string& p, const auto& x, const auto& y) {
            field(p + ".id", x.id, y.id);
            enumeration(p + ".mode", x.mode, y.mode);
            constraints(p + ".constraints", x.constraints, y.constraints);
            fingers(p + ".fingers", x.fingers, y.fingers);
            field(p + ".hold_ms", x.hold_ms, y.hold_ms);
        });
        fingers(path + ".fingers", a.fingers, b.fingers);
        // Recorded points go through bits, so the stored coordinates must match exactly.
        list(path + ".recordings", a.recordings, b.recordings,
             [this](const std::string& p, const auto& x, const auto& y) {
                 field(p + ".landmark", x.landmark, y.landmark);
                 list(p + ".points", x.points, y.points, [this](const std::string& q, const auto& u, const auto& v) {
                     bits(q + ".x", u.x, v.x);
                     bits(q + ".y", u.y, v.y);
                 });
             });
    }
};

}  // namespace

// Inputs are walked before tracking and controls, so a difference inside an input is reported even
// when the controls also differ.
std::string first_difference(const Configuration& a, const Configuration& b) {
    Walker walker;
    walker.list("inputs", a.inputs, b.inputs,
                [&walker](const std::string& p, const Input& x, const Input& y) { walker.input(p, x, y); });
    walker.field("tracking.hands", a.tracking.hands, b.tracking.hands);
    walker.binding("controls.restart", a.controls.restart, b.controls.restart);
    walker.binding("controls.recalibrate", a.controls.recalibrate, b.controls.recalibrate);
    walker.binding("controls.record_toggle", a.controls.record_toggle, b.controls.record_toggle);
    walker.field("controls.validation_ms", a.controls.validation_ms, b.controls.validation_ms);
    walker.field("controls.post_gesture_delay_ms", a.controls.post_gesture_delay_ms,
                 b.controls.post_gesture_delay_ms);
    return walker.difference;
}

// An empty expectation means success is expected; otherwise it is the expected error text. An
// empty result means the outcome matched, and anything else describes the mismatch.
std::string mismatch(const Outcome& outcome, const std::string& expected) {
    std::ostringstream out;
    if (expected.empty()) {
        if (outcome.kind == Raised::nothing) return "";
        out << "expected success, got \"" << outcome.message << "\"";
        return out.str();
    }
    // An expectation starting with "[json.exception." matches a json error that only begins with
    // it, so longer library messages still match; any other expectation must equal a
    // runtime_error's message exactly.
    const bool json_expected = expected.rfind("[json.exception.", 0) == 0;
    if (json_expected) {
        if (outcome.kind == Raised::json_error && outcome.message.rfind(expected, 0) == 0) return "";
    } else if (outcome.kind == Raised::runtime_error && outcome.message == expected) {
        return "";
    }
    out << "expected \"" << expected << "\", got ";
    switch (outcome.kind) {
        case Raised::nothing: out << "success"; break;
        case Raised::runtime_error: out << "runtime_error \""; break;
        case Raised::json_error: out << "json error \""; break;
        case Raised::other: out << "other exception \""; break;
    }
    // The message and its closing quote are added only for the kinds whose label opened a quote.
    if (outcome.kind != Raised::nothing) out << outcome.message << "\"";
    return out.str();
}

}  // namespace tova_test
