// Helpers the fuzz targets share: exporting a tracker's configuration with
// the checks every export must pass, and reporting a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tova.h"

namespace tova::fuzz {

// A broken property: say which, then abort so the fuzzer keeps the input.
[[noreturn]] inline void finding(const char* what, const char* detail = "") {
    std::fprintf(stderr, "tova fuzz finding: %s %s\n", what, detail);
    std::abort();
}

// The exported text of a tracker, checking the export protocol on the way:
// a terminated text of the size returned. Most texts fit the first buffer,
// so one export usually does; exports are the bulk of a run's time. With
// `protocol` set it also asks for the size without a buffer and checks that
// a buffer one byte short stays untouched.
inline std::string export_text(tova_tracker* tracker, bool protocol = false) {
    static thread_local std::string buffer(1 << 16, '\0');
    std::uint64_t needed = tova_export(tracker, buffer.data(), buffer.size());
    if (needed == 0) {
        finding("export failed:", tova_last_error());
    }
    if (needed > buffer.size()) {
        buffer.assign(needed, '\0');
        if (tova_export(tracker, buffer.data(), needed) != needed) {
            finding("export changed its size between calls");
        }
    }
    if (buffer[needed - 1] != '\0' || std::strlen(buffer.c_str()) != needed - 1) {
        finding("exported text is not terminated where its size says");
    }
    if (protocol) {
        std::string short_buffer(needed, '\x7f');
        if (tova_export(tracker, nullptr, 0) != needed ||
            tova_export(tracker, short_buffer.data(), needed - 1) != needed ||
            short_buffer.find_first_not_of('\x7f') != std::string::npos) {
            finding("export protocol broken: size without a buffer or write into a short one");
        }
    }
    return std::string(buffer.data(), needed - 1);
}

}  // namespace tova::fuzz
