/*
 * Writes SVG text by hand in grid units. num and xml format numbers and text, and point joins a
 * coordinate pair. Picture appends elements to body_ in the order its methods are called, and
 * svg() wraps them with the viewBox, the inline style and a white background. Later elements paint
 * over earlier ones, so the order of calls to grid, zone and person decides what covers what.
 */
#include "render_svg.hpp"

#include <cmath>
#include <cstdio>

#include "config/landmarks.hpp"
#include "terminal.hpp"

namespace tova::tool {
namespace {

// Used only for the width and height attributes; the viewBox stays in grid units.
constexpr double pixels_per_unit = 24.0;
constexpr double head_radius = 1.2;

// Since one user unit is one grid unit, these px sizes and stroke widths are fractions of a grid
// unit.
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

}  // namespace

std::string num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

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
        // Apostrophes pass through unchanged; every attribute written here uses double quotes.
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

void Picture::grid() {
    body_ << "<g class=\"grid\">";
    // ceil starts at the first whole unit at or after x0: with x0 = -0.5 and x1 = 9, lines fall at
    // 0 through 9.
    for (double x = std::ceil(view_.x0); x <= view_.x1; ++x) {
        body_ << "<line x1=\"" << num(x) << "\" y1=\"" << num(view_.y0) << "\" x2=\"" << num(x) << "\" y2=\""
              << num(view_.y1) << "\"/>";
    }
    for (double y = std::ceil(view_.y0); y <= view_.y1; ++y) {
        body_ << "<line x1=\"" << num(view_.x0) << "\" y1=\"" << num(y) << "\" x2=\"" << num(view_.x1)
              << "\" y2=\"" << num(y) << "\"/>";
    }
    body_ << "</g>\n<g class=\"units\">";
    // Labels skip the first unit and keep 0.5 clear of the far edge: with x0 = 0 and x1 = 9,
    // labels go from 1 to 8.
    for (double x = std::ceil(view_.x0 + 1); x <= view_.x1 - 0.5; ++x) {
        body_ << "<text x=\"" << num(x) << "\" y=\"" << num(view_.y0 + 0.4) << "\">" << num(x) << "</text>";
    }
    for (double y = std::ceil(view_.y0 + 0.5); y <= view_.y1 - 0.5; ++y) {
        // The 0.12 drop lowers the text onto its grid line.
        body_ << "<text x=\"" << num(view_.x0 + 0.3) << "\" y=\"" << num(y + 0.12) << "\">" << num(y)
              << "</text>";
    }
    body_ << "</g>\n";
}

void Picture::person(const Pose& pose, const char* cls, const char* id) {
    body_ << "<g class=\"" << cls << "\"" << (id ? std::string(" id=\"") + id + "\"" : "") << ">";
    for (const auto& bone : bones) {
        // Every bone gets a line, hidden when either end is unusable, so the page script's k-th
        // line always belongs to bone k and can be shown later.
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

void Picture::zone(const LabelledZone& drawn) {
    const inspect::Zone& zone = drawn.zone;
    const Cell& c = zone.cell;
    // The zone's type spelling is combined with "low" and "mirrored", which the style turns into
    // dashes and lighter fills. Cell coordinates are written as they are, without num(). The title
    // element gives the full label as a tooltip.
    body_ << "<rect class=\"zone " << spelling(zone.type) << (zone.priority == Priority::low ? " low" : "")
          << (zone.mirrored ? " mirrored" : "") << "\" x=\"" << c.x << "\" y=\"" << c.y << "\" width=\"" << c.width
          << "\" height=\"" << c.height << "\" data-landmark=\"" << landmark_name(zone.landmark).name
          << "\"><title>" << xml(drawn.label) << "</title></rect>";
    // Mirror images get no visible label; theirs shows only in the tooltip.
    if (!zone.mirrored) {
        body_ << "<text class=\"zone-label\" x=\"" << num(c.x + 0.1) << "\" y=\"" << num(c.y + 0.4) << "\">"
              << xml(drawn.label) << "</text>";
    }
    body_ << '\n';
}

std::string Picture::svg(double height) const {
    const double width = view_.x1 - view_.x0;
    // The height runs from view_.y0 down to `height`, which can reach below view_.y1 for the
    // timeline: with y0 = -1 and height 25, total is 26, which is 624 px.
    const double total = height - view_.y0;
    std::ostringstream text;
    // The background rect comes before body_ so that everything else paints over white.
    text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width * pixels_per_unit) << "\" height=\""
         << num(total * pixels_per_unit) << "\" viewBox=\"" << num(view_.x0) << ' ' << num(view_.y0) << ' '
         << num(width) << ' ' << num(total) << "\">\n"
         << style << "\n<rect x=\"" << num(view_.x0) << "\" y=\"" << num(view_.y0) << "\" width=\"" << num(width)
         << "\" height=\"" << num(total) << "\" fill=\"#fff\"/>\n"
         << body_.str() << "</svg>\n";
    return text.str();
}

}  // namespace tova::tool
