// Reading the files a user hands the tool. Every failure becomes a message
// for the user; nothing here throws for a bad path or a bad file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace tova::tool {

// The whole content of a file, or a message saying why it cannot be used:
// missing, unreadable, a directory, or larger than `limit` bytes.
struct FileText {
    std::optional<std::string> text;
    std::string error;
};

FileText read_file(const std::string& path, std::uintmax_t limit);

// A configuration file: at most 1 MiB (refused with the library's message)
// and no NUL byte, since the C interface reads the text up to its first NUL.
FileText read_configuration_file(const std::string& path);

// The message for a recording of `size` bytes that is not whole frame
// packets; a file of JSON text (a configuration, a scene) is named as such.
std::string torn_recording(const std::string& path, std::uintmax_t size);

// A recording file: whole frame packets back to back, at most `limit` bytes.
FileText read_recording_file(const std::string& path, std::uintmax_t limit);

// Writes the file at `path` through `fill`, which returns false when a write
// failed. A regular or new file is written whole or not at all: into a
// temporary file in the same folder, then renamed over the old one (through a
// link, the file it points at), keeping the old file's permissions. Anything
// else (a terminal, /dev/null, a pipe) is written in place. Returns a message
// for the user when that fails.
std::optional<std::string> write_file(const std::string& path, const std::function<bool(std::FILE*)>& fill);

// True when both paths name the same existing file, whichever way they are
// spelt (`..`, links).
bool same_file(const std::string& a, const std::string& b);

}  // namespace tova::tool
