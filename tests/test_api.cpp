// The C interface as a host sees it: lifetime, configuration load and export,
// what each call keeps or resets, per-thread errors, the camera entry points
// and the failure value of every function for bad arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "support/session.hpp"
#include "synth/packet.hpp"
#include "tova.h"

namespace {

using namespace tova::synth;
using namespace tova::test;

// Runs the parser directly, so tests can compare tova_last_error with the exact parser message.
// "(no failure)" marks a text the parser accepted.
std::string message_of_parse(const char* text) {
    try {
        tova::parse_configuration(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

// Sets the calling thread's last error to a known text.
void mark_last_error() {
    // A null tracker with null JSON makes tova_load fail with a fixed text. Tests set this first
    // so they can tell whether a later call overwrote the thread's last error.
    ASSERT_EQ(tova_load(nullptr, nullptr), -1);
    ASSERT_STREQ(tova_last_error(), "Tracker or JSON is null");
}

// The packet size must equal the C struct's size, which pins the packet layout at 2096 bytes.
TEST(Api, Versions) {
    EXPECT_EQ(tova_abi_version(), 1);
    EXPECT_EQ(tova_packet_size(), 2096);
    EXPECT_EQ(tova_packet_size(), static_cast<int32_t>(sizeof(tova_frame_packet)));
}

TEST(Api, CreateFailures) {
    EXPECT_EQ(tova_create(nullptr), nullptr);
    EXPECT_STREQ(tova_last_error(), "JSON is null");

    // Each text is malformed or truncated JSON. The error is marked first, which proves that
    // tova_create wrote the new message.
    for (const char* text : {"{", "", "[1, 2", R"({"schema_version": 2, "inputs": [)"}) {
        SCOPED_TRACE(text);
        mark_last_error();
        EXPECT_EQ(tova_create(text), nullptr);
        const std::string expected = message_of_parse(text);
        EXPECT_NE(expected, "(no failure)");
        EXPECT_EQ(tova_last_error(), expected);
    }
    // Well-formed JSON that the reader refuses: its message too.
    const char* wrong_version = R"({"schema_version": 3, "inputs": []})";
    // Schema version 3 parses as JSON but is refused, and the message still matches the parser's.
    EXPECT_EQ(tova_create(wrong_version), nullptr);
    EXPECT_EQ(tova_last_error(), message_of_parse(wrong_version));
}

// The std::string holds an embedded NUL followed by junk. Success shows that tova_create reads
// only up to the first NUL.
TEST(Api, CreateReadsUpToTheFirstNul) {
    std::string text = raise_config;
    text += '\0';
    text += "garbage";
    tova_tracker* tracker = tova_create(text.c_str());
    ASSERT_NE(tracker, nullptr) << tova_last_error();
    tova_destroy(tracker);
}

// The tracker has seen no frame yet. out keeps its 5s, showing that failed coordinate lookups
// write nothing.
TEST(Api, NewTrackerIsCleared) {
    Session session;
    float out[4] = {5, 5, 5, 5};
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_event_id(session.tracker, 0), nullptr);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 0);
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, out), 0);
    EXPECT_EQ(out[0], 5.0f);
}

// ---------------------------------------------------------------------------
// Load

TEST(Api, LoadReplacesConfigurationAndStartsAfresh) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    // After this load, events, holds and coordinates are all cleared at once.
    ASSERT_EQ(tova_load(session.tracker, wave_config), 0);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    float out[4];
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 0);
    // Calibration and frame gating start again: time may restart at 0, and
    // nothing fires until a new still stance completes.
    session.t = 0;
    session.seq = 1;
    EXPECT_EQ(session.wave(), 0);
    session.calibrate();
    // "raise" is not part of the new configuration, so it no longer fires.
    EXPECT_EQ(session.raise(), 0);
    EXPECT_EQ(session.rest(), 0);
    ASSERT_EQ(session.wave(), 1);
    EXPECT_STREQ(tova_event_id(session.tracker, 0), "wave");
    EXPECT_STREQ(tova_event_action(session.tracker, 0), "hello");
}

TEST(Api, FailedLoadKeepsEverything) {
    Session session;
    session.calibrate();
    Frame up = session.next();
    // The hand reading (an open hand) gives the failed loads below a hand coordinate to preserve.
    up.wrist(0, 8.0f, -1.0f, &open_hand);
    ASSERT_EQ(session.update(up), 1);
    const char* id = tova_event_id(session.tracker, 0);
    const char* action = tova_event_action(session.tracker, 0);
    float before[4];
    // Both lookups fill `before`, so the hand reading of landmark 4 overwrites the body one, and
    // only the hand reading is compared later.
    ASSERT_EQ(tova_coordinate(session.tracker, 15, 0, before), 1);
    ASSERT_EQ(tova_hand_coordinate(session.tracker, 0, 4, 0, before), 1);

    // The first text is not valid JSON. The second is valid JSON whose input carries only an id
    // and is refused by the reader.
    const char* bad[] = {"{", R"({"schema_version": 2, "inputs": [{"id": "x"}]})"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tova_load(session.tracker, text), -1);
        EXPECT_EQ(tova_last_error(), message_of_parse(text));
    }
    EXPECT_EQ(tova_load(session.tracker, nullptr), -1);
    EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");

    // The frame, its events and the hold all stay.
    EXPECT_EQ(tova_event_count(session.tracker), 1u);
    // Pointer equality shows that the same strings stay alive, not only equal text.
    EXPECT_EQ(tova_event_id(session.tracker, 0), id);
    EXPECT_EQ(tova_event_action(session.tracker, 0), action);
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    float after[4];
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 4, 0, after), 1);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    // Gating kept: a frame at the old time is still ignored.
    Frame old(session.person, up.packet.timestamp_ms, up.packet.sequence + 1);
    EXPECT_EQ(session.update(old), 0);
    // Calibration and configuration kept: release, raise again, it fires.
    EXPECT_EQ(session.rest(), 0);
    EXPECT_EQ(session.raise(), 1);
    EXPECT_EQ(tova_event_id(session.tracker, 0), id);
}

// ---------------------------------------------------------------------------
// Export

TEST(Api, ExportSizeQueryProtocol) {
    Session session;
    // With a null buffer the call returns the size needed, terminator included, whatever capacity
    // is passed.
    const std::uint64_t needed = tova_export(session.tracker, nullptr, 0);
    ASSERT_GT(needed, 1u);
    EXPECT_EQ(tova_export(session.tracker, nullptr, 1u << 20), needed);

    std::vector<char> buffer(needed + 8, '#');
    // One byte short: the call still returns the needed size and writes nothing. The 8 spare bytes
    // would reveal an overrun.
    EXPECT_EQ(tova_export(session.tracker, buffer.data(), needed - 1), needed);
    for (char c : buffer) {
        ASSERT_EQ(c, '#');
    }
    // Capacity 0 with a real buffer also writes nothing.
    EXPECT_EQ(tova_export(session.tracker, buffer.data(), 0), needed);
    EXPECT_EQ(buffer[0], '#');

    // An exact fit writes the text and its NUL and nothing beyond.
    EXPECT_EQ(tova_export(session.tracker, buffer.data(), needed), needed);
    EXPECT_EQ(buffer[needed - 1], '\0');
    EXPECT_EQ(buffer[needed], '#');
    const std::string text(buffer.data());
    EXPECT_EQ(text.size() + 1, needed);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\"id\": \"raise\""), std::string::npos);

    // The exported text loads back and exports identically.
    ASSERT_EQ(tova_load(session.tracker, text.c_str()), 0) << tova_last_error();
    std::vector<char> again(needed);
    EXPECT_EQ(tova_export(session.tracker, again.data(), needed), needed);
    EXPECT_EQ(std::string(again.data()), text);

    // After a load the export describes the new configuration.
    ASSERT_EQ(tova_load(session.tracker, wave_config), 0);
    const std::uint64_t wave_size = tova_export(session.tracker, nullptr, 0);
    std::vector<char> wave(wave_size);
    ASSERT_EQ(tova_export(session.tracker, wave.data(), wave_size), wave_size);
    EXPECT_NE(std::string(wave.data()).find("\"id\": \"wave\""), std::string::npos);
}

// ---------------------------------------------------------------------------
// What each call keeps

TEST(Api, ResetKeepingCalibration) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    // next() has already advanced t past the raise frame, so the raise happened at t − 33.
    const std::int64_t last = session.t - 33;
    // Flag 0 resets matching only.
    tova_reset(session.tracker, 0);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_event_id(session.tracker, 0), nullptr);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    float out[4];
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 0);
    // Gating kept: a raise at the last processed time is ignored, but its
    // landmarks are reported.
    Frame repeat(session.person, last, session.seq++);
    repeat.wrist(0, 8.0f, -1.0f);
    EXPECT_EQ(session.update(repeat), 0);
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 1);
    // Calibration kept and the matcher re-armed: the held hand fires again.
    EXPECT_EQ(session.raise(), 1);
}

TEST(Api, FullResetForgetsCalibrationAndGating) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    // −5, a nonzero flag, acts as a full reset here.
    tova_reset(session.tracker, -5);
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
    session.t = 0;
    session.seq = 1;
    // Time 0 is accepted because gating was forgotten, but the frame only starts a new
    // calibration.
    EXPECT_EQ(session.raise(), 0);  // accepted, but a new calibration starts
    EXPECT_EQ(session.rest(), 0);
    session.calibrate();
    EXPECT_EQ(session.raise(), 1);
}

TEST(Api, CameraPollAndStopResetLikeReset0) {
    for (const bool poll : {true, false}) {
        SCOPED_TRACE(poll ? "poll" : "stop");
        Session session;
        session.calibrate();
        ASSERT_EQ(session.raise(), 1);
        tova_frame_packet packet{};
        if (poll) {
            // Without native capture, poll fails with its own message and still clears matching.
            EXPECT_EQ(tova_camera_poll(session.tracker, &packet), -1);
            EXPECT_STREQ(tova_last_error(), "Native capture was not enabled in this build");
        } else {
            // Stop sets no error, so the marked text must survive it.
            mark_last_error();
            tova_camera_stop(session.tracker);
            EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");
        }
        EXPECT_EQ(tova_event_count(session.tracker), 0u);
        EXPECT_EQ(tova_active(session.tracker, 0), 0);
        float out[4];
        EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 0);
        // Calibration survives, and the matcher fires without a release frame.
        EXPECT_EQ(session.raise(), 1);  // calibration kept, matcher re-armed
    }
}

TEST(Api, CameraPollWithNullPacketStillResets) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    // A null packet gives a different message from the missing-capture case, yet the reset still
    // happens.
    EXPECT_EQ(tova_camera_poll(session.tracker, nullptr), -1);
    EXPECT_STREQ(tova_last_error(), "Tracker or packet is null");
    EXPECT_EQ(tova_event_count(session.tracker), 0u);
    EXPECT_EQ(tova_active(session.tracker, 0), 0);
}

TEST(Api, CameraStartChangesNothing) {
    Session session;
    session.calibrate();
    ASSERT_EQ(session.raise(), 1);
    int dummy = 0;
    // Start fails without touching the tracker's events or holds, or the int it was given.
    EXPECT_EQ(tova_camera_start(session.tracker, &dummy), -1);
    EXPECT_STREQ(tova_last_error(), "Native capture was not enabled in this build");
    EXPECT_EQ(tova_event_count(session.tracker), 1u);
    EXPECT_STREQ(tova_event_id(session.tracker, 0), "raise");
    EXPECT_EQ(tova_active(session.tracker, 0), 1);
    float out[4];
    EXPECT_EQ(tova_coordinate(session.tracker, 15, 0, out), 1);
    EXPECT_EQ(dummy, 0);
}

TEST(Api, CameraImage) {
    Session session;
    int pixel = 0;
    void* pixels = &pixel;
    int32_t width = 7;
    int32_t height = 9;
    // The error is marked first to show that tova_camera_image never sets the last error.
    mark_last_error();
    // When any output pointer is null, the call returns 0 and writes nothing through the others.
    EXPECT_EQ(tova_camera_image(session.tracker, &pixels, &width, nullptr), 0);
    EXPECT_EQ(tova_camera_image(nullptr, nullptr, &width, &height), 0);
    EXPECT_EQ(tova_camera_image(session.tracker, &pixels, nullptr, &height), 0);
    EXPECT_EQ(pixels, &pixel);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 9);
    // With a null tracker but all three outputs present, the outputs are zeroed.
    EXPECT_EQ(tova_camera_image(nullptr, &pixels, &width, &height), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");
}

// ---------------------------------------------------------------------------
// Last error

TEST(Api, LastErrorIsPerThreadAndSticky) {
    std::string fresh = "unset";
    bool fresh_not_null = false;
    // A thread that never failed gets an empty, non-null string.
    std::thread([&] {
        const char* text = tova_last_error();
        fresh_not_null = text != nullptr;
        if (text != nullptr) {
            fresh = text;
        }
    }).join();
    EXPECT_TRUE(fresh_not_null);
    EXPECT_EQ(fresh, "");

    mark_last_error();
    std::string other;
    // A failure in another thread leaves this thread's text unchanged.
    std::thread([&] {
        EXPECT_EQ(tova_create(nullptr), nullptr);
        other = tova_last_error();
    }).join();
    EXPECT_EQ(other, "JSON is null");
    EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");

    // Success does not clear it, on any guarded function.
    Session session;
    session.calibrate();
    EXPECT_EQ(session.raise(), 1);
    EXPECT_GT(tova_export(session.tracker, nullptr, 0), 0u);
    EXPECT_EQ(tova_load(session.tracker, raise_config), 0);
    EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");

    // The same pointer stays valid until the next failure on this thread.
    const char* text = tova_last_error();
    std::thread([] { (void)tova_update(nullptr, nullptr); }).join();
    EXPECT_STREQ(text, "Tracker or JSON is null");
}

// ---------------------------------------------------------------------------
// Bad arguments

TEST(Api, GuardedFunctionsWithBadArguments) {
    Session session;
    tova_frame_packet packet{};
    packet.aspect = 1.0f;
    char buffer[8] = "#######";
    int dummy = 0;
    // Every case shares one signature, so the loop can pass the same packet, buffer and int to all
    // of them and then check that none were written.
    struct Case {
        const char* name;
        long long (*call)(tova_tracker*, tova_frame_packet*, char*, int*);
        long long failure;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"create null", [](tova_tracker*, tova_frame_packet*, char*, int*) -> long long {
             // tova_create's null result is mapped to 0 so that every case compares as an integer.
             return tova_create(nullptr) == nullptr ? 0 : 1;
         }, 0, "JSON is null"},
        {"load null tracker", [](tova_tracker*, tova_frame_packet*, char*, int*) -> long long {
             return tova_load(nullptr, raise_config);
         }, -1, "Tracker or JSON is null"},
        {"load null text", [](tova_tracker* t, tova_frame_packet*, char*, int*) -> long long {
             return tova_load(t, nullptr);
         }, -1, "Tracker or JSON is null"},
        {"export null tracker", [](tova_tracker*, tova_frame_packet*, char* b, int*) -> long long {
             return static_cast<long long>(tova_export(nullptr, b, 8));
         }, 0, "Tracker is null"},
        {"update null tracker", [](tova_tracker*, tova_frame_packet* p, char*, int*) -> long long {
             return tova_update(nullptr, p);
         }, -1, "Tracker is null"},
        {"update null tracker and packet", [](tova_tracker*, tova_frame_packet*, char*, int*) -> long long {
             return tova_update(nullptr, nullptr);
         }, -1, "Tracker is null"},
        {"update null packet", [](tova_tracker* t, tova_frame_packet*, char*, int*) -> long long {
             // A valid tracker with a null packet is reported as bad metadata rather than as a
             // null argument.
             return tova_update(t, nullptr);
         }, -1, "Invalid frame metadata"},
        {"camera start null tracker", [](tova_tracker*, tova_frame_packet*, char*, int* d) -> long long {
             return tova_camera_start(nullptr, d);
         }, -1, "Tracker or runtime is null"},
        {"camera start null second", [](tova_tracker* t, tova_frame_packet*, char*, int*) -> long long {
             return tova_camera_start(t, nullptr);
         }, -1, "Tracker or runtime is null"},
        {"camera poll null tracker", [](tova_tracker*, tova_frame_packet* p, char*, int*) -> long long {
             return tova_camera_poll(nullptr, p);
         }, -1, "Tracker or packet is null"},
        {"camera poll null packet", [](tova_tracker* t, tova_frame_packet*, char*, int*) -> long long {
             return tova_camera_poll(t, nullptr);
         }, -1, "Tracker or packet is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error is re-marked before each case, so the message check proves this call set it.
        mark_last_error();
        EXPECT_EQ(c.call(session.tracker, &packet, buffer, &dummy), c.failure);
        EXPECT_STREQ(tova_last_error(), c.message);
        EXPECT_STREQ(buffer, "#######");
        EXPECT_EQ(dummy, 0);
    }
    // The tracker survived all of it.
    EXPECT_GT(tova_export(session.tracker, nullptr, 0), 0u);
}

TEST(Api, UnguardedFunctionsWithBadArguments) {
    Session session;
    session.calibrate();
    Frame frame = session.next();
    frame.wrist(0, 8.0f, -1.0f, &open_hand);
    ASSERT_EQ(session.update(frame), 1);
    mark_last_error();

    // These functions have no failure value: null or out-of-range arguments are ignored, or give 0
    // or null, and the last error is left as it was.
    tova_destroy(nullptr);
    tova_reset(nullptr, 0);
    tova_reset(nullptr, 1);
    tova_camera_stop(nullptr);
    constexpr std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(tova_event_count(nullptr), 0u);
    EXPECT_EQ(tova_event_id(nullptr, 0), nullptr);
    EXPECT_EQ(tova_event_action(nullptr, 0), nullptr);
    // Only one event fired, so index 1 is already out of range.
    EXPECT_EQ(tova_event_id(session.tracker, 1), nullptr);
    EXPECT_EQ(tova_event_action(session.tracker, huge), nullptr);
    EXPECT_EQ(tova_active(nullptr, 0), 0);
    EXPECT_EQ(tova_active(session.tracker, 1), 0);
    EXPECT_EQ(tova_active(session.tracker, huge), 0);

    float out[4] = {9, 9, 9, 9};
    struct CoordinateCase {
        const char* name;
        const tova_tracker* tracker;
        std::uint32_t landmark, space;
    };
    // Landmark 34 and space 3 are refused, as are the maximum values, while landmark 11 in space 0
    // is valid.
    const std::vector<CoordinateCase> body = {
        {"null tracker", nullptr, 11, 0}, {"landmark 34", session.tracker, 34, 0},
        {"landmark max", session.tracker, huge, 0}, {"space 3", session.tracker, 11, 3},
        {"space max", session.tracker, 11, huge},
    };
    for (const CoordinateCase& c : body) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tova_coordinate(c.tracker, c.landmark, c.space, out), 0);
    }
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, nullptr), 0);
    struct HandCase {
        const char* name;
        const tova_tracker* tracker;
        std::uint32_t hand, landmark, space;
    };
    // Hand 2, hand landmark 21 and space 3 are refused.
    const std::vector<HandCase> hands = {
        {"null tracker", nullptr, 0, 0, 0}, {"hand 2", session.tracker, 2, 0, 0},
        {"landmark 21", session.tracker, 0, 21, 0}, {"space 3", session.tracker, 0, 0, 3},
        {"hand max", session.tracker, huge, 0, 0},
    };
    for (const HandCase& c : hands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tova_hand_coordinate(c.tracker, c.hand, c.landmark, c.space, out), 0);
    }
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 0, 0, nullptr), 0);
    // out still holds 9s, so no refused call wrote through it.
    for (float value : out) {
        EXPECT_EQ(value, 9.0f);
    }
    // Nothing above touched the last error or the tracker.
    EXPECT_STREQ(tova_last_error(), "Tracker or JSON is null");
    EXPECT_EQ(tova_event_count(session.tracker), 1u);
    EXPECT_EQ(tova_coordinate(session.tracker, 11, 0, out), 1);
    // Hand landmark 20 in space 2 succeeds, the valid edge beside the refused 21 and 3.
    EXPECT_EQ(tova_hand_coordinate(session.tracker, 0, 20, 2, out), 1);
}

}  // namespace
