/*
 * Gives the tool UTF-8 paths on every system, converting them to UTF-16 on Windows only at the
 * system calls. Reads are size-limited and turn each failure into a message string rather than an
 * exception, and the configuration and recording readers add their own checks on top of read_file.
 * Writes go through write_file, which sends regular and new files through a temporary file renamed
 * into place and writes anything else in place. same_file and recording_fault let commands refuse
 * bad paths before opening them.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "config/configuration.hpp"
#include "config/messages.hpp"
#include "tova.h"

namespace tova::tool {

#ifdef _WIN32
// Measures the converted length with a first call and converts with a second. Empty text returns
// at once, since a zero length makes the conversion call fail.
std::wstring utf16(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Same two-call pattern, in the other direction.
std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// FormatMessageW allocates the text, which LocalFree releases. Trailing spaces, periods, CR and LF
// are trimmed, so "Access is denied.\r\n" becomes "Access is denied"; without a system text the
// result is "error " followed by the number.
std::string system_message(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? utf8(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && std::strchr(" .\r\n", message.back()) != nullptr) message.pop_back();
    return message;
}
#endif

std::vector<std::string> program_arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name; a null result from CommandLineToArgvW leaves the list
    // empty.
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    // Binary mode stops the C runtime from turning LF into CRLF and from altering packet bytes on
    // the standard streams.
    for (FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    // A console shows the UTF-8 the tool writes as UTF-8.
    SetConsoleOutputCP(CP_UTF8);
    return arguments;
#else
    // Skips argv[0] only when argc is positive, so argc 0 yields an empty list.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

std::filesystem::path native_path(const std::string& path) {
#ifdef _WIN32
    return std::filesystem::path(utf16(path));
#else
    return std::filesystem::path(path);
#endif
}

std::FILE* open_file(const std::string& path, const char* mode) {
#ifdef _WIN32
    return _wfopen(utf16(path).c_str(), utf16(mode).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

int open_read_only(const std::string& path) {
#ifdef _WIN32
    return _wopen(utf16(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

int create_new_file(const std::string& path) {
#ifdef _WIN32
    return _wopen(utf16(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
}

FileText read_file(const std::string& path, std::uintmax_t limit) {
    std::error_code code;
    // status is taken first so that a directory gets its own message rather than a stream error.
    const auto status = std::filesystem::status(native_path(path), code);
    if (code) {
        return {std::nullopt, "cannot read " + path + ": " + code.message()};
    }
    if (std::filesystem::is_directory(status)) {
        return {std::nullopt, path + " is a directory, not a file"};
    }
    std::ifstream in(native_path(path), std::ios::binary);
    if (!in) {
        return {std::nullopt, "cannot read " + path + ": " + std::strerror(errno)};
    }
    // Read at most one byte beyond the limit: enough to know the file is too
    // large without loading a huge (or endless) file.
    std::string text;
    // Example with a 1 MiB limit and 64 KiB chunks: a file of exactly 1048576 bytes takes one more
    // read that returns nothing, and it passes. A larger file stops after at most 65536 bytes past
    // the limit and is refused.
    char buffer[65536];
    while (in && text.size() <= limit) {
        in.read(buffer, static_cast<std::streamsize>(sizeof buffer));
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // bad() marks a real read error; the failbit set at end of file is the normal way out of the
    // loop.
    if (in.bad()) {
        return {std::nullopt, "cannot read " + path + ": read error"};
    }
    if (text.size() > limit) {
        return {std::nullopt, path + " is larger than " + std::to_string(limit) + " bytes"};
    }
    return {std::move(text), {}};
}

FileText read_configuration_file(const std::string& path) {
    FileText file = read_file(path, max_configuration_bytes);
    // Recognises read_file's size message by its wording and swaps in the library's text; other
    // errors pass through unchanged.
    if (!file.text && file.error.find("is larger than") != std::string::npos) {
        // The library's words, as `tova check` gives them for every refused file.
        file.error = path + ": " + std::string(std::string_view(messages::configuration_too_large));
    }
    // Checked only after a successful read.
    if (file.text && file.text->find('\0') != std::string::npos) {
        return {std::nullopt, path + " contains a NUL byte; a configuration is UTF-8 JSON text"};
    }
    return file;
}

std::string torn_recording(const std::string& path, std::uintmax_t size) {
    // A configuration or a scene given in the recording's place: JSON text.
    std::ifstream in(native_path(path), std::ios::binary);
    char first = ' ';
    // Skips leading spaces, tabs and line ends. A NUL or any other byte stops the scan, and an
    // empty file leaves the stream failed.
    while (in.get(first) && first != '\0' && std::strchr(" \t\r\n", first) != nullptr) {
    }
    // Only a first non-blank byte of { or [ counts as JSON; every other file, binary or text, gets
    // the message with its byte count and the packet size.
    if (in && (first == '{' || first == '[')) {
        return path + " is JSON text, not a recording: a recording is frame packets back to back "
                      "(tova synth makes one from a scene)";
    }
    return path + ": " + std::to_string(size) + " bytes is not a whole number of " +
           std::to_string(TOVA_PACKET_SIZE) + "-byte frame packets";
}

std::optional<std::string> recording_fault(const std::string& path) {
    std::error_code code;
    const std::filesystem::path native = native_path(path);
    const std::filesystem::file_status status = std::filesystem::status(native, code);
    // A missing or unreadable path stops here with the system's reason.
    if (code) return "cannot read " + path + ": " + code.message();
    if (std::filesystem::is_directory(status)) return path + " is a directory, not a recording";
    // Only a regular file's size is checked. If file_size itself fails, nothing is reported here
    // and the later open gives the reason.
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(native, code);
        if (!code && size % TOVA_PACKET_SIZE != 0) return torn_recording(path, size);
    }
    return std::nullopt;
}

FileText read_recording_file(const std::string& path, std::uintmax_t limit) {
    FileText file = read_file(path, limit);
    // The same whole-packet rule, applied to the loaded bytes.
    if (file.text && file.text->size() % TOVA_PACKET_SIZE != 0) {
        return {std::nullopt, torn_recording(path, file.text->size())};
    }
    return file;
}

namespace {

std::string cannot_write(const std::string& path, const std::string& reason) {
    return "cannot write " + path + ": " + reason;
}

// Writes an existing file that is not a regular one where it is.
std::optional<std::string> write_in_place(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    std::FILE* file = open_file(path, "wb");
    if (file == nullptr) return cannot_write(path, std::strerror(errno));
    bool written = fill(file);
    // errno is kept right after fill so the reason is that of the failing write. A failing fclose
    // replaces it only when fill succeeded, which keeps the first failure's reason.
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) return cannot_write(path, std::strerror(error));
    return std::nullopt;
}

#ifdef _WIN32
// Fills a new file beside `target` and moves it into `target`'s place:
// ReplaceFileW over an existing file, which keeps that file's attributes and
// security descriptor, MoveFileExW to a new name.
std::optional<std::string> write_and_replace(const std::string& path, const std::filesystem::path& target,
                                             const std::filesystem::file_status& status,
                                             const std::function<bool(std::FILE*)>& fill) {
    const bool exists = std::filesystem::exists(status);
    // The temporary file sits in the target's folder so the final move stays on one volume.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(L".");
    // Names that differ by process and time; CREATE_NEW never opens a file
    // that is already there.
    const unsigned long long seed = GetTickCount64() * 2654435761u ^ GetCurrentProcessId();
    std::wstring temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Up to 100 names are tried, each a hidden "." + file name + a six-hex-digit suffix. Only
    // ERROR_FILE_EXISTS moves on to the next name; any other error stops at once.
    for (unsigned long long attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L".%06llx", (seed + attempt * 7919u) & 0xffffffu);
        temporary = (folder / (L"." + target.filename().wstring() + suffix)).wstring();
        handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (handle == INVALID_HANDLE_VALUE) return cannot_write(path, system_message(GetLastError()));
    // After _open_osfhandle the descriptor owns the handle, which is why the cleanup closes one or
    // the other, never both.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        if (descriptor >= 0) {
            _close(descriptor);
        } else {
            CloseHandle(handle);
        }
        DeleteFileW(temporary.c_str());
        return cannot_write(path, std::strerror(error));
    }
    // fflush must come before FlushFileBuffers so the C buffer reaches the handle before the
    // handle is flushed to disk.
    bool written = fill(file) && std::fflush(file) == 0;
    std::string reason = written ? "" : std::strerror(errno);
    if (written && !FlushFileBuffers(handle)) {
        written = false;
        reason = system_message(GetLastError());
    }
    // fclose also closes the descriptor and the handle; its error counts only when nothing failed
    // earlier.
    if (std::fclose(file) != 0 && written) {
        written = false;
        reason = std::strerror(errno);
    }
    if (written) {
        const BOOL moved = exists ? ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!moved) {
            written = false;
            reason = system_message(GetLastError());
        }
    }
    // On any failure the temporary file is deleted and the target is left as it was.
    if (!written) {
        DeleteFileW(temporary.c_str());
        return cannot_write(path, reason);
    }
    return std::nullopt;
}
#else
// Fills a new file beside `target`, gives it `target`'s permissions (a new
// file's: 0666 less the umask), flushes it to the disk and renames it over
// `target`.
std::optional<std::string> write_and_replace(const std::string& path, const std::filesystem::path& target,
                                             const std::filesystem::file_status& status,
                                             const std::function<bool(std::FILE*)>& fill) {
    namespace fs = std::filesystem;
    // An existing file's permission bits are kept. A new file gets what open would give it, so
    // umask 022 gives 0644.
    mode_t mode = 0;
    if (fs::exists(status)) {
        mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // mkstemp replaces the trailing XXXXXX in place, so the string must stay writable and must end
    // with them.
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return cannot_write(path, std::strerror(errno));
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        std::remove(temporary.c_str());
        return cannot_write(path, std::strerror(error));
    }
    // mkstemp creates the file with mode 0600, hence fchmod, and fsync puts the data on disk
    // before the rename makes it visible under the target's name. The chain stops at the first
    // step that fails, leaving errno from that step.
    bool written = fill(file) && std::fflush(file) == 0 && ::fchmod(descriptor, mode) == 0 &&
                   ::fsync(descriptor) == 0;
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    // rename within one folder replaces the target in a single step, so readers see either the old
    // file or the new one.
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        return cannot_write(path, std::strerror(error));
    }
    return std::nullopt;
}
#endif

}  // namespace

std::optional<std::string> write_file(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::file_status status = fs::status(native_path(path), code);
    // status errors are ignored here: a missing file has status not found and goes on as a new
    // file.
    if (fs::is_directory(status)) return path + " is a directory";
    const bool exists = fs::exists(status);
    // Devices, pipes and terminals cannot be renamed over, so they are written directly.
    if (exists && !fs::is_regular_file(status)) return write_in_place(path, fill);

    fs::path target = native_path(path);
    if (exists) {
        // Resolving links makes the rename replace the file a link points at and keeps the link.
        // For example, out.bin linking to data/rec.bin gets its temporary file in data/.
        target = fs::canonical(target, code);
        if (code) return cannot_write(path, code.message());
    }
    return write_and_replace(path, target, status, fill);
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code code;
    // equivalent reports an error when either path does not exist, and that reads as false here.
    return std::filesystem::equivalent(native_path(a), native_path(b), code) && !code;
}

}  // namespace tova::tool
