// Where `tova play` sends key operations: the log (text or JSON lines), an X
// server through XTest, a Linux uinput device, or Windows SendInput. An
// output is opened before any packet is read, so a backend that cannot start
// fails first, with what to do.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "config/configuration.hpp"
#include "play/key_op.hpp"

namespace tova::tool {

enum class OutputKind { log, x11, uinput, windows };

struct Output {
    std::function<void(const play::KeyOp&)> send;  // hand one operation to the system, in order
    std::function<void()> close;                   // after every key is up; may be empty
};

// Opens the backend for this configuration: refuses, in `error`, keys or
// texts the backend cannot produce (naming the input and the code) and a
// backend that cannot start (no DISPLAY, no /dev/uinput, ...).
std::optional<Output> open_x11(const Configuration& configuration, std::string& error);
std::optional<Output> open_uinput(const Configuration& configuration, std::string& error);
std::optional<Output> open_windows(const Configuration& configuration, std::string& error);

// "log", "x11", "uinput", "windows".
const char* output_name(OutputKind kind);
std::optional<OutputKind> output_kind(const std::string& name);

// Where keys go when --output is not given: windows in the Windows build;
// x11 where this build has it and DISPLAY is set; otherwise the log. uinput
// is never chosen for the user: it reaches every program of the machine.
OutputKind default_output();

// The backend of `kind`. The log hands nothing to the system: the timeline
// `tova play` prints is the log.
std::optional<Output> open_output(OutputKind kind, const Configuration& configuration, std::string& error);

}  // namespace tova::tool
