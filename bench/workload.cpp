/*
 * Generates the synthetic inputs the benchmarks replay: a recorded-looking packet stream and two
 * JSON configurations. recorded_stream first holds both wrists at rest with open hands for the
 * calibration frames, then moves the right wrist along keyframes and the left along the mirrored
 * path half a cycle later, cycling hand shapes and adding seeded noise, so every run sees the same
 * packets. Stream::next_lap shifts a whole lap forward in time and sequence, so replays keep both
 * growing. typical_configuration builds ten fixed inputs, while largest_configuration searches for
 * the biggest 64-input document the parser still accepts.
 */
#include "workload.hpp"

#include <cmath>
#include <iterator>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/config.hpp"
#include "testkit/configs.hpp"
#include "synth/keyframes.hpp"
#include "synth/packet.hpp"

namespace tova::bench {
namespace {

using namespace test::doc;
using synth::HandShape;

// ---------------------------------------------------------------- stream

constexpr int frames_per_second = 60;
// 1.5 s at 60 frames per second gives 90 calibration frames; with the 9 s motion (540 frames) a
// lap is 630 frames.
constexpr double calibration_s = 1.5;
constexpr double motion_s = 9.0;

// The grid position of the person's right wrist, seconds into the motion; the
// left wrist follows the mirror image half a cycle later. Both start and end
// hanging at the sides, so laps join.
constexpr synth::Keyframe<double> right_path[] = {
    {0.0, {1.5f, 9.0f}}, {0.8, {1.0f, 5.0f}},  {1.4, {4.5f, 5.0f}},  {2.0, {8.0f, 5.0f}},
    {2.6, {1.5f, 9.0f}}, {3.4, {1.0f, 0.0f}},  {4.2, {1.0f, 0.0f}},  {4.8, {3.0f, -1.0f}},
    {5.6, {4.5f, 6.0f}}, {6.4, {1.0f, 2.0f}},  {7.2, {1.0f, 2.0f}},  {8.0, {7.5f, 7.0f}},
    {9.0, {1.5f, 9.0f}},
};

// fmod wraps t into [0, 9), so the left wrist's half-cycle offset of 4.5 s wraps back to the
// path's start instead of running past the last keyframe.
GridPoint path_at(double t) {
    return synth::track_at(std::begin(right_path), std::end(right_path), std::fmod(t, motion_s));
}

// Hand shapes cycle every 0.75 s: open, fist, thumb up, V, OK (an open hand
// pinching), open.
constexpr HandShape shapes[] = {
    {true, synth::open_hand, false}, {true, synth::fist_hand, false}, {true, synth::thumb_up_hand, false},
    {true, synth::v_hand, false},    {true, synth::open_hand, true},  {true, synth::open_hand, false},
};

// Six shapes of 0.75 s make a 4.5 s cycle; at t = 2.0, fmod gives 2.0, 2.0 / 0.75 = 2.67 truncates
// to 2, the thumb-up shape. The final % n keeps the index below six even if the quotient rounds up
// to 6.0.
const HandShape& shape_at(double t) {
    const auto n = sizeof(shapes) / sizeof(shapes[0]);
    return shapes[static_cast<std::size_t>(std::fmod(t, 0.75 * n) / 0.75) % n];
}

// Small deterministic tracking noise, in grid units.
struct Noise {
    // A linear congruential generator with a fixed seed. Each call advances it, so the noise
    // depends on the call order in recorded_stream.
    std::uint32_t state = 12345u;
    float next(float amplitude) {
        state = state * 1664525u + 1013904223u;
        // state >> 8 keeps 24 bits (0 to 16777215). Dividing by 2^23 maps that to [0, 2), and
        // subtracting 1 gives [-1, 1), so an amplitude of 0.03 yields offsets within ±0.03 grid
        // units.
        return amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
};

}  // namespace

// Every packet moves by one lap's span and sequence count, so a lap follows straight on from the
// previous one. The first packet (0 ms, sequence 1) becomes 10500 ms, sequence 631, about one
// frame after the last packet of the old lap at 10483 ms, sequence 630.
void Stream::next_lap() {
    const auto count = static_cast<std::uint64_t>(packets.size());
    for (tova_frame_packet& packet : packets) {
        packet.timestamp_ms += span_ms;
        packet.sequence += count;
    }
}

Stream recorded_stream() {
    Stream stream;
    Noise noise;
    const int calibration_frames = static_cast<int>(calibration_s * frames_per_second);
    const int total = calibration_frames + static_cast<int>(motion_s * frames_per_second);
    for (int i = 0; i < total; ++i) {
        // Frame time in seconds; the timestamp below rounds it to whole milliseconds, and the
        // sequence starts at 1.
        const double t = static_cast<double>(i) / frames_per_second;
        synth::Person person;
        person.aspect = 16.0f / 9.0f;
        // A slight sway of the body centre, so the body position is not perfectly still across
        // frames.
        person.centre_x = 0.5f + 0.002f * static_cast<float>(std::sin(t * 1.3));
        person.centre_y = 0.45f + 0.001f * static_cast<float>(std::sin(t * 0.7));
        person.shoulder_width = 0.2f;
        synth::Frame frame(person, static_cast<std::int64_t>(std::llround(t * 1000.0)),
                          static_cast<std::uint64_t>(i) + 1);

        // Rest positions used during calibration, both hands open. They equal the path's first
        // keyframe and its mirror (9 − 1.5 = 7.5), so the motion starts without a jump.
        float rx = 1.5f;
        float ry = 9.0f;
        float lx = 7.5f;
        float ly = 9.0f;
        const HandShape* right_shape = &shapes[0];
        const HandShape* left_shape = &shapes[0];
        // The left wrist takes the right path 4.5 s later, mirrored about x = 4.5 by 9 − x. Its
        // hand shape runs 0.4 s ahead of the right's.
        if (i >= calibration_frames) {
            const double m = t - calibration_s;
            const GridPoint right = path_at(m);
            const GridPoint left = path_at(m + motion_s / 2.0);
            rx = right.x;
            ry = right.y;
            lx = 9.0f - left.x;
            ly = left.y;
            right_shape = &shape_at(m);
            left_shape = &shape_at(m + 0.4);
        }
        // Noise is added in every frame, calibration included, always in the order rx, ry, lx, ly.
        rx += noise.next(0.03f);
        ry += noise.next(0.03f);
        lx += noise.next(0.03f);
        ly += noise.next(0.03f);

        // Elbows halfway between shoulder and wrist, the hand points of the
        // body model next to the wrists, hips at the bottom of the frame.
        frame.landmark(13, (7.0f + lx) / 2.0f + 1.0f, (3.5f + ly) / 2.0f, 0.9f);
        frame.landmark(14, (2.0f + rx) / 2.0f - 1.0f, (3.5f + ry) / 2.0f, 0.9f);
        frame.landmark(17, lx + 0.4f, ly - 0.8f, 0.8f);
        frame.landmark(18, rx - 0.4f, ry - 0.8f, 0.8f);
        frame.landmark(19, lx + 0.1f, ly - 1.0f, 0.8f);
        frame.landmark(20, rx - 0.1f, ry - 1.0f, 0.8f);
        frame.landmark(21, lx - 0.3f, ly - 0.5f, 0.8f);
        frame.landmark(22, rx + 0.3f, ry - 0.5f, 0.8f);
        frame.landmark(23, 6.0f, 13.5f, 0.9f);
        frame.landmark(24, 3.0f, 13.5f, 0.9f);
        // The right-hand position and shape go with index 1 and the left with index 0.
        frame.wrist(1, rx, ry, &right_shape->extension, right_shape->pinch);
        frame.wrist(0, lx, ly, &left_shape->extension, left_shape->pinch);
        stream.packets.push_back(frame.packet);
    }
    // 630 frames × 1000 / 60 = 10500 ms. Stream::next_lap adds this span to every timestamp per
    // lap.
    stream.span_ms = static_cast<std::int64_t>(std::llround(total * 1000.0 / frames_per_second));
    return stream;
}

// --------------------------------------------------------- configurations

std::string typical_configuration() {
    // Ten inputs covering the step modes (visited, simultaneous, ordered), input-level forbidden
    // constraints, finger states, an interaction, tolerance pairs, holds, a body-space input and a
    // hold action mode.
    Json inputs = Json::array();

    Json swipe = input("swipe_right", true, {
        step("start", "visited", {constraint("s1", "right_wrist", cell(0, 4, 2, 2), "required")}),
        step("middle", "visited", {constraint("s2", "right_wrist", cell(3, 4, 3, 2), "required")}),
        step("end", "visited", {constraint("s3", "right_wrist", cell(7, 4, 2, 2), "trigger")}),
    });
    // Input-level constraints sit beside the steps rather than inside any one of them.
    swipe["constraints"] = {constraint("no_left_up", "left_wrist", cell(3, -4, 3, 3), "forbidden")};
    swipe["max_duration_ms"] = 1500;
    swipe["cooldown_ms"] = 500;
    inputs.push_back(swipe);

    Json raise = input("raise_right", true, {step("up", "visited", {
        constraint("r1", "right_wrist", cell(0, -1, 3, 3), "trigger")})});
    // hold_ms and fingers here are set on the step itself, not on the input or a constraint.
    raise["steps"][0]["hold_ms"] = 200;
    raise["steps"][0]["fingers"] = {finger("right", "index", "extended"), finger("right", "middle", "extended")};
    inputs.push_back(raise);

    inputs.push_back(input("hands_up", false, {
        step("both", "simultaneous", {constraint("u1", "left_wrist", cell(6, -2, 4, 4), "required"),
                                       constraint("u2", "right_wrist", cell(-1, -2, 4, 4), "required")}),
        step("go", "visited", {constraint("u3", "left_wrist", cell(6, -2, 4, 4), "trigger")}),
    }));

    inputs.push_back(input("clap", false, {
        step("together", "simultaneous", {constraint("c1", "left_wrist", cell(3, 5, 3, 2), "required"),
                                           constraint("c2", "right_wrist", cell(3, 5, 3, 2), "required")}),
        step("apart", "visited", {constraint("c3", "right_wrist", cell(0, 5, 3, 3), "trigger")}),
    }));

    Json bump = constraint("f1", "right_wrist", cell(2, 4, 5, 4), "interaction");
    bump["interaction"] = {{"hand", "right"}, {"gesture", "fist"}, {"hold_ms", 200}};
    inputs.push_back(input("fist_bump", true, {step("bump", "visited", {bump})}));

    Json thumb = constraint("t1", "right_wrist", cell(0, 1, 3, 3), "trigger");
    thumb["fingers"] = {finger("right", "thumb", "extended"), finger("right", "index", "closed"),
                        finger("right", "middle", "closed")};
    inputs.push_back(input("thumbs_up", true, {step("show", "visited", {thumb})}));

    Json victory = input("victory", false, {step("show", "visited", {
        constraint("v1", "left_wrist", cell(6, 1, 3, 3), "trigger")})});
    victory["fingers"] = {finger("left", "index", "extended"), finger("left", "middle", "extended"),
                          finger("left", "ring", "closed"), finger("left", "pinky", "closed")};
    victory["cooldown_ms"] = 1000;
    inputs.push_back(victory);

    inputs.push_back(input("arc", true, {
        step("path", "ordered", {constraint("a1", "right_wrist", cell(0, 4, 2, 3), "required"),
                                 constraint("a2", "right_wrist", cell(0, 0, 3, 3), "required"),
                                 constraint("a3", "right_wrist", cell(3, -2, 3, 3), "required")}),
        step("down", "visited", {constraint("a4", "right_wrist", cell(4, 4, 3, 3), "trigger")}),
    }));

    // tolerance wraps a low constraint and names the constraint it tolerates ("t1", "t3"), which
    // must be in the same step.
    Json reach = input("tolerant_reach", false, {
        step("out", "visited", {constraint("t1", "left_wrist", cell(7, 3, 2, 2), "required"),
                                tolerance(constraint("t2", "left_wrist", cell(6, 3, 1, 2), "required", "low"), "t1")}),
        step("down", "visited", {constraint("t3", "left_wrist", cell(7, 6, 2, 2), "trigger"),
                                 tolerance(constraint("t4", "left_wrist", cell(6, 6, 1, 2), "trigger", "low"), "t3")}),
    });
    reach["constraints"] = {constraint("t5", "right_wrist", cell(3, -3, 3, 2), "forbidden", "low")};
    inputs.push_back(reach);

    Json rest = input("rest_both", true, {step("rest", "visited", {
        constraint("b1", "left_wrist", cell(6, 7, 3, 4), "required"),
        constraint("b2", "right_wrist", cell(0, 7, 3, 4), "required")})});
    rest["steps"][0]["hold_ms"] = 500;
    rest["space"] = "body";
    rest["action_mode"] = "hold";
    inputs.push_back(rest);

    // Indented four spaces with a trailing newline.
    return document(std::move(inputs)).dump(4) + "\n";
}

namespace {

// largest_configuration never goes below three steps per input.
constexpr int largest_inputs = 64;
constexpr int most_steps = 6;

// Landmarks of the additional required-with-tolerance pairs, round robin.
constexpr const char* extra_landmarks[] = {"right_elbow", "left_elbow", "right_index", "left_index",
                                           "right_pinky", "left_pinky", "right_thumb", "left_thumb"};

// dx and dy each run through −1, 0, 1 as n grows, shifting cells so inputs differ; n = 5 gives dx
// = 1, dy = 0. The prefix p and the serial counter make ids unique within each input: i5_c0, i5_c1
// and so on.
Json largest_input(int n, int steps_per_input, int extra) {
    const int dx = n % 3 - 1;
    const int dy = (n / 3) % 3 - 1;
    const std::string p = "i" + std::to_string(n) + "_";
    int serial = 0;
    const auto id = [&] { return p + "c" + std::to_string(serial++); };

    Json steps = Json::array();
    for (int s = 0; s < steps_per_input; ++s) {
        Json list = Json::array();
        const char* mode = "visited";
        // The last step always carries the trigger and its low tolerance. Earlier steps rotate
        // through visited, simultaneous and ordered by s % 3.
        if (s == steps_per_input - 1) {
            const std::string target = id();
            list.push_back(constraint(target, "right_wrist", cell(6 + dx, 3 + dy, 3, 3), "trigger"));
            list.push_back(tolerance(constraint(id(), "right_wrist", cell(5 + dx, 3 + dy, 1, 3), "trigger", "low"),
                                     target));
            list.push_back(constraint(id(), "left_wrist", cell(5, 0, 5, 10), "required"));
        } else if (s % 3 == 0) {
            const std::string target = id();
            Json main = constraint(target, "right_wrist", cell(0 + dx, 4 + dy, 3, 3), "required");
            if (n % 2 == 0) {
                main["fingers"] = {finger("right", "index", "extended")};
            }
            list.push_back(main);
            list.push_back(tolerance(constraint(id(), "right_wrist", cell(3 + dx, 4 + dy, 1, 3), "required", "low"),
                                     target));
            list.push_back(constraint(id(), "left_wrist", cell(-2, -6, 3, 2), "forbidden"));
        } else if (s % 3 == 1) {
            mode = "simultaneous";
            list.push_back(constraint(id(), "left_wrist", cell(5 + dx, 2 + dy, 4, 5), "required"));
            list.push_back(constraint(id(), "right_wrist", cell(0 - dx, 2 + dy, 4, 5), "required"));
            list.push_back(constraint(id(), "nose", cell(-9, -9, 2, 2), "forbidden", "low"));
        } else {
            mode = "ordered";
            // The second argument of ordered is the constraint's rank; the first two share rank 1.
            list.push_back(ordered(constraint(id(), "right_wrist", cell(0, 4 + dy, 2, 2), "required"), 1));
            list.push_back(ordered(constraint(id(), "right_wrist", cell(0, 6 + dy, 2, 2), "required"), 1));
            list.push_back(ordered(constraint(id(), "right_wrist", cell(3, 4 + dy, 3, 3), "required"), 2));
            list.push_back(ordered(constraint(id(), "right_wrist", cell(6, 4 + dy, 3, 3), "required"), 3));
            list.push_back(constraint(id(), "left_wrist", cell(6, 5, 3, 5), "required"));
            list.push_back(constraint(id(), "left_wrist", cell(6, 0, 3, 5), "required"));
        }
        // Extra pairs go round robin over the steps: pair e lands in step e mod steps_per_input.
        // With 6 steps and 8 extras, steps 0 and 1 get two pairs each and the others one.
        for (int e = s; e < extra; e += steps_per_input) {
            const char* landmark = extra_landmarks[(e + n) % 8];
            if (std::string(mode) == "ordered" && std::string(landmark).find("wrist") != std::string::npos) {
                continue;
            }
            const std::string target = id();
            // Each extra adds a required constraint plus a low tolerance next to it, so
            // constraints grow by two per pair.
            list.push_back(constraint(target, landmark, cell(-2 + e % 4, -1 + e % 5, 6, 8), "required"));
            list.push_back(tolerance(constraint(id(), landmark, cell(4 + e % 4, -1 + e % 5, 2, 8), "required", "low"),
                                     target));
        }
        Json one = step("s" + std::to_string(s), mode, std::move(list));
        if (s % 4 == 1) {
            one["fingers"] = {finger("left", "thumb", "closed"), finger("left", "pinky", "closed")};
        }
        steps.push_back(std::move(one));
    }
    Json result = input(p + "gesture", true, std::move(steps));
    result["constraints"] = {constraint(p + "x0", "head", cell(-9, 15, 3, 3), "forbidden"),
                             constraint(p + "x1", "right_wrist", cell(14, -9, 3, 3), "forbidden", "low")};
    if (n % 4 == 0) {
        result["fingers"] = {finger("right", "ring", "extended")};
    }
    result["max_duration_ms"] = 4000;
    result["cooldown_ms"] = 300;
    return result;
}

// The canonical (exported) text of the largest configuration with
// `steps_per_input` steps and `extra` additional constraint pairs per input,
// spread over its steps; empty when it exceeds 1 MiB. Any
// other failure is a fault of the generator and passes through.
std::string largest_with(int steps_per_input, int extra) {
    Json inputs = Json::array();
    for (int n = 0; n < largest_inputs; ++n) {
        inputs.push_back(largest_input(n, steps_per_input, extra));
    }
    // Parsing then exporting yields the canonical text and applies the reader's size check. Only
    // that size message becomes an empty result.
    try {
        return export_configuration(parse_configuration(document(std::move(inputs)).dump()));
    } catch (const std::runtime_error& error) {
        if (std::string_view(error.what()).find("exceeds 1 MiB") == std::string_view::npos) {
            throw;
        }
        return {};
    }
}

}  // namespace

std::string largest_configuration() {
    // As many steps as fit (at most six), then as many extra pairs.
    int steps_per_input = most_steps;
    // Tries 6, 5, 4, then 3 steps with no extras, stopping at the first shape the parser accepts.
    std::string best = largest_with(steps_per_input, 0);
    while (best.empty() && steps_per_input > 3) {
        best = largest_with(--steps_per_input, 0);
    }
    if (best.empty()) {
        throw std::logic_error("the smallest shape of the largest configuration exceeds 1 MiB");
    }
    // Adds one extra pair per input at a time and returns the last accepted text once the next one
    // is rejected. Each attempt rebuilds and re-parses the whole document.
    for (int extra = 1;; ++extra) {
        std::string next = largest_with(steps_per_input, extra);
        if (next.empty()) {
            return best;
        }
        best = std::move(next);
    }
}

}  // namespace tova::bench
