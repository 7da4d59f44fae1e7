/*
 * Draws a replay as SVG in grid units. draw() keeps the frames inside [from, to], fits a view to
 * the zones and the landmarks they name, then writes the grid, the zones, faint figures at time
 * ticks, a solid figure at the last frame, one trail per landmark and a timeline with one row per
 * input, followed by a legend and a title. It also returns the kept frames as JSON rows of time
 * and per-slot coordinates. labelled_zones gives the zones and labels draw() takes, and
 * grid_picture draws the resting pose on the grid with axes. Everything is streamed into the
 * Picture's body() and then wrapped by svg(height).
 */
#include "render_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "config/landmarks.hpp"
#include "inspect/zones.hpp"
#include "tracking/frame.hpp"

namespace tova::tool {
namespace {

// A round step between time ticks: at most about `ticks` over `span` ms.
std::int64_t tick_step(std::int64_t span, std::int64_t ticks) {
    // Picks the first round step that gives at most `ticks` intervals. For span 9000 and 10 ticks:
    // 9000/100 = 90, /200 = 45, /250 = 36, /500 = 18, /1000 = 9, so the step is 1000. Past 60000 *
    // ticks the step becomes a multiple of a minute: span 1,500,000 gives 60000 * (2 + 1) =
    // 180000.
    for (std::int64_t step : {100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 30000, 60000}) {
        if (span / step <= ticks) return step;
    }
    return 60000 * (span / (60000 * ticks) + 1);
}

// The view: what is drawn, inside the grid, with a unit of margin for labels.
Bounds view_of(const std::vector<LabelledZone>& zones, const std::vector<const Frame*>& frames,
               const std::set<int>& landmarks) {
    // The bounds start from a fixed box, so the view is never smaller than a resting upper body;
    // each add() can only widen them.
    Bounds b{2, 0, 7, 12};  // shoulders to hips of a person at rest
    for (const LabelledZone& drawn : zones) {
        const Cell& cell = drawn.zone.cell;
        b.add(cell.x, cell.y);
        b.add(cell.x + cell.width, cell.y + cell.height);
    }
    for (const Frame* frame : frames) {
        for (int slot = 0; slot < drawing_slots; ++slot) {
            // Legs below the hips are left to the view's edge unless traced.
            const bool shown = landmarks.count(slot) != 0 || slot <= TOVA_LANDMARK_RIGHT_HIP;
            if (frame->pose.usable[slot] && shown) b.add(frame->pose.at[slot].x, frame->pose.at[slot].y);
        }
    }
    // Bounds are clamped to the grid, rounded outward and widened by one unit on each side. For x
    // from 2.3 to 6.8 that gives 1 to 8, and the legend rule below then widens x1 to 13.
    auto clamp = [](double v) { return std::clamp(v, double(grid_first), double(grid_end)); };
    Bounds view{std::floor(clamp(b.x0)) - 1, std::floor(clamp(b.y0)) - 1, std::ceil(clamp(b.x1)) + 1,
                std::ceil(clamp(b.y1)) + 1};
    view.x1 = std::max(view.x1, view.x0 + 12);  // room for the legend
    return view;
}

}  // namespace

// With `named` a label reads like "wave: s1/left (mirrored)". The input-id prefix is dropped when
// `named` is false, and the step prefix when the zone has no step. The at() call throws for an
// index out of range, but only when `named` is set.
std::vector<LabelledZone> labelled_zones(const tova_tracker* tracker, const Configuration& configuration,
                                         std::size_t input, bool named) {
    std::vector<LabelledZone> list;
    for (inspect::Zone& zone : inspect::zones(tracker, input)) {
        LabelledZone drawn;
        drawn.label = (named ? configuration.inputs.at(input).id + ": " : "") + (zone.step ? zone.step_id + "/" : "") + zone.id +
                      (zone.mirrored ? " (mirrored)" : "");
        drawn.zone = std::move(zone);
        list.push_back(std::move(drawn));
    }
    return list;
}

Drawing draw(const Replay& replay, const std::vector<std::string>& ids, const std::vector<LabelledZone>& zones,
             std::int64_t from, std::int64_t to, const std::string& title) {
    // These point into replay.frames, so the replay must outlive this call; the caller's does.
    std::vector<const Frame*> frames;
    for (const Frame& frame : replay.frames) {
        if (frame.t >= from && frame.t <= to) frames.push_back(&frame);
    }
    // A std::set keeps one entry per landmark in ascending order, so each trail is drawn once, in
    // index order.
    std::set<int> landmarks;
    for (const LabelledZone& drawn : zones) landmarks.insert(drawn.zone.landmark);
    const Bounds view = view_of(zones, frames, landmarks);
    // The span is at least 1, so x_of and tick_step never divide by zero when from equals to.
    const std::int64_t span = std::max<std::int64_t>(to - from, 1);
    const std::int64_t step = tick_step(span, 10);
    // Time labels on the axis stay apart: about 1.5 grid units each.
    const std::int64_t axis_step = tick_step(span, std::max(1L, std::lround((view.x1 - view.x0 - 1) / 1.5)));

    std::vector<std::size_t> rows;  // inputs with something on the timeline
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A hold with `to` below 0 is still open, so it overlaps every span that ends at or after
        // its start.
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
    for (const LabelledZone& drawn : zones) picture.zone(drawn);

    // A faint figure at each time tick, the solid one at the last frame.
    std::int64_t next_tick = from;
    // The first frame at or after each tick gets a faint figure, and the next tick is the step
    // multiple after that frame. With step 1000 and frames at 0, 33, …, 1010, figures fall at 0
    // and 1010, and the tick after is 2000.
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
        // A polyline needs a space in `points`, i.e. at least two points; a lone point is dropped.
        // The trail breaks where the landmark is unusable or where the frame doesn't follow the
        // one before.
        auto flush = [&] {
            if (points.find(' ') != std::string::npos) out << "<polyline class=\"trail\" points=\"" << points << "\"/>";
            points.clear();
        };
        // Rounds `from` up to a step multiple: from 1250 with step 1000 gives a first tick at
        // 2000.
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
    // Maps `from` to view.x0 + 0.5 and `to` to view.x1 - 0.5. With a view from 1 to 13 and the
    // midpoint of the span: 1.5 + 11 * 0.5 = 7.
    auto x_of = [&](std::int64_t t) {
        return view.x0 + 0.5 + (view.x1 - view.x0 - 1.0) * static_cast<double>(t - from) / static_cast<double>(span);
    };
    // One unit is taken by the time axis, then one row per input.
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
            // Holds are clipped to the span, and an open hold runs to `to`. A width of at least
            // 0.05 keeps a zero-length hold visible. data-to keeps the hold's own `to`, which
            // stays negative for an open hold.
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
            // Draws a diamond 0.4 wide and 0.5 tall, centred on the event's x.
            out << "<path class=\"event\" d=\"M" << num(x) << ',' << num(y + 0.35) << " l0.2,0.25 l-0.2,0.25 "
                << "l-0.2,-0.25 z\" data-t=\"" << event.t << "\"/>";
        }
        out << "</g>";
    }
    // The calibration line is drawn only when calibration falls inside the span.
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
        // Each legend entry moves x on by 0.7 plus 0.22 per letter of its spelling, an estimate of
        // the text's width.
        x += 0.7 + 0.22 * static_cast<double>(spelling(type).size());
    }
    out << "<text x=\"" << num(view.x0 + 0.5) << "\" y=\"" << num(legend_y + 0.6)
        << "\">dashed: low priority; dotted: mirrored</text>\n";
    out << "<text x=\"" << num(view.x0 + 0.5) << "\" y=\"" << num(bottom + 1.9) << "\">" << xml(title) << "</text>\n";

    Drawing drawing;
    // A height of bottom + 2.4 leaves room for the legend and note rows and for the title at
    // bottom + 1.9.
    drawing.svg = picture.svg(bottom + 2.4);
    std::ostringstream json;
    json << '[';
    for (const Frame* frame : frames) {
        // One array per frame: its time, then x and y for each of the drawing_slots slots, with
        // null,null for an unusable slot; for example [[1200,4.5,3.1,null,null,…]]. Comparing with
        // frames.front() leaves out the comma before the first row.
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

std::string grid_picture() {
    const Pose pose = pose_at_rest();
    // The bounds are fixed. The axes cross at x 4.5 and y 3.5, and the resting pose's shoulders,
    // head and neck are each labelled with their coordinates.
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
    // The neck gets no name, only its coordinates.
    label(neck_slot, "", 0.2, 0.6, "start");
    out << "<text x=\"12.8\" y=\"3.3\" text-anchor=\"end\">x &#8594;</text>"
        << "<text x=\"4.7\" y=\"13.8\">y &#8595;</text>\n"
        << "<text x=\"-3.5\" y=\"15\">grid units: one unit is 0.2 shoulder widths; "
        << "the person's right side has small x</text>\n";
    return picture.svg(15.5);
}

}  // namespace tova::tool
