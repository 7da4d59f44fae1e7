#include "files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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
    constexpr std::uintmax_t limit = 1048576;
    FileText file = read_file(path, limit);
    if (!file.text && file.error.find("is larger than") != std::string::npos) {
        file.error = path + " is larger than 1 MiB, the configuration size limit";
    }
    if (file.text && file.text->find('\0') != std::string::npos) {
        return {std::nullopt, path + " contains a NUL byte; a configuration is UTF-8 JSON text"};
    }
    return file;
}

}  // namespace tova::tool
