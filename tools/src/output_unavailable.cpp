// The system outputs this build of the tool lacks, because its platform or
// the package it needs was missing when it was configured: each refuses to
// start and says what the build needed.
#include "output.hpp"

namespace tova::tool {

#ifndef TOVA_OUTPUT_X11
std::optional<Output> open_x11(const Configuration&, std::string& error) {
    error = "this tova was built without the x11 output: it is built on Linux where Xlib and XTest "
            "(Debian: libx11-dev, libxtst-dev) are installed";
    return std::nullopt;
}
#endif

#ifndef TOVA_OUTPUT_UINPUT
std::optional<Output> open_uinput(const Configuration&, std::string& error) {
    error = "this tova was built without the uinput output: it is built on Linux where libevdev "
            "(Debian: libevdev-dev) is installed";
    return std::nullopt;
}
#endif

#ifndef TOVA_OUTPUT_WINDOWS
std::optional<Output> open_windows(const Configuration&, std::string& error) {
    error = "the windows output exists only in the Windows build of tova";
    return std::nullopt;
}
#endif

}  // namespace tova::tool
