// Writes the JavaScript package's landmark tables, body and hand (landmarks.js
// and its declarations landmarks.d.ts), from the library's own name tables,
// so the package never carries a second copy of them. Run under node at
// build time:
//   landmark_names OUT.js OUT.d.ts
#include <cstdio>
#include <string_view>

#include "config/landmarks.hpp"

namespace {

constexpr const char* notice = "// Generated from the library's landmark name tables when the module is built.\n";

// One table of names and indices, written as a frozen object or as its
// declarations: `name: index,` for the object, `| "name"` for the type.
struct Table {
    const char* comment;   // the object's doc comment, lines starting "// "
    const char* constant;  // BODY_LANDMARKS
    const char* type;      // BodyLandmarkName
};

constexpr Table body{"// Body landmark indices by name: 0..32 in packet order, 33 the derived head;\n"
                     "// left_hand and right_hand are second names of the wrists.\n",
                     "BODY_LANDMARKS", "BodyLandmarkName"};
constexpr Table hand{"// Hand landmark indices by name, in the packet's order: the wrist, then\n"
                     "// each finger's four points from its base joint to its tip.\n",
                     "HAND_LANDMARK_NAMES", "HandLandmarkName"};

void row(std::FILE* file, bool as_type, std::string_view name, int index) {
    const int length = static_cast<int>(name.size());
    if (as_type) {
        std::fprintf(file, "  | \"%.*s\"\n", length, name.data());
    } else {
        std::fprintf(file, "  %.*s: %d,\n", length, name.data(), index);
    }
}

template <class Rows>
void table(std::FILE* file, bool as_type, const Table& what, Rows rows) {
    if (as_type) {
        std::fprintf(file, "export type %s =\n", what.type);
    } else {
        std::fprintf(file, "%sexport const %s = Object.freeze({\n", what.comment, what.constant);
    }
    rows();
    if (as_type) {
        std::fprintf(file, "  ;\nexport declare const %s: Readonly<Record<%s, number>>;\n", what.constant,
                     what.type);
    } else {
        std::fputs("});\n", file);
    }
}

bool write(const char* path, bool as_type) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    std::fputs(notice, file);
    table(file, as_type, body, [&] {
        for (const tova::LandmarkName& name : tova::landmark_names) row(file, as_type, name.name, name.index);
    });
    std::fputs("\n", file);
    table(file, as_type, hand, [&] {
        for (std::size_t index = 0; index < tova::hand_landmark_names.size(); ++index) {
            row(file, as_type, tova::hand_landmark_names[index], static_cast<int>(index));
        }
    });
    return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: landmark_names OUT.js OUT.d.ts\n", stderr);
        return 2;
    }
    return write(argv[1], false) && write(argv[2], true) ? 0 : 1;
}
