// Latency of `tova play`'s frame path: from a packet read to its key
// operations handed to the output (here the log: each operation formatted
// as its timeline line), beside tova_update alone on the same packets. Every
// frame is timed on its own, so the counters carry the median and the 99th
// percentile in µs; the goal is under 50 µs at the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "play/keys.hpp"
#include "play/session.hpp"
#include "tova.h"
#include "workload.hpp"

namespace tova::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The typical configuration with keyboard actions in every mode and all
// three controls bound, as a player would run it.
std::string playing_configuration() {
    Configuration configuration = parse_configuration(typical_configuration());
    const ActionMode modes[] = {ActionMode::single_press, ActionMode::hold, ActionMode::repeat};
    for (std::size_t i = 0; i < configuration.inputs.size(); ++i) {
        Input& input = configuration.inputs[i];
        input.action_mode = modes[i % 3];
        input.repeat_interval_ms = 50;
        KeyboardAction text;
        text.kind = KeyboardActionKind::text;
        text.text = "go";
        KeyboardAction shortcut;
        shortcut.keys = {0x10, static_cast<std::int32_t>(0x41 + i % 26)};
        input.keyboard = {text, shortcut};
    }
    configuration.controls.restart = {HandGesture::fist, Hand::left};
    configuration.controls.recalibrate = {HandGesture::ok, Hand::left};
    configuration.controls.record_toggle = {HandGesture::v, Hand::right};
    return export_configuration(configuration);
}

void set_percentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// Arg 0: tova_update alone. Arg 1: the whole frame path of `tova play`.
void BM_play_frame(benchmark::State& state) {
    const bool whole = state.range(0) == 1;
    const std::string text = playing_configuration();
    const Configuration configuration = parse_configuration(text);
    tova_tracker* tracker = tova_create(text.c_str());
    Stream stream = recorded_stream();
    std::vector<unsigned char> wire(stream.packets.size() * TOVA_PACKET_SIZE);
    const auto lap = [&] { std::memcpy(wire.data(), stream.packets.data(), wire.size()); };
    lap();
    for (const tova_frame_packet& packet : stream.packets) tova_update(tracker, &packet);  // calibrate
    stream.next_lap();
    lap();

    play::Session session = play::make_session(configuration);
    std::vector<play::Happening> happenings;
    happenings.reserve(64);
    std::string log;
    log.reserve(1 << 16);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    std::size_t position = 0;
    std::size_t keys = 0;
    tova_frame_packet packet;
    for (auto _ : state) {
        if (position == stream.packets.size()) {
            stream.next_lap();
            lap();
            position = 0;
        }
        const Clock::time_point start = Clock::now();
        std::memcpy(&packet, wire.data() + position * TOVA_PACKET_SIZE, TOVA_PACKET_SIZE);
        ++position;
        const std::int32_t count = tova_update(tracker, &packet);
        if (whole) {
            happenings.clear();
            play::play_frame(session, tracker, packet, count, std::nullopt, happenings);
            log.clear();
            for (const play::Happening& h : happenings) {
                if (h.kind != play::HappeningKind::key) continue;
                const play::KeyOp& op = h.op;
                char line[96];
                const play::VirtualKey* key = play::virtual_key(op.key);
                std::snprintf(line, sizeof line, "%8lld ms  %-8s  0x%02x %s\n", static_cast<long long>(op.t_ms),
                              op.kind == play::KeyOpKind::down ? "down" : "up", static_cast<unsigned>(op.key),
                              key != nullptr ? key->name : op.text.c_str());
                log += line;
                ++keys;
            }
            benchmark::DoNotOptimize(log.data());
        }
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    tova_destroy(tracker);
    set_percentiles(state, micros);
    state.counters["key_ops"] = static_cast<double>(keys) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_play_frame)->Arg(0)->Arg(1)->ArgName("whole")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tova::bench
