#include "files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "config/configuration.hpp"
#include "config/messages.hpp"
#include "tova.h"

namespace tova::tool {

FileText read_file(const std::string& path, std::uintmax_t limit) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code) {
        return {std::nullopt, "cannot read " + path + ": " + code.message()};
    }
    if (std::filesystem::is_directory(status)) {
        return {std::nullopt, path + " is a directory, not a file"};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {std::nullopt, "cannot read " + path + ": " + std::strerror(errno)};
    }
    // Read at most one byte beyond the limit: enough to know the file is too
    // large without loading a huge (or endless) file.
    std::string text;
    char buffer[65536];
    while (in && text.size() <= limit) {
        in.read(buffer, static_cast<std::streamsize>(sizeof buffer));
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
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
    if (!file.text && file.error.find("is larger than") != std::string::npos) {
        // The library's words, as `tova check` gives them for every refused file.
        file.error = path + ": " + std::string(std::string_view(messages::configuration_too_large));
    }
    if (file.text && file.text->find('\0') != std::string::npos) {
        return {std::nullopt, path + " contains a NUL byte; a configuration is UTF-8 JSON text"};
    }
    return file;
}

std::string torn_recording(const std::string& path, std::uintmax_t size) {
    // A configuration or a scene given in the recording's place: JSON text.
    std::ifstream in(path, std::ios::binary);
    char first = ' ';
    while (in.get(first) && first != '\0' && std::strchr(" \t\r\n", first) != nullptr) {
    }
    if (in && (first == '{' || first == '[')) {
        return path + " is JSON text, not a recording: a recording is frame packets back to back "
                      "(tova synth makes one from a scene)";
    }
    return path + ": " + std::to_string(size) + " bytes is not a whole number of " +
           std::to_string(TOVA_PACKET_SIZE) + "-byte frame packets";
}

FileText read_recording_file(const std::string& path, std::uintmax_t limit) {
    FileText file = read_file(path, limit);
    if (file.text && file.text->size() % TOVA_PACKET_SIZE != 0) {
        return {std::nullopt, torn_recording(path, file.text->size())};
    }
    return file;
}

namespace {

std::string cannot_write(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

// Writes an existing file that is not a regular one where it is.
std::optional<std::string> write_in_place(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return cannot_write(path, errno);
    bool written = fill(file);
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) return cannot_write(path, error);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> write_file(const std::string& path, const std::function<bool(std::FILE*)>& fill) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    if (fs::is_directory(status)) return path + " is a directory";
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) return write_in_place(path, fill);

    fs::path target = path;
    if (exists) {
        target = fs::canonical(path, code);
        if (code) return "cannot write " + path + ": " + code.message();
    }
    mode_t mode = 0;
    if (exists) {
        mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return cannot_write(path, errno);
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(descriptor);
        std::remove(temporary.c_str());
        return cannot_write(path, error);
    }
    bool written = fill(file) && std::fflush(file) == 0 && ::fchmod(descriptor, mode) == 0 &&
                   ::fsync(descriptor) == 0;
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        std::remove(temporary.c_str());
        return cannot_write(path, error);
    }
    return std::nullopt;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code code;
    return std::filesystem::equivalent(a, b, code) && !code;
}

}  // namespace tova::tool
