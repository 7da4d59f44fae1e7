// The HTML page of `tova render`: the drawing with a slider over its frames
// that moves the solid figure, a mark on each trail and a cursor on the
// timeline. Self-contained: inline style and script, no fonts or scripts
// from elsewhere.
#pragma once

#include <string>

#include "render_drawing.hpp"

namespace tova::tool {

std::string html(const Drawing& drawing, const std::string& title);

}  // namespace tova::tool
