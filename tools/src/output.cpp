/*
 * Maps output names to kinds and back, picks the default kind for the build, and opens the chosen
 * output. The log output is a callable that ignores each key operation. The other outputs are
 * opened by functions that report failure through error.
 */
#include "output.hpp"

#include <cstdlib>

namespace tova::tool {

const char* output_name(OutputKind kind) {
    switch (kind) {
        case OutputKind::log: return "log";
        case OutputKind::x11: return "x11";
        case OutputKind::uinput: return "uinput";
        case OutputKind::windows: return "windows";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

std::optional<OutputKind> output_kind(const std::string& name) {
    // Matching is exact and case-sensitive; an unknown name gives nothing.
    for (const OutputKind kind : {OutputKind::log, OutputKind::x11, OutputKind::uinput, OutputKind::windows}) {
        if (name == output_name(kind)) return kind;
    }
    return std::nullopt;
}

OutputKind default_output() {
#if defined(TOVA_OUTPUT_WINDOWS)
    return OutputKind::windows;
#elif defined(TOVA_OUTPUT_X11)
    const char* display = std::getenv("DISPLAY");
    // X11 is chosen only when DISPLAY is set and non-empty; otherwise the log output is used.
    return display != nullptr && *display != '\0' ? OutputKind::x11 : OutputKind::log;
#else
    return OutputKind::log;
#endif
}

std::optional<Output> open_output(OutputKind kind, const Configuration& configuration, std::string& error) {
    switch (kind) {
        case OutputKind::log: return Output{[](const play::KeyOp&) {}, {}};
        case OutputKind::x11: return open_x11(configuration, error);
        case OutputKind::uinput: return open_uinput(configuration, error);
        case OutputKind::windows: return open_windows(configuration, error);
    }
    // Reached only for a value outside the enumeration.
    error = "unknown output";
    return std::nullopt;
}

}  // namespace tova::tool
