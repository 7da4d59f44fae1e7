// Cost of recognition beside the work it cannot avoid: tova_update through
// the C interface against decoding the same packets, strict configuration
// reading against bare JSON parsing (of the largest configuration and of wide
// documents), export against bare serialisation, and
// the memory a compiled Runtime holds. A summary of medians and ratios
// follows the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/tracker.hpp"
#include "config/config.hpp"
#include "runtime/runtime.hpp"
#include "testkit/alloc_count.hpp"
#include "testkit/configs.hpp"
#include "tova.h"
#include "tracking/frame.hpp"
#include "workload.hpp"

namespace tova::bench {
namespace {

using test::AllocationTally;
using test::allocation_tally;
using test::WideDocument;

using Json = nlohmann::json;

// Generated once and shared by every benchmark and the summary; wide documents are built up to
// max_configuration_bytes.
struct Workloads {
    Stream stream = recorded_stream();
    std::string typical = typical_configuration();
    std::string largest = largest_configuration();
    std::vector<WideDocument> wide = test::wide_documents(max_configuration_bytes);
};

// The function-local static is built on first call, which main forces before any benchmark runs,
// so generation stays out of the timings.
const Workloads& workloads() {
    static const Workloads loaded;
    return loaded;
}

// 0 selects the typical text and any other value the largest, matching the Arg(0)/Arg(1)
// registrations under the name "largest".
const std::string& configuration_text(int which) {
    return which == 0 ? workloads().typical : workloads().largest;
}

// Replays a stream forever, one packet per call; each lap is shifted later so
// time and sequence keep growing.
class Replay {
public:
    // stream_ is a copy, so next_lap advances this replay's packets without touching the shared
    // workload stream.
    explicit Replay(const Stream& stream) : stream_(stream) {}

    // After the last packet, the copy is shifted a lap forward and reading restarts. The returned
    // pointer stays valid, but the packet it points to changes on the following wrap.
    const tova_frame_packet* next() {
        if (position_ == stream_.packets.size()) {
            stream_.next_lap();
            position_ = 0;
        }
        return &stream_.packets[position_++];
    }

    std::size_t lap_length() const { return stream_.packets.size(); }

private:
    Stream stream_;
    std::size_t position_ = 0;
};

// Averages per frame over one lap, used as counters by BM_update.
struct StreamFigures {
    double constraints_per_frame = 0.0;
    double events_per_frame = 0.0;
};

// Constraints in scope per frame once calibrated, over the second lap: for
// every matcher that runs (the mirrored one only for mirrored inputs) and is
// not cooling down, the input-level constraints and those of its current
// step. These are the constraints the frame's evaluation walks.
StreamFigures measure_stream(const std::string& text) {
    // A tracker of its own: the first lap only calibrates, and the second is measured.
    tova_tracker* tracker = tova_create(text.c_str());
    Replay replay(workloads().stream);
    for (std::size_t i = 0; i < replay.lap_length(); ++i) {
        tova_update(tracker, replay.next());
    }
    // A view into the tracker's internals, valid only until tova_destroy below.
    const Runtime& runtime = *tova::tracker_of(tracker).runtime;
    double constraints = 0.0;
    double events = 0.0;
    for (std::size_t i = 0; i < replay.lap_length(); ++i) {
        const tova_frame_packet* packet = replay.next();
        double in_scope = 0.0;
        // Both matchers of every compiled input are checked, using their state before the frame is
        // applied.
        for (std::size_t k = 0; k < runtime.compiled.size(); ++k) {
            const bool mirror = runtime.configuration.inputs[k].mirror;
            for (const Matcher* matcher : {&runtime.compiled[k].normal, &runtime.compiled[k].mirrored}) {
                // The mirrored matcher counts only when the input mirrors, and any matcher is
                // skipped while the packet time is before its cooldown end.
                if ((matcher->is_mirrored && !mirror) || packet->timestamp_ms < matcher->cooldown_until) {
                    continue;
                }
                const auto& bounds = matcher->step_bounds;
                // step_bounds is read as offsets: bounds[0] is the input-level count, and the
                // difference of neighbours is the current step's count. Bounds {2, 5, 9} at step 1
                // give 2 + (9 − 5) = 6 constraints.
                in_scope += static_cast<double>(bounds[0] + bounds[matcher->step + 1] - bounds[matcher->step]);
            }
        }
        events += tova_update(tracker, packet);
        // Constraints count only for frames where the body is calibrated after the update, yet the
        // average divides by every frame of the lap.
        if (runtime.body.calibrated) {
            constraints += in_scope;
        }
    }
    tova_destroy(tracker);
    const auto frames = static_cast<double>(replay.lap_length());
    return {constraints / frames, events / frames};
}

// ------------------------------------------------------------ frame path

void BM_decode_floor(benchmark::State& state) {
    // Decoding without recognition gives the lower bound that tova_update is compared against.
    // Packets with an invalid header skip decoding but are still iterated.
    Replay replay(workloads().stream);
    TrackingState tracking;
    HandFrame hands;
    for (auto _ : state) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(replay.next());
        const PacketHeader header = read_header(bytes);
        if (header_valid(header)) {
            decode_pose(bytes, header, tracking);
            decode_hands(bytes, header, hands, tracking);
        }
        // DoNotOptimize and ClobberMemory keep the compiler from dropping the decoded results as
        // unused.
        benchmark::DoNotOptimize(tracking);
        benchmark::DoNotOptimize(hands);
        benchmark::ClobberMemory();
    }
}

void BM_update(benchmark::State& state) {
    const std::string& text = configuration_text(static_cast<int>(state.range(0)));
    // Figures come from a separate tracker, so their update work is not timed.
    const StreamFigures figures = measure_stream(text);
    tova_tracker* tracker = tova_create(text.c_str());
    Replay replay(workloads().stream);
    for (std::size_t i = 0; i < replay.lap_length(); ++i) {  // calibrate outside the timing
        tova_update(tracker, replay.next());
    }
    // Allocations are tallied around the timed loop only; the counter reports allocations per
    // frame.
    const AllocationTally before = allocation_tally();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tova_update(tracker, replay.next()));
    }
    const AllocationTally after = allocation_tally();
    tova_destroy(tracker);
    const auto frames = static_cast<double>(state.iterations());
    state.counters["constraints"] = figures.constraints_per_frame;
    state.counters["events"] = figures.events_per_frame;
    state.counters["allocs"] = static_cast<double>(after.allocations - before.allocations) / frames;
    // The total is constraints per frame × frames. kIsRate divides it by elapsed time, and kInvert
    // flips the result to seconds per constraint. For example, 20 constraints over 10⁶ frames in 2
    // s gives 100 ns, including decode cost.
    state.counters["per_constraint"] = benchmark::Counter(
        figures.constraints_per_frame * frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ------------------------------------------------------- configuration

void BM_json_parse(benchmark::State& state) {
    const std::string& text = workloads().largest;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Json::parse(text));
    }
    // Reports throughput in bytes of JSON text per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_parse_configuration(benchmark::State& state) {
    const std::string& text = workloads().largest;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_configuration(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Compiles the configuration; the copy it consumes is made outside the timing.
// The counters give what the compiled Runtime holds: its own structures, and
// with the configuration it owns.
void BM_compile_runtime(benchmark::State& state) {
    const std::string& text = configuration_text(static_cast<int>(state.range(0)));
    // The difference includes the heap Configuration that make_unique creates, plus the buffers
    // its members hold.
    const AllocationTally empty = allocation_tally();
    std::unique_ptr<const Configuration> parsed = std::make_unique<const Configuration>(parse_configuration(text));
    const std::int64_t configuration_bytes = allocation_tally().live_bytes - empty.live_bytes;
    std::int64_t runtime_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Copying is paused so only compilation is timed, and the copy's buffers are allocated
        // before start is read.
        Configuration copy = *parsed;
        state.ResumeTiming();
        const std::int64_t start = allocation_tally().live_bytes;
        std::unique_ptr<Runtime> runtime = compile_runtime(std::move(copy));
        // Bytes compile_runtime leaves live while the runtime exists. Each iteration overwrites
        // the value, and the last one is reported.
        runtime_bytes = allocation_tally().live_bytes - start;
        state.PauseTiming();
        // Destruction is paused so freeing the runtime is not timed.
        runtime.reset();
        state.ResumeTiming();
    }
    state.counters["runtime_bytes"] = static_cast<double>(runtime_bytes);
    // Removing sizeof(Configuration) leaves the configuration's heap buffers, which are added to
    // the runtime's own bytes.
    state.counters["with_config"] = static_cast<double>(runtime_bytes + configuration_bytes - sizeof(Configuration));
}

void BM_json_dump(benchmark::State& state) {
    const Json document = Json::parse(workloads().largest);
    for (auto _ : state) {
        // Four-space indentation, matching the form the generators produce.
        benchmark::DoNotOptimize(document.dump(4));
    }
}

void BM_export_configuration(benchmark::State& state) {
    const Configuration configuration = parse_configuration(workloads().largest);
    for (auto _ : state) {
        benchmark::DoNotOptimize(export_configuration(configuration));
    }
}

// One wide document (wide_documents()[range(0)]) read through the C
// interface, which refuses it once the text is parsed, against a bare parse.
void BM_wide_create(benchmark::State& state) {
    // range(0) indexes the wide documents, and DenseRange(0, 5) below needs at least six of them.
    const std::string& text = workloads().wide[static_cast<std::size_t>(state.range(0))].text;
    for (auto _ : state) {
        tova_tracker* tracker = tova_create(text.c_str());
        benchmark::DoNotOptimize(tracker);
        tova_destroy(tracker);
    }
}

void BM_wide_parse(benchmark::State& state) {
    const std::string& text = workloads().wide[static_cast<std::size_t>(state.range(0))].text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Json::parse(text));
    }
}

BENCHMARK(BM_decode_floor);
// The summary finds runs by exact names such as "BM_update/largest:0". Changing an argument or
// ArgName here silently drops the matching summary line.
BENCHMARK(BM_update)->Arg(0)->Arg(1)->ArgName("largest");
BENCHMARK(BM_json_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_parse_configuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compile_runtime)->Arg(0)->Arg(1)->ArgName("largest")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_json_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_configuration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wide_create)->DenseRange(0, 5)->ArgName("shape")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wide_parse)->DenseRange(0, 5)->ArgName("shape")->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- summary

// The console table as usual, and the median of every benchmark kept for
// the summary (or the single run when there are no repetitions).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions only the median aggregate is kept; without them, the lone iteration
            // run is kept. Either way the key is the run name without an aggregate suffix.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || single) {
                medians[run.run_name.str()] = run;
            }
        }
    }

    std::map<std::string, Run> medians;
};

// GetAdjustedCPUTime is per iteration in the run's unit. Dividing by the unit multiplier gives
// seconds, so 250 with microseconds (×1e6) is 2.5e-4 s.
double seconds(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

void print_summary(const SummaryReporter& reporter) {
    // Null when a benchmark was filtered out or renamed; each printed line checks for this before
    // using it.
    const auto find = [&](const char* name) -> const benchmark::BenchmarkReporter::Run* {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? nullptr : &it->second;
    };
    const auto* decode = find("BM_decode_floor");
    const auto* typical = find("BM_update/largest:0");
    const auto* largest = find("BM_update/largest:1");
    const auto* bare_parse = find("BM_json_parse");
    const auto* parse = find("BM_parse_configuration");
    const auto* compile_typical = find("BM_compile_runtime/largest:0");
    const auto* compile_largest = find("BM_compile_runtime/largest:1");
    const auto* dump = find("BM_json_dump");
    const auto* exported = find("BM_export_configuration");
    // Counters missing from a run read as 0. Callers pass only runs already checked non-null.
    const auto counter = [](const benchmark::BenchmarkReporter::Run* run, const char* name) {
        const auto it = run->counters.find(name);
        return it == run->counters.end() ? 0.0 : it->second.value;
    };

    std::printf("\nSummary (medians of CPU time; ratios within this run)\n");
    // Both configurations are parsed again here to count inputs, steps, and constraints; the
    // counts include input-level constraints.
    for (const std::string* text : {&workloads().typical, &workloads().largest}) {
        const Configuration configuration = parse_configuration(*text);
        std::size_t mirrored = 0;
        std::size_t steps = 0;
        std::size_t constraints = 0;
        for (const Input& input : configuration.inputs) {
            mirrored += input.mirror ? 1 : 0;
            steps += input.steps.size();
            constraints += input.constraints.size();
            for (const Step& step : input.steps) {
                constraints += step.constraints.size();
            }
        }
        std::printf("%-8s configuration: %zu bytes, %zu inputs (%zu mirrored), %zu steps, %zu constraints\n",
                    text == &workloads().typical ? "typical" : "largest", text->size(),
                    configuration.inputs.size(), mirrored, steps, constraints);
    }
    std::printf("stream: %zu frames per lap at 60 frames per second\n", workloads().stream.packets.size());
    if (decode != nullptr) {
        std::printf("1/2 decode floor                    %10.0f ns/frame\n", seconds(*decode) * 1e9);
    }
    // Update lines need the decode run, since they report the ratio and the cost beyond decode.
    for (const auto* update : {typical, largest}) {
        if (update == nullptr || decode == nullptr) {
            continue;
        }
        const double constraints = counter(update, "constraints");
        // With update at 3000 ns, decode at 1000 ns and 40 constraints, the extra 2000 ns gives 50
        // ns per constraint.
        const double added = seconds(*update) - seconds(*decode);
        std::printf("1   update %-8s                %10.0f ns/frame  %6.2f x decode  %7.1f constraints/frame"
                    "  %6.2f ns/constraint (beyond decode)  %.3f allocs/frame\n",
                    update == typical ? "typical" : "largest", seconds(*update) * 1e9,
                    seconds(*update) / seconds(*decode), constraints,
                    constraints > 0 ? added * 1e9 / constraints : 0.0, counter(update, "allocs"));
    }
    if (parse != nullptr && bare_parse != nullptr) {
        std::printf("3   parse_configuration             %10.2f ms        %6.2f x json::parse (%.2f ms)\n",
                    seconds(*parse) * 1e3, seconds(*parse) / seconds(*bare_parse), seconds(*bare_parse) * 1e3);
    }
    if (compile_largest != nullptr) {
        std::printf("3   compile_runtime largest         %10.2f ms\n", seconds(*compile_largest) * 1e3);
    }
    if (exported != nullptr && dump != nullptr) {
        std::printf("4   export_configuration            %10.2f ms        %6.2f x dump (%.2f ms)\n",
                    seconds(*exported) * 1e3, seconds(*exported) / seconds(*dump), seconds(*dump) * 1e3);
    }
    // The wide shape that costs the reader most beside its bare parse.
    const std::vector<WideDocument>& wide = workloads().wide;
    // worst stays 0 when no shape has both runs, and then its line is skipped.
    double worst = 0.0;
    std::size_t worst_shape = 0;
    for (std::size_t shape = 0; shape < wide.size(); ++shape) {
        const auto* create = find(("BM_wide_create/shape:" + std::to_string(shape)).c_str());
        const auto* bare = find(("BM_wide_parse/shape:" + std::to_string(shape)).c_str());
        if (create == nullptr || bare == nullptr) continue;
        const double ratio = seconds(*create) / seconds(*bare);
        if (ratio > worst) {
            worst = ratio;
            worst_shape = shape;
        }
    }
    if (worst > 0.0) {
        const std::string shape = std::to_string(worst_shape);
        // Both runs exist here, because a positive ratio was computed from them.
        const double create = seconds(*find(("BM_wide_create/shape:" + shape).c_str()));
        const double bare = seconds(*find(("BM_wide_parse/shape:" + shape).c_str()));
        std::printf("3   tova_create wide (%s, %zu bytes) %8.2f ms        %6.2f x json::parse (%.2f ms)\n",
                    wide[worst_shape].shape, wide[worst_shape].text.size(), create * 1e3, create / bare, bare * 1e3);
    }
    for (const auto* compiled : {compile_typical, compile_largest}) {
        if (compiled == nullptr) {
            continue;
        }
        std::printf("5   Runtime %-8s                %10.0f bytes     (%.0f bytes with its configuration)\n",
                    compiled == compile_typical ? "typical" : "largest", counter(compiled, "runtime_bytes"),
                    counter(compiled, "with_config"));
    }
}

}  // namespace
}  // namespace tova::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Returns 1 on unrecognised arguments before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tova::bench::workloads();  // generate before anything is timed
    tova::bench::SummaryReporter reporter;
    // The reporter prints the usual console table while collecting medians for print_summary.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    tova::bench::print_summary(reporter);
    benchmark::Shutdown();
    return 0;
}
