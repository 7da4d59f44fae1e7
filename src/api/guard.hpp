// The one place where exceptions stop: exported functions run their bodies
// through `guarded`, which turns any failure into the function's failure
// value and the calling thread's last-error text.
#pragma once

#include <exception>
#include <utility>

#include "config/messages.hpp"

namespace tova {

// Replaces the calling thread's last error; never throws.
void set_last_error(const char* message) noexcept;

template <class R, class F>
R guarded(R failure, F&& body) noexcept {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& error) {
        set_last_error(error.what());
    } catch (...) {
        set_last_error(messages::unknown_failure);
    }
    return failure;
}

}  // namespace tova
