// Trackers on several threads at once: each thread creates, updates, fails
// and reads its last error with its own trackers. Run under ThreadSanitizer
// by `make tsan`; in the ordinary suite it still checks that one thread's
// failures never show up as another thread's last error.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "testkit/configs.hpp"
#include "synth/packet.hpp"
#include "tova.h"

using namespace tova::synth;
using namespace tova::test;

namespace {

// What went wrong on one thread, empty when nothing did. Checks are
// collected rather than asserted so that the threads never share the test
// framework's state.
std::string worker(int thread, int rounds) {
    const std::string unknown = "field_" + std::to_string(thread);
    const std::string bad_config = R"({"schema_version": 2, "inputs": [], ")" + unknown + R"(": 1})";
    const std::string bad_message = "Unknown configuration field: " + unknown;
    Person person;
    person.centre_x = 0.4f + 0.05f * static_cast<float>(thread);

    for (int round = 0; round < rounds; ++round) {
        tova_tracker* tracker = tova_create(raise_config);
        if (tracker == nullptr) {
            return std::string("create failed: ") + tova_last_error();
        }
        int events = 0;
        std::uint64_t sequence = 1;
        std::int64_t t = 0;
        for (; t <= 1100; t += 33) {
            Frame frame(person, t, sequence++);
            events += tova_update(tracker, &frame.packet);
        }
        Frame up(person, t, sequence++);
        up.wrist(0, 8.0f, -1.0f);
        events += tova_update(tracker, &up.packet);
        if (events != 1 || std::string(tova_event_id(tracker, 0)) != "raise") {
            return "raised wrist did not fire exactly once";
        }

        // Failures on this thread set this thread's message only.
        if (tova_create(bad_config.c_str()) != nullptr || tova_last_error() != bad_message) {
            return std::string("bad create reported: ") + tova_last_error();
        }
        if (tova_load(tracker, bad_config.c_str()) != -1 || tova_last_error() != bad_message) {
            return std::string("bad load reported: ") + tova_last_error();
        }
        if (tova_update(tracker, nullptr) != -1 || std::string(tova_last_error()) != "Invalid frame metadata") {
            return std::string("bad update reported: ") + tova_last_error();
        }
        // A success leaves the message in place.
        if (tova_export(tracker, nullptr, 0) == 0 || std::string(tova_last_error()) != "Invalid frame metadata") {
            return std::string("export disturbed the last error: ") + tova_last_error();
        }
        if (tova_load(tracker, raise_config) != 0 || tova_event_count(tracker) != 0) {
            return "reload failed";
        }
        tova_destroy(tracker);
    }
    return "";
}

TEST(Threads, TrackersAndLastErrorsStayPerThread) {
    constexpr int threads = 4;
    std::vector<std::string> problems(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&problems, i] { problems[i] = worker(i, 20); });
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(problems[i], "") << "thread " << i;
    }
}

}  // namespace
