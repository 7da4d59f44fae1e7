/*
 * Turns fuzz bytes into tracker updates and checks the C query API after each one. PacketStream
 * keeps one synthetic frame and a read cursor. Each op byte, taken modulo 8, reads its operands
 * from the same cursor, edits the frame (raw bytes, a body landmark, a wrist with a hand pose, or
 * a fresh standing person) or resets the tracker, then advances the timestamp and sequence and
 * calls update. update runs tova_update, then check_queries when input names were given, then the
 * caller's observer. check_queries compares events with the update result and with the ids and
 * actions input_names collected, checks activity flags, and probes coordinate queries in one space
 * per turn plus arguments just out of range.
 */
#include "packet_stream.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"

namespace tova::fuzz {
namespace {

// Body landmark indexes run from 0 to pose_landmarks - 1.
constexpr std::uint32_t pose_landmarks = TOVA_POSE_LANDMARKS;

// Eight hand poses, picked by bits 1 to 3 of a wrist move's operand: four named synthetic poses
// followed by four literal five-value extension sets.
const tova::synth::Extensions hand_poses[] = {
    tova::synth::open_hand, tova::synth::fist_hand, tova::synth::thumb_up_hand, tova::synth::v_hand,
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {0, 1, 0, 0, 1}, {1, 1, 0, 0, 0}, {0, 0, 1, 1, 1},
};

// A grid coordinate from one byte: -10 to about 21.9 in steps of 1/8.
float grid(std::uint8_t byte) { return -10.0f + static_cast<float>(byte) / 8.0f; }

// Checks a coordinate query's result against its output array, which callers fill with the
// sentinel -12345 beforehand. A failed query (0) must leave all four values untouched. A success
// (1) must give three finite values and a fourth value of exactly 1 for hand landmarks or between
// 0.6 and 1 for body landmarks. Any other result is a finding.
void check_coordinate(int result, const float (&out)[4], bool hand) {
    if (result == 0) {
        for (float value : out) {
            if (value != -12345.0f) {
                finding("coordinate query failed but wrote its output");
            }
        }
        return;
    }
    if (result != 1) {
        finding("coordinate query returned neither 0 nor 1");
    }
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) {
        finding("coordinate query returned a coordinate that is not finite");
    }
    // For body landmarks the range test is negated, so a NaN fourth value fails as well.
    if (hand ? out[3] != 1.0f : !(out[3] >= 0.6f && out[3] <= 1.0f)) {
        finding("coordinate query returned an unusable fourth value");
    }
}

}  // namespace

// Collects the number of inputs and one shared set of every input's id and action, the texts an
// event may carry. parse and at throw on a text that is not JSON or lacks inputs, an id or an
// action.
InputNames input_names(const char* json) {
    InputNames names;
    const nlohmann::json document = nlohmann::json::parse(json);
    for (const auto& input : document.at("inputs")) {
        ++names.count;
        // An input without an action reports its id as well.
        names.texts.insert(input.at("id").get<std::string>());
        names.texts.insert(input.at("action").get<std::string>());
    }
    return names;
}

void check_queries(const tova_tracker* tracker, const InputNames& names, std::int32_t updated, std::uint32_t turn) {
    // TOVA_FUZZ_TRACE=1 prints every event, to see what a seed reaches.
    static const bool trace = std::getenv("TOVA_FUZZ_TRACE") != nullptr;
    // Events are printed before any check, so an input that aborts still shows what fired.
    const std::uint32_t count = tova_event_count(tracker);
    for (std::uint32_t i = 0; trace && i < count; ++i) {
        std::fprintf(stderr, "event %s\n", tova_event_id(tracker, i));
    }
    if (updated < -1) {
        finding("update returned a negative count other than -1");
    }
    // -1 means the update failed, and then no events may remain; any other result must equal the
    // event count.
    if (updated == -1 ? count != 0 : count != static_cast<std::uint32_t>(updated)) {
        finding("event count disagrees with what update returned");
    }
    if (count > names.count) {
        finding("more events than inputs");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* id = tova_event_id(tracker, i);
        const char* action = tova_event_action(tracker, i);
        if (id == nullptr || action == nullptr) {
            finding("event text is null");
        }
        // Id and action share one set, so an id that equals some input's action also passes.
        if (names.texts.count(id) == 0 || names.texts.count(action) == 0) {
            finding("event text names no input of the configuration:", id);
        }
    }
    // Index `count` is one past the last event and UINT32_MAX probes the far end; both must give
    // null.
    if (tova_event_id(tracker, count) != nullptr || tova_event_action(tracker, count) != nullptr ||
        tova_event_id(tracker, UINT32_MAX) != nullptr) {
        finding("event text past the last event");
    }
    // The loop runs up to names.count inclusive: real inputs may report 0 or 1, and the input one
    // past the end must report 0.
    for (std::uint32_t input = 0; input <= names.count; ++input) {
        const std::int32_t active = tova_active(tracker, input);
        if (active != 0 && (active != 1 || input == names.count)) {
            finding("activity flag out of range");
        }
    }
    // Every landmark in one coordinate space, chosen by `turn`, and
    // arguments just out of range. Asking all three spaces each time would
    // make the queries most of a run's work for little: the spaces read the
    // same state through different paths.
    const std::uint32_t space = turn % 3;
    // Runs through pose_landmarks itself, with either result checked by check_coordinate. Index
    // pose_landmarks + 1 must fail below.
    for (std::uint32_t landmark = 0; landmark < pose_landmarks + 1; ++landmark) {
        float out[4] = {-12345.0f, -12345.0f, -12345.0f, -12345.0f};
        check_coordinate(tova_coordinate(tracker, landmark, space, out), out, false);
    }
    for (std::uint32_t hand = 0; hand < 2; ++hand) {
        for (std::uint32_t landmark = 0; landmark < TOVA_HAND_LANDMARKS; ++landmark) {
            float out[4] = {-12345.0f, -12345.0f, -12345.0f, -12345.0f};
            check_coordinate(tova_hand_coordinate(tracker, hand, landmark, space, out), out, true);
        }
    }
    float out[4] = {-12345.0f, -12345.0f, -12345.0f, -12345.0f};
    // Space 3 is out of range, tried with landmark 0 and with landmark pose_landmarks.
    if (tova_coordinate(tracker, pose_landmarks + 1, space, out) != 0 || tova_coordinate(tracker, 0, 3, out) != 0 ||
        tova_coordinate(tracker, pose_landmarks, 3, out) != 0) {
        finding("coordinate query accepted an argument out of range");
    }
    if (tova_hand_coordinate(tracker, 2, 0, space, out) != 0 ||
        tova_hand_coordinate(tracker, 0, TOVA_HAND_LANDMARKS, space, out) != 0 ||
        tova_hand_coordinate(tracker, 1, 0, 3, out) != 0) {
        finding("hand coordinate query accepted an argument out of range");
    }
    check_coordinate(0, out, false);
}

// On an empty stream it returns false and leaves `byte` as it was. Callers set operands to 0
// first, so a missing operand reads as 0.
bool PacketStream::take(std::uint8_t& byte) {
    if (at_ >= size_) {
        return false;
    }
    byte = data_[at_++];
    return true;
}

// Copies only what remains, up to `count`, leaving the rest of `target` unchanged. at_ never
// passes size_, so size_ - at_ cannot wrap.
std::size_t PacketStream::take_bytes(void* target, std::size_t count) {
    const std::size_t n = count < size_ - at_ ? count : size_ - at_;
    std::memcpy(target, data_ + at_, n);
    at_ += n;
    return n;
}

// Moves the clock on and counts the frame; wraps rather than overflows when
// earlier raw bytes left the header at the edge of its range.
void PacketStream::advance(std::uint32_t step_ms) {
    // The addition is done on the timestamp's bytes as a uint64, so it wraps instead of
    // overflowing a signed value: INT64_MAX + 33 becomes a negative timestamp.
    std::uint64_t time = 0;
    std::memcpy(&time, &frame_.packet.timestamp_ms, sizeof time);
    time += step_ms;
    std::memcpy(&frame_.packet.timestamp_ms, &time, sizeof time);
    frame_.packet.sequence += 1;
}

void PacketStream::update(tova_tracker* tracker) {
    // updates_ counts every tova_update, repeats included; it is both the turn that picks the
    // coordinate space and the count run caps.
    ++updates_;
    const std::int32_t updated = tova_update(tracker, &frame_.packet);
    if (names_ != nullptr) {
        check_queries(tracker, *names_, updated, static_cast<std::uint32_t>(updates_));
    }
    // observe_ points at the caller's function object and is called only when that object is not
    // empty.
    if (observe_ != nullptr && *observe_) (*observe_)(frame_.packet, updated);
}

// Stops after max_updates updates or when the bytes run out. names_ and observe_ point at the
// caller's arguments for this run. updates_ is not reset here, so a second run continues the
// earlier count.
void PacketStream::run(tova_tracker* tracker, const InputNames* names, int max_updates,
                       const UpdateObserver& observe) {
    names_ = names;
    observe_ = &observe;
    std::uint8_t op = 0;
    while (updates_ < max_updates && take(op)) {
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        std::uint8_t c = 0;
        // Every byte value is an op: 8 acts as 0 and 13 as 5.
        switch (op % 8) {
            case 0:  // a whole packet as the detector might send it
                // A short tail overwrites only the start of the packet, keeping the rest. The
                // clock does not advance, so the timestamp is whatever the bytes hold.
                take_bytes(&frame_.packet, sizeof frame_.packet);
                update(tracker);
                break;
            case 1: {  // overwrite up to 255 bytes anywhere in the packet
                take(a);
                take(b);
                take(c);
                // With a=1, b=4 and c=10 the offset is 260 modulo the packet size. The length is
                // clipped to the room left, so writes never pass the end of the packet.
                const std::size_t offset = (static_cast<std::size_t>(a) << 8 | b) % sizeof frame_.packet;
                const std::size_t room = sizeof frame_.packet - offset;
                take_bytes(reinterpret_cast<unsigned char*>(&frame_.packet) + offset, c < room ? c : room);
                advance(33);
                update(tracker);
                break;
            }
            case 2: {  // a run of unchanged frames, long enough to calibrate
                take(a);
                take(b);
                // From 1 to 64 frames, each b ms after the last (0 keeps the clock still); the
                // loop also stops at max_updates.
                const int frames = 1 + a % 64;
                for (int i = 0; i < frames && updates_ < max_updates; ++i) {
                    advance(b);
                    update(tracker);
                }
                break;
            }
            case 3:
                take(a);
                // Resets with flag a & 1, then checks the queries as if an update had returned 0,
                // so no events may remain. updates_ is not incremented.
                tova_reset(tracker, a & 1);
                if (names_ != nullptr) {
                    check_queries(tracker, *names_, 0, static_cast<std::uint32_t>(updates_));
                }
                break;
            case 4:  // a body landmark moved to a grid position
                take(a);
                take(b);
                take(c);
                // The landmark index is a % pose_landmarks. Visibility is 0.5 when both top bits
                // of a are set (a >= 192) and 1.0 otherwise.
                frame_.landmark(a % pose_landmarks, grid(b), grid(c), (a >> 6) == 3 ? 0.5f : 1.0f);
                advance(33);
                update(tracker);
                break;
            case 5: {  // a wrist moved, with a hand in one of a few poses
                take(a);
                take(b);
                take(c);
                // Bit 7 removes every hand before the wrist moves.
                if (a & 0x80) {
                    frame_.packet.hand_count = 0;
                    frame_.packet.world_hands = 0;
                }
                // Bit 0 picks the side, bits 1 to 3 the pose and bit 6 the pinch flag.
                frame_.wrist(a & 1, grid(b), grid(c), &hand_poses[(a >> 1) % 8], (a & 0x40) != 0);
                advance(33);
                update(tracker);
                break;
            }
            case 6:  // a fresh standing person with a new timestamp, sequence kept
                take(a);
                {
                    // The current timestamp and sequence are kept, everything else becomes a
                    // standing person, and then the clock advances by a ms.
                    std::int64_t time = 0;
                    std::memcpy(&time, &frame_.packet.timestamp_ms, sizeof time);
                    frame_.packet = tova::synth::Frame(tova::synth::Person{}, time, frame_.packet.sequence).packet;
                }
                advance(a);
                update(tracker);
                break;
            // Time and sequence stay the same, so the tracker receives a duplicate of the last
            // packet.
            default:  // the same frame again, clock and counter unchanged
                update(tracker);
                break;
        }
    }
}

}  // namespace tova::fuzz
