/*
 * Reads a scene's JSON text into a Scene in two passes. Screen first walks the raw text through
 * the library's event interface, refusing repeated keys, deep nesting and oversized numbers with
 * the path to the value; only text it accepts is parsed into a document. read_scene then checks
 * the top-level keys and hands each section to a reader that validates every value and appends
 * keys or windows to the Scene. Every refusal goes through fail, which throws SceneError prefixed
 * with a path built by child and item, such as keyframes[2].t.
 */
#include "synth/scene.hpp"

#include <cmath>
#include <initializer_list>
#include <sstream>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "config/landmarks.hpp"

namespace tova::synth {
namespace {

using Json = nlohmann::json;

// Upper bound, inclusive, for every scene time and for duration_ms.
constexpr std::int64_t max_scene_ms = 600000;  // ten minutes

// An empty place, as for the top-level key check, leaves just the message.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SceneError(where.empty() ? what : where + ": " + what);
}

// Lists allowed keys in messages, separated by commas.
std::string join(std::initializer_list<const char*> keys) {
    std::string text;
    for (const char* key : keys) {
        text += text.empty() ? "" : ", ";
        text += key;
    }
    return text;
}

// Paths join object keys with dots and array positions in brackets, as in hands.left[0].t.
std::string child(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

std::string item(const std::string& where, std::size_t index) {
    return where + "[" + std::to_string(index) + "]";
}

// Checks only that every present key is allowed; required keys are left to require, so an empty
// object passes.
void expect_object(const Json& value, const std::string& where, std::initializer_list<const char*> keys) {
    if (!value.is_object()) {
        fail(where, "expected an object with keys " + join(keys));
    }
    for (const auto& member : value.items()) {
        bool known = false;
        for (const char* key : keys) {
            known = known || member.key() == key;
        }
        if (!known) {
            fail(where, "unknown key \"" + member.key() + "\" (allowed: " + join(keys) + ")");
        }
    }
}

// Returns its argument so loops can check the type in their condition.
const Json& expect_array(const Json& value, const std::string& where) {
    if (!value.is_array()) {
        fail(where, "expected an array");
    }
    return value;
}

// Bounds are inclusive; the message is built before any check so each failure reports the same
// range.
std::int64_t integer(const Json& value, const std::string& where, std::int64_t low, std::int64_t high) {
    const std::string range = "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
    if (!value.is_number_integer()) {
        fail(where, range);
    }
    // An unsigned number may be beyond what a signed one holds: it is compared
    // with `high` first, then, like every other number, with both ends.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        fail(where, range);
    }
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) {
        fail(where, range);
    }
    return number;
}

// Integers pass too; non-finite values are refused, and the range is checked on the double before
// it is narrowed to float, so an overlarge value is refused by range rather than overflowing the
// float.
float number(const Json& value, const std::string& where, double low, double high) {
    std::ostringstream range;
    range << "expected a number from " << low << " to " << high;
    if (!value.is_number()) {
        fail(where, range.str());
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || number < low || number > high) {
        fail(where, range.str());
    }
    return static_cast<float>(number);
}

std::string text(const Json& value, const std::string& where) {
    if (!value.is_string()) {
        fail(where, "expected a string");
    }
    return value.get<std::string>();
}

// Landmark name as the configuration spells it; "head" is the face track.
int landmark(const std::string& name, const std::string& where) {
    // Any exception from the name lookup becomes a SceneError naming the place; fail never
    // returns, so no value follows.
    try {
        return tova::landmark_index(name);
    } catch (const std::exception&) {
        fail(where, "unknown landmark \"" + name + "\" (use the configuration's names, e.g. left_wrist)");
    }
}

std::int64_t scene_time(const Json& value, const std::string& where) {
    return integer(value, where, 0, max_scene_ms);
}

// Uses at(), so both keys must already be checked by require; windows are half-open, so from 100
// to 100 would be empty and is refused.
TimeWindow window(const Json& value, const std::string& where) {
    TimeWindow result;
    result.from = scene_time(value.at("from"), child(where, "from"));
    result.to = scene_time(value.at("to"), child(where, "to"));
    if (result.to <= result.from) {
        fail(where, "\"to\" must be after \"from\"");
    }
    return result;
}

// Checks presence only; the readers check each value's type.
void require(const Json& object, const std::string& where, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!object.contains(key)) {
            fail(where, std::string("missing key \"") + key + "\"");
        }
    }
}

// Every key is optional; an absent one keeps the Scene's default.
void read_person(const Json& value, Scene& scene) {
    const std::string where = "person";
    expect_object(value, where, {"x", "y", "shoulder_width"});
    if (value.contains("x")) scene.person_x = number(value["x"], child(where, "x"), 0.0, 1.0);
    if (value.contains("y")) scene.person_y = number(value["y"], child(where, "y"), 0.0, 1.0);
    if (value.contains("shoulder_width")) {
        scene.shoulder_width = number(value["shoulder_width"], child(where, "shoulder_width"), 0.08, 1.0);
    }
}

void read_keyframes(const Json& value, Scene& scene) {
    const std::string where = "keyframes";
    // Starting below zero lets the first keyframe sit at time 0; times must rise strictly across
    // keyframes, so every track is appended in time order.
    std::int64_t previous = -1;
    for (std::size_t k = 0; k < expect_array(value, where).size(); ++k) {
        const Json& frame = value[k];
        const std::string at = item(where, k);
        expect_object(frame, at, {"t", "landmarks"});
        require(frame, at, {"t", "landmarks"});
        const std::int64_t t = scene_time(frame["t"], child(at, "t"));
        if (t <= previous) {
            fail(child(at, "t"), "keyframe times must increase");
        }
        previous = t;
        const Json& landmarks = frame["landmarks"];
        if (!landmarks.is_object()) {
            fail(child(at, "landmarks"), "expected an object of landmark names to [x, y] grid positions");
        }
        for (const auto& member : landmarks.items()) {
            const std::string place = child(child(at, "landmarks"), member.key());
            const int index = landmark(member.key(), place);
            const Json& point = member.value();
            if (!point.is_array() || point.size() != 2) {
                fail(place, "expected a grid position [x, y]");
            }
            LandmarkKey key;
            key.t = t;
            key.position.x = number(point[0], item(place, 0), -100.0, 100.0);
            key.position.y = number(point[1], item(place, 1), -100.0, 100.0);
            auto& track = scene.tracks[static_cast<std::size_t>(index)];
            // Two keys with one time in a track can only come from the same keyframe, and Screen
            // already refuses a repeated key, so this fires when two different names give the same
            // index.
            if (!track.empty() && track.back().t == t) {
                fail(place, "landmark given twice in one keyframe");
            }
            track.push_back(key);
        }
    }
}

HandShape read_hand_shape(const Json& entry, const std::string& at) {
    HandShape shape;
    // Equal presence means both or neither was given; exactly one is required.
    if (entry.contains("shape") == entry.contains("fingers")) {
        fail(at, "give either \"shape\" or \"fingers\"");
    }
    if (entry.contains("shape")) {
        const std::string name = text(entry["shape"], child(at, "shape"));
        if (!named_shape(name, shape)) {
            fail(child(at, "shape"), "unknown shape \"" + name + "\" (thumb, v, ok, open_palm, fist, none)");
        }
        if (entry.contains("pinch")) {
            fail(at, "\"pinch\" goes with \"fingers\", not with a named shape");
        }
        return shape;
    }
    const Json& fingers = entry["fingers"];
    const std::string place = child(at, "fingers");
    if (!fingers.is_array() || fingers.size() != 5) {
        fail(place, "expected five extensions [thumb, index, middle, ring, pinky], each 0 (bent) to 1 (straight)");
    }
    // An explicit finger list always yields a present hand, even with every extension 0.
    shape.present = true;
    for (std::size_t f = 0; f < 5; ++f) {
        shape.extension[f] = number(fingers[f], item(place, f), 0.0, 1.0);
    }
    if (entry.contains("pinch")) {
        if (!entry["pinch"].is_boolean()) {
            fail(child(at, "pinch"), "expected true or false");
        }
        // Without a pinch key the HandShape default stays.
        shape.pinch = entry["pinch"].get<bool>();
    }
    return shape;
}

void read_hands(const Json& value, Scene& scene) {
    expect_object(value, "hands", {"left", "right"});
    // Side 0 is left and 1 is right, matching the order of Scene::hands; each side is optional and
    // its times rise independently of the other's.
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "left" : "right";
        if (!value.contains(name)) {
            continue;
        }
        const std::string where = child("hands", name);
        std::int64_t previous = -1;
        for (std::size_t k = 0; k < expect_array(value[name], where).size(); ++k) {
            const Json& entry = value[name][k];
            const std::string at = item(where, k);
            expect_object(entry, at, {"t", "shape", "fingers", "pinch"});
            require(entry, at, {"t"});
            HandKey key;
            key.t = scene_time(entry["t"], child(at, "t"));
            if (key.t <= previous) {
                fail(child(at, "t"), "hand shape times must increase");
            }
            previous = key.t;
            key.shape = read_hand_shape(entry, at);
            scene.hands[static_cast<std::size_t>(side)].push_back(key);
        }
    }
}

void read_drops(const Json& value, Scene& scene) {
    // Drop windows may overlap and stay in the order given; nothing sorts them here.
    for (std::size_t k = 0; k < expect_array(value, "drop").size(); ++k) {
        const std::string at = item("drop", k);
        expect_object(value[k], at, {"from", "to"});
        require(value[k], at, {"from", "to"});
        scene.drops.push_back(window(value[k], at));
    }
}

void read_low_visibility(const Json& value, Scene& scene) {
    for (std::size_t k = 0; k < expect_array(value, "low_visibility").size(); ++k) {
        const Json& entry = value[k];
        const std::string at = item("low_visibility", k);
        expect_object(entry, at, {"from", "to", "landmarks", "visibility"});
        require(entry, at, {"from", "to"});
        VisibilityWindow result;
        result.window = window(entry, at);
        // An absent list leaves landmarks empty, which means every landmark; an explicit empty
        // array is refused so that it cannot silently lower all of them.
        if (entry.contains("landmarks")) {
            const std::string where = child(at, "landmarks");
            if (expect_array(entry["landmarks"], where).empty()) {
                fail(where, "expected at least one landmark name (leave \"landmarks\" out to lower all of them)");
            }
            for (std::size_t i = 0; i < expect_array(entry["landmarks"], where).size(); ++i) {
                const int index = landmark(text(entry["landmarks"][i], item(where, i)), item(where, i));
                // head expands to face points 0 to 10; a name given twice is pushed twice.
                if (index == head_track) {
                    for (int face = 0; face <= 10; ++face) result.landmarks.push_back(face);
                } else {
                    result.landmarks.push_back(index);
                }
            }
        }
        // Without visibility the window keeps the VisibilityWindow default of 0.3.
        if (entry.contains("visibility")) {
            result.visibility = number(entry["visibility"], child(at, "visibility"), 0.0, 1.0);
        }
        scene.low_visibility.push_back(std::move(result));
    }
}

// A first pass over the text, before it becomes a document: refuses a key
// that occurs twice in one object (the JSON library would keep the last one
// silently), nesting deeper than any scene needs, and numbers beyond a
// double, each with its place. Costs the same for every value however wide
// its container is.
class Screen : public nlohmann::json_sax<Json> {
public:
    // Every scalar counts as one value of the array it sits in, which place uses for indices.
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    // A container also counts as a value of its parent array before it opens.
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Keys occur only inside objects, so the innermost open container is the object; the error
    // names that object's own place, not the key.
    bool key(string_t& name) override {
        Open& object = open_.back();
        if (!object.keys.insert(name).second) {
            fail(place(open_.size() - 1), "key \"" + name + "\" appears twice in one object");
        }
        object.key = name;
        return true;
    }

    // The library reports a number too big for a double as out_of_range; that value never began,
    // so its place is taken as pending. Any other error keeps the library's message.
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& error) override {
        if (dynamic_cast<const Json::out_of_range*>(&error) != nullptr) {
            fail(place(open_.size(), true), "number " + token + " is beyond the range of a double");
        }
        throw SceneError(std::string("not valid JSON: ") + error.what());
    }

private:
    static constexpr std::size_t max_depth = 16;  // a valid scene nests five levels at most

    // One entry per container currently open, outermost first.
    struct Open {
        bool object = false;
        std::string key;          // the object's current key
        std::size_t values = 0;   // values begun in the array so far
        std::unordered_set<std::string> keys;
    };

    bool value() {
        if (!open_.empty() && !open_.back().object) ++open_.back().values;
        return true;
    }

    bool open(bool object) {
        value();
        // With 16 containers open a 17th is refused, reported at the place it would have taken.
        if (open_.size() == max_depth) {
            fail(place(open_.size()), "nested more than " + std::to_string(max_depth) + " levels deep");
        }
        open_.push_back(Open{object, {}, 0, {}});
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    // Where the value inside the first `levels` open containers is;
    // `pending`: the value failed before it began.
    std::string place(std::size_t levels, bool pending = false) const {
        std::string where;
        for (std::size_t i = 0; i < levels; ++i) {
            const Open& container = open_[i];
            if (container.object) {
                where = child(where, container.key);
            } else {
                // A value that failed before it began was not counted, so its index is values
                // itself: in [1, 2, 1e999] values is 2 when the third fails, giving index 2; a
                // begun value is values - 1.
                const bool last = i + 1 == levels;
                where = item(where, container.values - (last && pending ? 0 : 1));
            }
        }
        return where;
    }

    std::vector<Open> open_;
};

}  // namespace

// The screen throws on any problem, so the second full parse only sees text that passed; the
// document is then checked key by key.
Scene read_scene(const std::string& source) {
    Screen screen;
    Json::sax_parse(source, &screen);
    const Json document = Json::parse(source);
    Scene scene;
    expect_object(document, "", {"description", "fps", "duration_ms", "calibration_ms", "aspect", "person", "seed",
                                 "jitter", "keyframes", "hands", "drop", "low_visibility"});
    // Only duration_ms is mandatory; the place "scene" yields the message scene: missing key
    // "duration_ms".
    require(document, "scene", {"duration_ms"});
    if (document.contains("description")) scene.description = text(document["description"], "description");
    if (document.contains("fps")) scene.fps = static_cast<int>(integer(document["fps"], "fps", 5, 240));
    scene.duration_ms = integer(document["duration_ms"], "duration_ms", 0, max_scene_ms);
    // Enough still frames for the library's calibration: at least a second
    // and ten frames, with a margin.
    scene.calibration_ms = std::max<std::int64_t>(1200, (11 * 1000 + scene.fps - 1) / scene.fps);
    if (document.contains("calibration_ms")) {
        scene.calibration_ms = integer(document["calibration_ms"], "calibration_ms", 0, 60000);
    }
    if (document.contains("aspect")) scene.aspect = number(document["aspect"], "aspect", 0.2, 5.0);
    if (document.contains("person")) read_person(document["person"], scene);
    if (document.contains("seed")) {
        // The upper bound is the largest 32-bit unsigned value, so the cast keeps every accepted
        // seed.
        scene.seed = static_cast<std::uint32_t>(integer(document["seed"], "seed", 0, 4294967295));
    }
    if (document.contains("jitter")) scene.jitter = number(document["jitter"], "jitter", 0.0, 2.0);
    // Sections are optional and read in a fixed order; each reader only appends to its own part of
    // the Scene.
    if (document.contains("keyframes")) read_keyframes(document["keyframes"], scene);
    if (document.contains("hands")) read_hands(document["hands"], scene);
    if (document.contains("drop")) read_drops(document["drop"], scene);
    if (document.contains("low_visibility")) read_low_visibility(document["low_visibility"], scene);
    return scene;
}

}  // namespace tova::synth
