// Reading the files a user hands the tool. Every failure becomes a message
// for the user; nothing here throws for a bad path or a bad file. Paths are
// UTF-8 text everywhere in the tool (on Windows too, where the command line
// is read as UTF-16 and converted); only the calls here turn them into what
// the system's file functions take.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tova::tool {

// The program's arguments after its name, as UTF-8. On Windows they are read
// from the UTF-16 command line (argv holds them in the ANSI code page, which
// loses characters), and the standard streams are switched to binary: the
// tool writes the same bytes, LF line ends and packets alike, on every system.
std::vector<std::string> program_arguments(int argc, char** argv);

#ifdef _WIN32
// UTF-8 and UTF-16 text, one into the other; an invalid sequence becomes
// U+FFFD.
std::wstring utf16(const std::string& text);
std::string utf8(const std::wstring& text);

// The system's words for a Win32 or Winsock error code, without the closing
// period and line break, to read like strerror's.
std::string system_message(unsigned long error);
#endif

// A UTF-8 path in the form the system's file functions take (UTF-16 on
// Windows; the same bytes elsewhere). A byte sequence that is not UTF-8
// becomes U+FFFD on Windows and names no existing file.
std::filesystem::path native_path(const std::string& path);

// std::fopen of a UTF-8 path.
std::FILE* open_file(const std::string& path, const char* mode);

// A descriptor of the file at `path` opened for reading (binary, not
// inherited by child processes); -1 with errno.
int open_read_only(const std::string& path);

// A descriptor of a file newly created at `path` for writing (binary, not
// inherited by child processes, mode 0600 where modes exist); -1 with errno
// when it cannot be made, EEXIST when something is already there.
int create_new_file(const std::string& path);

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

// Why the file at `path` cannot be read as a recording, said before it is
// opened: it cannot be looked at, it is a directory, or it is a regular file
// that does not hold whole frame packets. Nothing when it may be read (a
// pipe or a device is read as it comes).
std::optional<std::string> recording_fault(const std::string& path);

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
