/*
 * Wraps a Drawing in a standalone HTML page: the SVG goes inline, followed by a range slider and a
 * script that carries the frames JSON, the bone pairs, the head slot and a map from landmark names
 * to slots. The script's show(index) reads one frame row [t, x0, y0, ...] and moves each line of
 * the figure with id "now" to its bone's ends. It places the head circle and each landmark group's
 * mark circle, hides whatever touches a null slot, and slides the timeline cursor to the frame's
 * time. The slider starts on the last frame.
 */
#include "render_page.hpp"

#include <sstream>

#include "config/landmarks.hpp"
#include "render_svg.hpp"

namespace tova::tool {

std::string html(const Drawing& drawing, const std::string& title) {
    std::ostringstream bone_list;
    // Bones are flattened into one list of slot pairs, so bone k's ends sit at indexes 2k and
    // 2k+1, which is how show() reads them; the leading comma is skipped by comparing each bone
    // with the first one.
    for (const auto& bone : bones) bone_list << (bone == bones.front() ? "" : ",") << bone[0] << ',' << bone[1];
    std::ostringstream page;
    // The script expects the SVG to hold an element with id "cursor" and a g.time group carrying
    // data-from and data-to; only the "now" figure may be absent. The cursor's x is view.x + 0.5 +
    // (view.width - 1) * (t - from) / max(to - from, 1): with a view from 0 that is 21 wide, from
    // 0 and to 2000, a frame at 1000 ms lands at 10.5.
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
    // The map is written after show() is defined but before the final show() call; show reads this
    // const, so calling show any earlier would reach it before its declaration.
    for (const LandmarkName& row : landmark_names) {
        page << (&row == &landmark_names.front() ? "" : ",") << '"' << row.name << "\":" << row.index;
    }
    // With no frames, slider.max is 0 and show(0) finds no row and returns, so the figure and the
    // cursor stay as the SVG drew them.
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

}  // namespace tova::tool
