// The SVG writer of `tova render`, by hand: one user unit is one grid unit.
// Numbers and text as SVG writes them, the inline style, and a Picture that
// draws the grid, stick figures and zones and closes into a whole document.
#pragma once

#include <algorithm>
#include <array>
#include <sstream>
#include <string>

#include "config/configuration.hpp"
#include "inspect/zones.hpp"
#include "render_replay.hpp"
#include "tracking/body_space.hpp"

namespace tova::tool {

// Numbers as SVG text: two decimals, no trailing zeros, never "-0".
std::string num(double value);

// Text from the configuration, safe inside an element or an attribute: control
// characters as printable() writes them, markup characters as entities, and
// U+FFFE and U+FFFF, which XML does not allow, as \uFFFE and \uFFFF.
std::string xml(const std::string& text);

// "x,y" as a polyline writes a point.
std::string point(const GridPoint& p);

// The stick figure: pairs of drawing slots.
inline constexpr std::array<std::array<int, 2>, 19> bones{{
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

// A zone as the picture draws it: where the matcher tests it, and how it
// looks (dashed for low priority, dotted for a mirror image).
struct LabelledZone {
    inspect::Zone zone;
    // "step/constraint", after "input: " when several inputs are drawn, and
    // " (mirrored)" after a mirror image's, which shows only as a tooltip.
    std::string label;
};

// A rectangle in grid units.
struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// An SVG document over `view`, written in the order it is drawn.
class Picture {
public:
    explicit Picture(const Bounds& view) : view_(view) {}

    // For what the drawings above write themselves.
    std::ostringstream& body() { return body_; }

    // Grid lines and unit labels over the view, every grid unit; what lies
    // below view.y1 (the timeline) is left out.
    void grid();

    // The stick figure, in class `cls`; `id` names it for the slider.
    void person(const Pose& pose, const char* cls, const char* id = nullptr);

    void zone(const LabelledZone& zone);

    // The whole document, `height` grid units down from the view's top edge.
    std::string svg(double height) const;

private:
    Bounds view_;
    std::ostringstream body_;
};

}  // namespace tova::tool
