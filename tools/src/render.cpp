// `tova render`: replays a recording through a tracker and draws what the
// library saw, in grid units. Every landmark is placed through the tracker's
// own body frame after each update (inspect::body_frames, to_body_space,
// landmark_at), so a point drawn inside a zone is a point the library tested
// inside it. The SVG is written by hand: one user unit is one grid unit.
#include "render.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>

#include "config/config.hpp"
#include "config/landmarks.hpp"
#include "files.hpp"
#include "inspect/inspect.hpp"
#include "synth/scene.hpp"
#include "synth/synth.hpp"
#include "terminal.hpp"
#include "tool.hpp"
#include "tova.h"
#include "tracking/body_space.hpp"
#include "tracking/frame.hpp"

namespace tova::tool {
using namespace tova::synth;
namespace {

using Tracker = std::unique_ptr<tova_tracker, void (*)(tova_tracker*)>;

// About 15 minutes at 30 frames per second: more is no longer a picture.
constexpr std::uintmax_t max_recording_bytes = 64u << 20;
constexpr double pixels_per_unit = 24.0;
// Times are drawn up to about 140,000 years, which keeps tick arithmetic far
// from overflow; a recording's later frames are left out.
constexpr std::int64_t latest_ms = std::int64_t{1} << 52;

// Drawing slots: the library's landmarks 0..33, then the shoulders' midpoint
// (where the neck starts).
constexpr int neck_slot = landmark_slots;
constexpr int drawing_slots = landmark_slots + 1;

struct Pose {
    std::array<GridPoint, drawing_slots> at{};
    std::array<bool, drawing_slots> usable{};
};

// The stick figure: pairs of drawing slots.
constexpr std::array<std::array<int, 2>, 19> bones{{
    {TOVA_LANDMARK_LEFT_SHOULDER, TOVA_LANDMARK_RIGHT_SHOULDER}, {neck_slot, TOVA_LANDMARK_HEAD},
    {TOVA_LANDMARK_LEFT_SHOULDER, TOVA_LANDMARK_LEFT_ELBOW}, {TOVA_LANDMARK_LEFT_ELBOW, TOVA_LANDMARK_LEFT_WRIST},
    {TOVA_LANDMARK_RIGHT_SHOULDER, TOVA_LANDMARK_RIGHT_ELBOW}, {TOVA_LANDMARK_RIGHT_ELBOW, TOVA_LANDMARK_RIGHT_WRIST},
    {TOVA_LANDMARK_LEFT_WRIST, TOVA_LANDMARK_LEFT_PINKY}, {TOVA_LANDMARK_LEFT_WRIST, TOVA_LANDMARK_LEFT_INDEX},
    {TOVA_LANDMARK_LEFT_WRIST, TOVA_LANDMARK_LEFT_THUMB}, {TOVA_LANDMARK_RIGHT_WRIST, TOVA_LANDMARK_RIGHT_PINKY},
    {TOVA_LANDMARK_RIGHT_WRIST, TOVA_LANDMARK_RIGHT_INDEX}, {TOVA_LANDMARK_RIGHT_WRIST, TOVA_LANDMARK_RIGHT_THUMB},
    {TOVA_LANDMARK_LEFT_SHOULDER, TOVA_LANDMARK_LEFT_HIP}, {TOVA_LANDMARK_RIGHT_SHOULDER, TOVA_LANDMARK_RIGHT_HIP},
    {TOVA_LANDMARK_LEFT_HIP, TOVA_LANDMARK_RIGHT_HIP}, {TOVA_LANDMARK_LEFT_HIP, TOVA_LANDMARK_LEFT_KNEE},
    {TOVA_LANDMARK_LEFT_KNEE, TOVA_LANDMARK_LEFT_ANKLE}, {TOVA_LANDMARK_RIGHT_HIP, TOVA_LANDMARK_RIGHT_KNEE},
    {TOVA_LANDMARK_RIGHT_KNEE, TOVA_LANDMARK_RIGHT_ANKLE},
}};
constexpr double head_radius = 1.2;

struct Frame {
    std::int64_t t = 0;
    bool follows = false;  // the packet before was tracked too: a trail goes on
    Pose pose;
};

struct Happening {
    std::int64_t t = 0;
    std::size_t input = 0;
};

struct Hold {
    std::size_t input = 0;
    std::int64_t from = 0;
    std::int64_t to = -1;  // -1: still held when the recording ends
};

// Everything the replay produced that the picture shows.
struct Replay {
    std::vector<Frame> frames;  // tracked frames only
    std::vector<Happening> events;
    std::vector<Hold> holds;
    std::int64_t calibrated_at = -1;
    std::int64_t first_t = 0;
    std::int64_t last_t = 0;
};

struct Zone {
    std::string label;  // "input: step/constraint"
    int landmark = 0;
    Cell cell;
    ConstraintType type = ConstraintType::required;
    Priority priority = Priority::high;
    bool mirrored = false;
};

struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// Numbers as SVG text: two decimals, no trailing zeros, never "-0".
std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Text from the configuration, safe inside an element or an attribute: control
// characters as printable() writes them, markup characters as entities, and
// U+FFFE and U+FFFF, which XML does not allow, as \uFFFE and \uFFFF.
std::string xml(const std::string& text) {
    std::string escaped;
    const std::string shown = printable(text);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (shown.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < shown.size() &&
            (shown[i + 2] == '\xBE' || shown[i + 2] == '\xBF')) {
            escaped += shown[i + 2] == '\xBE' ? "\\uFFFE" : "\\uFFFF";
            i += 2;
            continue;
        }
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string point(const GridPoint& p) { return num(p.x) + "," + num(p.y); }

// ---- replay ---------------------------------------------------------------

Pose pose_of(const TrackingState& state, const BodyFrame& body) {
    Pose pose;
    for (int slot = 0; slot < landmark_slots; ++slot) {
        const PoseLandmark landmark = landmark_at(state, static_cast<std::uint32_t>(slot));
        const tova::GridPoint grid = to_body_space(body, landmark.x * state.aspect, landmark.y);
        pose.at[slot] = {grid.x, grid.y};
        pose.usable[slot] = landmark_usable(landmark) && std::isfinite(grid.x) && std::isfinite(grid.y);
    }
    const GridPoint& l = pose.at[left_shoulder];
    const GridPoint& r = pose.at[right_shoulder];
    pose.at[neck_slot] = {(l.x + r.x) / 2.0f, (l.y + r.y) / 2.0f};
    pose.usable[neck_slot] = pose.usable[left_shoulder] && pose.usable[right_shoulder];
    return pose;
}

// Runs every packet through the tracker. `body_space` picks the live body
// frame instead of the calibrated one.
Replay replay_packets(tova_tracker* tracker, const std::string& packets, bool body_space) {
    Replay replay;
    const std::size_t inputs = inspect::input_ids(tracker).size();
    std::vector<bool> holding(inputs, false);
    std::vector<std::size_t> open_hold(inputs, 0);
    TrackingState state;
    tova_frame_packet packet;
    bool tracked = false;
    for (std::size_t offset = 0; offset < packets.size(); offset += sizeof packet) {
        std::memcpy(&packet, packets.data() + offset, sizeof packet);
        const std::int64_t t = packet.timestamp_ms;
        if (offset == 0) replay.first_t = t;
        replay.last_t = std::max(replay.last_t, t);
        const std::int32_t count = tova_update(tracker, &packet);
        if (count < 0) continue;
        const inspect::CalibrationStatus status = inspect::calibration_status(tracker);
        if (replay.calibrated_at < 0 && status.calibrated) replay.calibrated_at = t;
        for (std::int32_t e = 0; e < count; ++e) {
            const auto id = inspect::input_index(tracker, tova_event_id(tracker, static_cast<std::uint32_t>(e)));
            if (id) replay.events.push_back({t, *id});
        }
        for (std::size_t i = 0; i < inputs; ++i) {
            const bool now = tova_active(tracker, static_cast<std::uint32_t>(i)) == 1;
            if (now && !holding[i]) {
                open_hold[i] = replay.holds.size();
                replay.holds.push_back({i, t, -1});
            } else if (!now && holding[i]) {
                replay.holds[open_hold[i]].to = t;
            }
            holding[i] = now;
        }
        const inspect::BodyFrames frames = inspect::body_frames(tracker);
        const BodyFrame& body = body_space ? frames.live : frames.calibrated;
        const bool follows = tracked;
        tracked = status.reason == inspect::Reason::tracked && body.valid;
        if (!tracked) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
        decode_pose(bytes, read_header(bytes), state);
        replay.frames.push_back({t, follows, pose_of(state, body)});
    }
    return replay;
}

// Every constraint of the input (input-level first, then each step's), and
// for a mirrored input their mirror images: the cell reflected about the
// shoulders' midpoint, tested on the partner landmark. Labels are
// "step/constraint", after "input: " when several inputs are drawn.
void add_zones(const Input& input, bool named, std::vector<Zone>& zones) {
    auto add = [&](const Constraint& c, const std::string& scope) {
        const std::string label = (named ? input.id + ": " : "") + scope + c.id;
        zones.push_back({label, c.landmark, c.cell, c.type, c.priority, false});
        if (!input.mirror) return;
        Cell cell = c.cell;
        cell.x = static_cast<std::int32_t>(mirror_grid_x(static_cast<float>(c.cell.x + c.cell.width)));
        zones.push_back({label + " (mirrored)", mirror_landmark(c.landmark), cell, c.type, c.priority, true});
    };
    for (const Constraint& c : input.constraints) add(c, "");
    for (const Step& step : input.steps) {
        for (const Constraint& c : step.constraints) add(c, step.id + "/");
    }
}

// ---- drawing --------------------------------------------------------------

// A round step between time ticks: at most about `ticks` over `span` ms.
std::int64_t tick_step(std::int64_t span, std::int64_t ticks) {
    for (std::int64_t step : {100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 30000, 60000}) {
        if (span / step <= ticks) return step;
    }
    return 60000 * (span / (60000 * ticks) + 1);
}

const char* style = R"(<style>
text{font-family:sans-serif;font-size:0.4px;fill:#333}
.grid{stroke:#e4e4e4;stroke-width:0.03}
.axis{stroke:#aaa;stroke-width:0.05}
.units{font-size:0.35px;fill:#888;text-anchor:middle}
.body line{stroke:#555;stroke-width:0.1;stroke-linecap:round}
.body circle{stroke:#555;stroke-width:0.1;fill:#fff}
.faint{opacity:0.12}
.zone{stroke-width:0.08;fill-opacity:0.22}
.zone.low{stroke-dasharray:0.3 0.15;fill-opacity:0.1}
.zone.mirrored{stroke-dasharray:0.08 0.12;fill-opacity:0.06}
.required{fill:#2e9d4a;stroke:#2e9d4a}
.forbidden{fill:#d32f2f;stroke:#d32f2f}
.trigger{fill:#1f63d6;stroke:#1f63d6}
.interaction{fill:#e08600;stroke:#e08600}
.zone-label{font-size:0.32px}
.trail{fill:none;stroke:#7b1fa2;stroke-width:0.07;stroke-linejoin:round}
.tick{fill:#7b1fa2}
.tick-label{font-size:0.28px;fill:#7b1fa2}
.timeline{stroke:#999;stroke-width:0.04}
.calibration{stroke:#00897b;stroke-width:0.06;stroke-dasharray:0.15 0.1}
.event{fill:#c2185b}
.hold{fill:#c2185b;fill-opacity:0.25}
.calibration-label{font-size:0.28px;fill:#00897b}
.cursor{stroke:#c2185b;stroke-width:0.05}
.mark{fill:#c2185b}
</style>)";

class Picture {
public:
    explicit Picture(const Bounds& view) : view_(view) {}

    std::ostringstream& body() { return body_; }

    // Grid lines and unit labels over the view, every grid unit; what lies
    // below view.y1 (the timeline) is left out.
    void grid() {
        body_ << "<g class=\"grid\">";
        for (double x = std::ceil(view_.x0); x <= view_.x1; ++x) {
            body_ << "<line x1=\"" << num(x) << "\" y1=\"" << num(view_.y0) << "\" x2=\"" << num(x) << "\" y2=\""
                  << num(view_.y1) << "\"/>";
        }
        for (double y = std::ceil(view_.y0); y <= view_.y1; ++y) {
            body_ << "<line x1=\"" << num(view_.x0) << "\" y1=\"" << num(y) << "\" x2=\"" << num(view_.x1)
                  << "\" y2=\"" << num(y) << "\"/>";
        }
        body_ << "</g>\n<g class=\"units\">";
        for (double x = std::ceil(view_.x0 + 1); x <= view_.x1 - 0.5; ++x) {
            body_ << "<text x=\"" << num(x) << "\" y=\"" << num(view_.y0 + 0.4) << "\">" << num(x) << "</text>";
        }
        for (double y = std::ceil(view_.y0 + 0.5); y <= view_.y1 - 0.5; ++y) {
            body_ << "<text x=\"" << num(view_.x0 + 0.3) << "\" y=\"" << num(y + 0.12) << "\">" << num(y)
                  << "</text>";
        }
        body_ << "</g>\n";
    }

    // The stick figure; `id` names it for the slider.
    void person(const Pose& pose, const char* cls, const char* id = nullptr) {
        body_ << "<g class=\"" << cls << "\"" << (id ? std::string(" id=\"") + id + "\"" : "") << ">";
        for (const auto& bone : bones) {
            const bool shown = pose.usable[bone[0]] && pose.usable[bone[1]];
            const GridPoint a = pose.at[bone[0]];
            const GridPoint b = pose.at[bone[1]];
            body_ << "<line x1=\"" << num(a.x) << "\" y1=\"" << num(a.y) << "\" x2=\"" << num(b.x) << "\" y2=\""
                  << num(b.y) << "\"" << (shown ? "" : " visibility=\"hidden\"") << "/>";
        }
        const GridPoint head = pose.at[head_landmark];
        body_ << "<circle cx=\"" << num(head.x) << "\" cy=\"" << num(head.y) << "\" r=\"" << num(head_radius) << "\""
              << (pose.usable[head_landmark] ? "" : " visibility=\"hidden\"") << "/></g>\n";
    }

    void zone(const Zone& zone) {
        const Cell& c = zone.cell;
        body_ << "<rect class=\"zone " << spelling(zone.type) << (zone.priority == Priority::low ? " low" : "")
              << (zone.mirrored ? " mirrored" : "") << "\" x=\"" << c.x << "\" y=\"" << c.y << "\" width=\""
              << c.width << "\" height=\"" << c.height << "\" data-landmark=\""
              << landmark_name(zone.landmark).name << "\"><title>" << xml(zone.label) << "</title></rect>";
        if (!zone.mirrored) {
            body_ << "<text class=\"zone-label\" x=\"" << num(c.x + 0.1) << "\" y=\"" << num(c.y + 0.4) << "\">"
                  << xml(zone.label) << "</text>";
        }
        body_ << '\n';
    }

    std::string svg(double height) const {
        const double width = view_.x1 - view_.x0;
        const double total = height - view_.y0;
        std::ostringstream text;
        text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width * pixels_per_unit)
             << "\" height=\"" << num(total * pixels_per_unit) << "\" viewBox=\"" << num(view_.x0) << ' '
             << num(view_.y0) << ' ' << num(width) << ' ' << num(total) << "\">\n"
             << style << "\n<rect x=\"" << num(view_.x0) << "\" y=\"" << num(view_.y0) << "\" width=\""
             << num(width) << "\" height=\"" << num(total) << "\" fill=\"#fff\"/>\n"
             << body_.str() << "</svg>\n";
        return text.str();
    }

private:
    Bounds view_;
    std::ostringstream body_;
};

// The view: what is drawn, inside the grid, with a unit of margin for labels.
Bounds view_of(const std::vector<Zone>& zones, const std::vector<const Frame*>& frames,
               const std::set<int>& landmarks) {
    Bounds b{2, 0, 7, 12};  // shoulders to hips of a person at rest
    for (const Zone& zone : zones) {
        b.add(zone.cell.x, zone.cell.y);
        b.add(zone.cell.x + zone.cell.width, zone.cell.y + zone.cell.height);
    }
    for (const Frame* frame : frames) {
        for (int slot = 0; slot < drawing_slots; ++slot) {
            // Legs below the hips are left to the view's edge unless traced.
            const bool shown = landmarks.count(slot) != 0 || slot <= TOVA_LANDMARK_RIGHT_HIP;
            if (frame->pose.usable[slot] && shown) b.add(frame->pose.at[slot].x, frame->pose.at[slot].y);
        }
    }
    auto clamp = [](double v) { return std::clamp(v, double(grid_first), double(grid_end)); };
    Bounds view{std::floor(clamp(b.x0)) - 1, std::floor(clamp(b.y0)) - 1, std::ceil(clamp(b.x1)) + 1,
                std::ceil(clamp(b.y1)) + 1};
    view.x1 = std::max(view.x1, view.x0 + 12);  // room for the legend
    return view;
}

struct Drawing {
    std::string svg;
    std::string frames_json;  // for the slider: [[t, x0, y0, ...], ...]
};

Drawing draw(const Replay& replay, const std::vector<std::string>& ids, const std::vector<Zone>& zones,
             std::int64_t from, std::int64_t to, const std::string& title) {
    std::vector<const Frame*> frames;
    for (const Frame& frame : replay.frames) {
        if (frame.t >= from && frame.t <= to) frames.push_back(&frame);
    }
    std::set<int> landmarks;
    for (const Zone& zone : zones) landmarks.insert(zone.landmark);
    const Bounds view = view_of(zones, frames, landmarks);
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    const std::int64_t step = tick_step(span, 10);
    // Time labels on the axis stay apart: about 1.5 grid units each.
    const std::int64_t axis_step = tick_step(span, std::max(1L, std::lround((view.x1 - view.x0 - 1) / 1.5)));

    std::vector<std::size_t> rows;  // inputs with something on the timeline
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const bool fired = std::any_of(replay.events.begin(), replay.events.end(), [&](const Happening& e) {
            return e.input == i && e.t >= from && e.t <= to;
        });
        const bool held = std::any_of(replay.holds.begin(), replay.holds.end(), [&](const Hold& h) {
            return h.input == i && h.from <= to && (h.to < 0 || h.to >= from);
        });
        if (fired || held) rows.push_back(i);
    }
    Picture picture(view);
    picture.grid();
    for (const Zone& zone : zones) picture.zone(zone);

    // A faint figure at each time tick, the solid one at the last frame.
    std::int64_t next_tick = from;
    for (const Frame* frame : frames) {
        if (frame->t < next_tick) continue;
        picture.person(frame->pose, "body faint");
        next_tick = (frame->t / step + 1) * step;
    }
    if (!frames.empty()) picture.person(frames.back()->pose, "body", "now");

    std::ostringstream& out = picture.body();
    for (int landmark : landmarks) {
        const std::string name(landmark_name(landmark).name);
        out << "<g data-landmark=\"" << name << "\">";
        std::string points;
        auto flush = [&] {
            if (points.find(' ') != std::string::npos) out << "<polyline class=\"trail\" points=\"" << points << "\"/>";
            points.clear();
        };
        std::int64_t tick = (from + step - 1) / step * step;
        std::vector<GridPoint> labelled;
        for (const Frame* frame : frames) {
            const bool usable = frame->pose.usable[landmark];
            if (!usable || !frame->follows) flush();
            if (!usable) continue;
            const GridPoint p = frame->pose.at[landmark];
            points += (points.empty() ? "" : " ") + point(p);
            if (frame->t >= tick) {
                // The tick sits on the first frame at or after its time; a
                // place the landmark comes back to keeps its first label only.
                const std::int64_t at = frame->t / step * step;
                out << "<circle class=\"tick\" cx=\"" << num(p.x) << "\" cy=\"" << num(p.y)
                    << "\" r=\"0.1\" data-t=\"" << frame->t << "\"/>";
                if (std::none_of(labelled.begin(), labelled.end(), [&](const GridPoint& q) {
                        return std::hypot(p.x - q.x, p.y - q.y) < 0.6f;
                    })) {
                    out << "<text class=\"tick-label\" x=\"" << num(p.x + 0.15) << "\" y=\"" << num(p.y - 0.15)
                        << "\">" << num(at / 1000.0) << " s</text>";
                    labelled.push_back(p);
                }
                tick = at + step;
            }
        }
        flush();
        out << "<circle class=\"mark\" r=\"0.16\" visibility=\"hidden\"/></g>\n";
    }

    // The timeline: one row per input with events or holds, under a time axis.
    const double top = view.y1 + 0.5;
    const double row_height = 1.0;
    auto x_of = [&](std::int64_t t) {
        return view.x0 + 0.5 + (view.x1 - view.x0 - 1.0) * static_cast<double>(t - from) / static_cast<double>(span);
    };
    const double bottom = top + 1.0 + row_height * static_cast<double>(rows.size());
    out << "<g class=\"time\" data-from=\"" << from << "\" data-to=\"" << to << "\">";
    out << "<line class=\"timeline\" x1=\"" << num(x_of(from)) << "\" y1=\"" << num(top + 0.5) << "\" x2=\""
        << num(x_of(to)) << "\" y2=\"" << num(top + 0.5) << "\"/>";
    for (std::int64_t t = (from + axis_step - 1) / axis_step * axis_step; t <= to; t += axis_step) {
        out << "<line class=\"timeline\" x1=\"" << num(x_of(t)) << "\" y1=\"" << num(top + 0.35) << "\" x2=\""
            << num(x_of(t)) << "\" y2=\"" << num(top + 0.65) << "\"/><text class=\"units\" x=\"" << num(x_of(t))
            << "\" y=\"" << num(top + 0.25) << "\">" << num(t / 1000.0) << " s</text>";
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t input = rows[r];
        const double y = top + 1.0 + row_height * static_cast<double>(r);
        out << "<g data-input=\"" << xml(ids[input]) << "\"><text x=\"" << num(view.x0 + 0.5) << "\" y=\""
            << num(y + 0.3) << "\">" << xml(ids[input]) << "</text>";
        for (const Hold& hold : replay.holds) {
            if (hold.input != input || hold.from > to || (hold.to >= 0 && hold.to < from)) continue;
            const std::int64_t a = std::max(hold.from, from);
            const std::int64_t b = hold.to < 0 ? to : std::min(hold.to, to);
            out << "<rect class=\"hold\" x=\"" << num(x_of(a)) << "\" y=\"" << num(y + 0.45) << "\" width=\""
                << num(std::max(x_of(b) - x_of(a), 0.05)) << "\" height=\"0.3\" data-from=\"" << hold.from
                << "\" data-to=\"" << hold.to << "\"/>";
        }
        for (const Happening& event : replay.events) {
            if (event.input != input || event.t < from || event.t > to) continue;
            const double x = x_of(event.t);
            out << "<path class=\"event\" d=\"M" << num(x) << ',' << num(y + 0.35) << " l0.2,0.25 l-0.2,0.25 "
                << "l-0.2,-0.25 z\" data-t=\"" << event.t << "\"/>";
        }
        out << "</g>";
    }
    if (replay.calibrated_at >= from && replay.calibrated_at <= to) {
        const double x = x_of(replay.calibrated_at);
        out << "<line class=\"calibration\" x1=\"" << num(x) << "\" y1=\"" << num(top + 0.3) << "\" x2=\"" << num(x)
            << "\" y2=\"" << num(bottom) << "\" data-t=\"" << replay.calibrated_at << "\"/><text x=\""
            << num(x + 0.1) << "\" y=\"" << num(bottom - 0.1) << "\" class=\"calibration-label\">"
            << "calibrated</text>";
    }
    out << "<line class=\"cursor\" id=\"cursor\" x1=\"0\" y1=\"" << num(top + 0.3) << "\" x2=\"0\" y2=\""
        << num(bottom) << "\" visibility=\"hidden\"/></g>\n";

    // Legend and title.
    double x = view.x0 + 0.5;
    const double legend_y = bottom + 0.6;
    for (const ConstraintType type : {ConstraintType::required, ConstraintType::forbidden, ConstraintType::trigger,
                                      ConstraintType::interaction}) {
        out << "<rect class=\"zone " << spelling(type) << "\" x=\"" << num(x) << "\" y=\"" << num(legend_y - 0.3)
            << "\" width=\"0.4\" height=\"0.4\"/><text x=\"" << num(x + 0.5) << "\" y=\"" << num(legend_y)
            << "\">" << spelling(type) << "</text>";
        x += 0.7 + 0.22 * static_cast<double>(spelling(type).size());
    }
    out << "<text x=\"" << num(view.x0 + 0.5) << "\" y=\"" << num(legend_y + 0.6)
        << "\">dashed: low priority; dotted: mirrored</text>\n";
    out << "<text x=\"" << num(view.x0 + 0.5) << "\" y=\"" << num(bottom + 1.9) << "\">" << xml(title) << "</text>\n";

    Drawing drawing;
    drawing.svg = picture.svg(bottom + 2.4);
    std::ostringstream json;
    json << '[';
    for (const Frame* frame : frames) {
        json << (frame == frames.front() ? "" : ",") << '[' << frame->t;
        for (int slot = 0; slot < drawing_slots; ++slot) {
            if (frame->pose.usable[slot]) {
                json << ',' << num(frame->pose.at[slot].x) << ',' << num(frame->pose.at[slot].y);
            } else {
                json << ",null,null";
            }
        }
        json << ']';
    }
    json << ']';
    drawing.frames_json = json.str();
    return drawing;
}

// The page around the SVG: a slider over the frames moves the solid figure,
// a mark on each trail and a cursor on the timeline. Self-contained: inline
// style and script, no fonts or scripts from elsewhere.
std::string html(const Drawing& drawing, const std::string& title) {
    std::ostringstream bone_list;
    for (const auto& bone : bones) bone_list << (bone == bones.front() ? "" : ",") << bone[0] << ',' << bone[1];
    std::ostringstream page;
    page << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << xml(title)
         << "</title>\n<style>body{font-family:sans-serif;margin:1em}"
         << "svg,input{width:100%;max-width:50em}svg{height:auto}</style></head>\n<body>\n"
         << drawing.svg
         << "<p><input type=\"range\" id=\"time\" min=\"0\" value=\"0\"><br><span id=\"at\"></span></p>\n"
         << "<script>\n"
         << "const frames = " << drawing.frames_json << ";\n"
         << "const bones = [" << bone_list.str() << "];\n"
         << "const head = " << head_landmark << ";\n"
         << R"(const slider = document.getElementById('time');
const figure = document.getElementById('now');
const cursor = document.getElementById('cursor');
const time = document.querySelector('g.time');
const from = Number(time.dataset.from), to = Number(time.dataset.to);
const lines = figure ? figure.querySelectorAll('line') : [];
const ring = figure ? figure.querySelector('circle') : null;
const view = cursor.ownerSVGElement.viewBox.baseVal;
function show(index) {
  const f = frames[index];
  if (!f) return;
  const x = s => f[1 + 2 * s], y = s => f[2 + 2 * s];
  const shown = s => f[1 + 2 * s] !== null;
  lines.forEach((line, k) => {
    const a = bones[2 * k], b = bones[2 * k + 1];
    const visible = shown(a) && shown(b);
    line.setAttribute('visibility', visible ? 'visible' : 'hidden');
    if (!visible) return;
    line.setAttribute('x1', x(a)); line.setAttribute('y1', y(a));
    line.setAttribute('x2', x(b)); line.setAttribute('y2', y(b));
  });
  if (ring) {
    ring.setAttribute('visibility', shown(head) ? 'visible' : 'hidden');
    if (shown(head)) { ring.setAttribute('cx', x(head)); ring.setAttribute('cy', y(head)); }
  }
  document.querySelectorAll('g[data-landmark]').forEach(g => {
    const mark = g.querySelector('circle.mark');
    const s = landmarks[g.dataset.landmark];
    const visible = s !== undefined && shown(s);
    mark.setAttribute('visibility', visible ? 'visible' : 'hidden');
    if (visible) { mark.setAttribute('cx', x(s)); mark.setAttribute('cy', y(s)); }
  });
  const cx = view.x + 0.5 + (view.width - 1) * (f[0] - from) / Math.max(to - from, 1);
  cursor.setAttribute('x1', cx); cursor.setAttribute('x2', cx);
  cursor.setAttribute('visibility', 'visible');
  document.getElementById('at').textContent = f[0] + ' ms';
}
)" << "const landmarks = {";
    for (const LandmarkName& row : landmark_names) {
        page << (&row == &landmark_names.front() ? "" : ",") << '"' << row.name << "\":" << row.index;
    }
    page << R"(};
slider.max = Math.max(frames.length - 1, 0);
slider.value = slider.max;
slider.addEventListener('input', () => show(Number(slider.value)));
show(Number(slider.value));
</script>
</body></html>
)";
    return page.str();
}

// The grid picture: a person at rest, synthesised and replayed like any
// recording, with the shoulders, the head and the grid units labelled.
std::string grid_picture() {
    Tracker tracker(tova_create(R"({"schema_version": 2, "inputs": []})"), tova_destroy);
    std::string packets;
    synthesise(read_scene(R"({"duration_ms": 100})"), [&](const tova_frame_packet& packet) {
        packets.append(reinterpret_cast<const char*>(&packet), sizeof packet);
        return true;
    });
    const Replay replay = replay_packets(tracker.get(), packets, false);
    const Pose& pose = replay.frames.back().pose;
    Picture picture(Bounds{-4, -2, 13, 14});
    picture.grid();
    std::ostringstream& out = picture.body();
    out << "<line class=\"axis\" x1=\"-4\" y1=\"3.5\" x2=\"13\" y2=\"3.5\"/>"
        << "<line class=\"axis\" x1=\"4.5\" y1=\"-2\" x2=\"4.5\" y2=\"14\"/>\n";
    picture.person(pose, "body", "person");
    auto label = [&](int slot, const std::string& name, double dx, double dy, const char* anchor) {
        const GridPoint p = pose.at[slot];
        out << "<circle class=\"mark\" cx=\"" << num(p.x) << "\" cy=\"" << num(p.y) << "\" r=\"0.16\"/>"
            << "<text x=\"" << num(p.x + dx) << "\" y=\"" << num(p.y + dy) << "\" text-anchor=\"" << anchor << "\">"
            << name << "(" << num(p.x) << ", " << num(p.y) << ")</text>\n";
    };
    label(right_shoulder, "right shoulder ", -0.2, -0.3, "end");
    label(left_shoulder, "left shoulder ", 0.2, -0.3, "start");
    label(head_landmark, "head ", 1.5, -0.2, "start");
    label(neck_slot, "", 0.2, 0.6, "start");
    out << "<text x=\"12.8\" y=\"3.3\" text-anchor=\"end\">x &#8594;</text>"
        << "<text x=\"4.7\" y=\"13.8\">y &#8595;</text>\n"
        << "<text x=\"-3.5\" y=\"15\">grid units: one unit is 0.2 shoulder widths; "
        << "the person's right side has small x</text>\n";
    return picture.svg(15.5);
}

// Writes the picture whole or not at all.
int save(const std::string& path, const std::string& text, std::ostream& err) {
    const auto failure = write_file(path, [&](std::FILE* target) {
        return std::fwrite(text.data(), 1, text.size(), target) == text.size();
    });
    if (failure) {
        err << printable(*failure) << '\n';
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace

int render(const RenderOptions& options, std::ostream& err) {
    const std::string& output = options.output;
    const auto ends_with = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return output.size() > n && output.compare(output.size() - n, n, suffix) == 0;
    };
    const bool page = ends_with(".html");
    if (!page && !ends_with(".svg")) {
        err << "render: the output must end in .svg or .html: " << printable(output) << '\n';
        return exit_usage;
    }
    if (options.grid) {
        if (!options.config.empty() || !options.recording.empty() || !options.input.empty() ||
            options.from_ms >= 0 || options.to_ms >= 0) {
            err << "render: --grid draws the grid alone; it takes no files, --input, --from or --to\n";
            return exit_usage;
        }
        return save(output, grid_picture(), err);
    }
    if (options.config.empty() || options.recording.empty()) {
        err << "render: needs CONFIG and RECORDING (or --grid)\n";
        return exit_usage;
    }
    if (options.from_ms > latest_ms || options.to_ms > latest_ms) {
        err << "render: --from and --to go up to " << latest_ms << " ms\n";
        return exit_usage;
    }
    if (options.from_ms >= 0 && options.to_ms >= 0 && options.to_ms < options.from_ms) {
        err << "render: --to " << options.to_ms << " is before --from " << options.from_ms << '\n';
        return exit_usage;
    }
    const std::string& config_path = options.config;
    const std::string& recording_path = options.recording;
    for (const std::string& path : {config_path, recording_path}) {
        if (same_file(path, output)) {
            err << printable(output) << " is the input " << printable(path)
                << " itself; the picture needs a file of its own\n";
            return exit_usage;
        }
    }

    const FileText config = read_configuration_file(config_path);
    if (!config.text) {
        err << printable(config.error) << '\n';
        return exit_failed;
    }
    Tracker tracker(tova_create(config.text->c_str()), tova_destroy);
    if (!tracker) {
        err << printable(config_path + ": " + tova_last_error()) << '\n';
        return exit_failed;
    }
    const Configuration configuration = parse_configuration(*config.text);
    const std::vector<std::string> ids = inspect::input_ids(tracker.get());
    std::vector<Zone> zones;
    bool body_space = false;
    if (!options.input.empty()) {
        const auto index = find_input(tracker.get(), config_path, options.input, err);
        if (!index) return exit_failed;
        const Input& input = configuration.inputs[*index];
        body_space = input.space == Space::body;
        add_zones(input, false, zones);
    } else {
        for (const Input& input : configuration.inputs) add_zones(input, true, zones);
    }

    const FileText recording = read_recording_file(recording_path, max_recording_bytes);
    if (!recording.text) {
        err << printable(recording.error) << '\n';
        return exit_failed;
    }
    if (recording.text->empty()) {
        err << printable(recording_path) << ": no frame packets to draw\n";
        return exit_failed;
    }
    const Replay replay = replay_packets(tracker.get(), *recording.text, body_space);
    const std::int64_t from = options.from_ms >= 0 ? options.from_ms : std::min(replay.first_t, latest_ms);
    const std::int64_t to = options.to_ms >= 0 ? options.to_ms : std::clamp(replay.last_t, from, latest_ms);
    // A picture of nothing would pass for a recording in which nothing moved.
    if (replay.frames.empty()) {
        err << printable(recording_path) << ": no frame is tracked (calibration never completes); nothing to draw\n";
        return exit_failed;
    }
    if (std::none_of(replay.frames.begin(), replay.frames.end(), [&](const Frame& f) { return f.t >= from && f.t <= to; })) {
        err << printable(recording_path) << ": no tracked frame from " << from << " to " << to
            << " ms (tracked frames run from " << replay.frames.front().t << " to " << replay.frames.back().t
            << " ms); nothing to draw\n";
        return exit_failed;
    }
    const std::string title = (options.input.empty() ? "every input" : "input " + options.input) + ", " +
                        std::to_string(from) + " to " + std::to_string(to) + " ms, " +
                        (body_space ? "body" : "calibrated") + " grid";
    const Drawing drawing = draw(replay, ids, zones, from, to, title);
    return save(output, page ? html(drawing, title) : drawing.svg, err);
}

}  // namespace tova::tool
