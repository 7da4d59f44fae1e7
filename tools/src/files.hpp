// Reading the files a user hands the tool. Every failure becomes a message
// for the user; nothing here throws for a bad path or a bad file.
#pragma once

#include <cstdint>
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

// A configuration file: at most 1 MiB (the library's limit) and no NUL byte,
// since the C interface reads the text up to its first NUL.
FileText read_configuration_file(const std::string& path);

}  // namespace tova::tool
