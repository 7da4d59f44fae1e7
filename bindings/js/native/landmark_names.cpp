// Writes the JavaScript package's body landmark table (landmarks.js and its
// declarations landmarks.d.ts) from the library's own name table, so the
// package never carries a second copy of it. Run under node at build time:
//   landmark_names OUT.js OUT.d.ts
#include <cstdio>

#include "config/landmarks.hpp"

namespace {

constexpr const char* notice = "// Generated from the library's landmark name table when the module is built.\n";

// One line per row of the table: `name: index,` for the object, `| "name"`
// for the type.
bool write(const char* path, const char* head, bool as_type, const char* tail) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    std::fputs(notice, file);
    std::fputs(head, file);
    for (const tova::LandmarkName& row : tova::landmark_names) {
        const int length = static_cast<int>(row.name.size());
        if (as_type) {
            std::fprintf(file, "  | \"%.*s\"\n", length, row.name.data());
        } else {
            std::fprintf(file, "  %.*s: %d,\n", length, row.name.data(), static_cast<int>(row.index));
        }
    }
    std::fputs(tail, file);
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: landmark_names OUT.js OUT.d.ts\n", stderr);
        return 2;
    }
    const bool written =
        write(argv[1],
              "// Body landmark indices by name: 0..32 in packet order, 33 the derived head;\n"
              "// left_hand and right_hand are second names of the wrists.\n"
              "export const BODY_LANDMARKS = Object.freeze({\n",
              false, "});\n") &&
        write(argv[2], "export type BodyLandmarkName =\n", true,
              "  ;\nexport declare const BODY_LANDMARKS: Readonly<Record<BodyLandmarkName, number>>;\n");
    return written ? 0 : 1;
}
