// The exported C functions that create, load, export, update and reset a
// tracker, the per-thread last error, and the camera entry points of a build
// without native capture.
#include <cstring>
#include <string>
#include <string_view>

#include "api/guard.hpp"
#include "api/tracker.hpp"
#include "config/config.hpp"
#include "config/messages.hpp"
#include "config/place.hpp"
#include "tova.h"

namespace tova {
namespace {

// One text per thread, so a failure on one thread never replaces what another thread reads through
// tova_last_error. Calls that succeed leave it unchanged, so it may still describe an earlier
// failure on this thread.
thread_local std::string last_error;

std::unique_ptr<Runtime> build_runtime(const char* json) {
    // The text must be NUL-terminated here because strlen measures it. Parse and compile errors
    // are not caught here; they reach the caller's guarded.
    return compile_runtime(parse_configuration(std::string_view(json, std::strlen(json))));
}

}  // namespace

void set_last_error(const char* message) noexcept {
    try {
        // Copying the message can throw std::bad_alloc, which must not leave a noexcept function.
        last_error = message;
    } catch (...) {
        // Not even the message could be stored; an empty text beats none.
        last_error.clear();
    }
}

// Value-initialises the frame's pose state, event view and hand slots. The runtime and the
// configuration it holds stay as they are.
void clear_tracking(Tracker& tracker) {
    tracker.state = TrackingState{};
    tracker.events = EventView{};
    tracker.hand_frame = HandFrame{};
}

void reset_tracker(Tracker& tracker, bool full) {
    if (full) {
        reset_runtime(*tracker.runtime);
    } else {
        reset_matching(*tracker.runtime);
    }
    // Runs after the runtime reset in both cases, so the queries afterwards find no events or
    // landmarks from the last frame.
    clear_tracking(tracker);
}

}  // namespace tova

using tova::guarded;

extern "C" {

TOVA_API int32_t tova_abi_version(void) { return TOVA_ABI_VERSION; }

TOVA_API int32_t tova_packet_size(void) { return TOVA_PACKET_SIZE; }

// Returns nullptr on failure, with the last error set. If build_runtime throws, the unique_ptr
// frees the half-made handle.
TOVA_API tova_tracker* tova_create(const char* json) {
    return guarded<tova_tracker*>(nullptr, [&] {
        if (json == nullptr) {
            tova::raise_fault(tova::messages::json_null);
        }
        auto handle = std::make_unique<tova_tracker>();
        handle->tracker.runtime = tova::build_runtime(json);
        // Ownership passes to the caller only once the runtime is built; tova_destroy frees the
        // handle.
        return handle.release();
    });
}

// Deleting nullptr does nothing, so a null handle is accepted.
TOVA_API void tova_destroy(tova_tracker* tracker) { delete tracker; }

TOVA_API int32_t tova_load(tova_tracker* tracker, const char* json) {
    return guarded<int32_t>(-1, [&] {
        if (tracker == nullptr || json == nullptr) {
            tova::raise_fault(tova::messages::tracker_or_json_null);
        }
        // The new runtime is complete before anything of the old one changes.
        std::unique_ptr<tova::Runtime> runtime = tova::build_runtime(json);
        tova::clear_tracking(tracker->tracker);
        // The swap leaves the old runtime in the local, which destroys it when the lambda returns.
        tracker->tracker.runtime.swap(runtime);
        return 0;
    });
}

// Size-query protocol: the return value counts the text plus its terminating NUL, and the text is
// copied only when it fits. For example, a 500-byte text returns 501, and a capacity of 500 copies
// nothing. A first call with a null buffer gives the size to allocate. A successful call returns
// at least 1, so 0 means failure.
TOVA_API uint64_t tova_export(tova_tracker* tracker, char* buffer, uint64_t capacity) {
    return guarded<uint64_t>(0, [&] {
        if (tracker == nullptr) {
            tova::raise_fault(tova::messages::tracker_null);
        }
        const std::string text = tova::export_configuration(tracker->tracker.runtime->configuration);
        const uint64_t needed = static_cast<uint64_t>(text.size()) + 1;
        if (buffer != nullptr && capacity >= needed) {
            std::memcpy(buffer, text.c_str(), text.size() + 1);
        }
        return needed;
    });
}

TOVA_API int32_t tova_update(tova_tracker* tracker, const void* packet) {
    return guarded<int32_t>(-1, [&] {
        if (tracker == nullptr) {
            tova::raise_fault(tova::messages::tracker_null);
        }
        tova::Tracker& t = tracker->tracker;
        const auto* bytes = static_cast<const unsigned char*>(packet);
        // A null packet is never read; the default header only fills the variable.
        const tova::PacketHeader header = bytes == nullptr ? tova::PacketHeader{} : tova::read_header(bytes);
        if (bytes == nullptr || !tova::header_valid(header)) {
            // A bad frame clears matching progress and the last frame's results before the fault,
            // so later queries report nothing from the previous frame.
            tova::reset_tracker(t, false);
            tova::raise_fault(tova::messages::invalid_frame);
        }
        // Pose is decoded before hands, and both are decoded before run_frame, which sees the
        // whole frame's state.
        tova::decode_pose(bytes, header, t.state);
        tova::decode_hands(bytes, header, t.hand_frame, t.state);
        t.events = tova::run_frame(*t.runtime, t.state);
        // This frame's event count replaces the last frame's; the queries index events by
        // 0..count-1.
        return static_cast<int32_t>(t.events.count);
    });
}

TOVA_API void tova_reset(tova_tracker* tracker, int32_t full) {
    // A null tracker is ignored without setting the last error; any nonzero full selects the full
    // runtime reset.
    if (tracker != nullptr) {
        tova::reset_tracker(tracker->tracker, full != 0);
    }
}

// Never null. The pointer stays valid until this thread's next failure replaces the text.
TOVA_API const char* tova_last_error(void) { return tova::last_error.c_str(); }

TOVA_API int32_t tova_camera_start(tova_tracker* tracker, void* runtime) {
    // The lambda has no return statement, so it ends only by raising a fault, and guarded then
    // returns -1. Null arguments get their own message before the no-capture one.
    return guarded<int32_t>(-1, [&]() -> int32_t {
        if (tracker == nullptr || runtime == nullptr) {
            tova::raise_fault(tova::messages::tracker_or_runtime_null);
        }
        tova::raise_fault(tova::messages::no_native_capture);
    });
}

TOVA_API int32_t tova_camera_poll(tova_tracker* tracker, void* packet) {
    const int32_t result = guarded<int32_t>(-1, [&]() -> int32_t {
        if (tracker == nullptr || packet == nullptr) {
            tova::raise_fault(tova::messages::tracker_or_packet_null);
        }
        tova::raise_fault(tova::messages::no_native_capture);
    });
    // The reset runs after guarded has already chosen -1, so every poll of a non-null tracker
    // drops matching progress and frame results.
    if (tracker != nullptr) {
        tova::reset_tracker(tracker->tracker, false);
    }
    return result;
}

TOVA_API void tova_camera_stop(tova_tracker* tracker) {
    if (tracker != nullptr) {
        tova::reset_tracker(tracker->tracker, false);
    }
}

// Reports that there is no image: it returns 0 and writes null and zero outputs, but only when all
// three output pointers are given; otherwise it writes nothing.
TOVA_API int32_t tova_camera_image(tova_tracker* tracker, void** pixels, int32_t* width, int32_t* height) {
    (void)tracker;
    if (pixels != nullptr && width != nullptr && height != nullptr) {
        *pixels = nullptr;
        *width = 0;
        *height = 0;
    }
    return 0;
}

}  // extern "C"
