// Configuration text from anywhere: tova_create must either fail with a
// message or build a tracker whose export reads back into a tracker that
// exports exactly the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "tova.h"

using tova::fuzz::export_text;
using tova::fuzz::finding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The C interface takes NUL-terminated text, so a NUL byte ends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    tova_tracker* tracker = tova_create(text.c_str());
    if (tracker == nullptr) {
        if (tova_last_error()[0] == '\0') {
            finding("create failed without a message");
        }
        return 0;
    }
    // The size protocol costs two more exports; check it on one input in 8.
    const std::string first = export_text(tracker, size % 8 == 0);
    tova_destroy(tracker);

    tova_tracker* again = tova_create(first.c_str());
    if (again == nullptr) {
        finding("exported text does not read back:", tova_last_error());
    }
    const std::string second = export_text(again);
    tova_destroy(again);
    if (second != first) {
        finding("export of the read-back configuration differs");
    }
    return 0;
}
