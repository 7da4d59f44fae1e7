// Writes the seed corpus: the sample configurations and near misses of them
// for the configuration and load targets, and frame streams of a person
// standing, raising a wrist and showing hand poses for the packet target.
// Run it as `fuzz_make_seeds fuzz/corpus` after changing any of them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sample_configs.hpp"
#include "testkit/configs.hpp"
#include "synth/packet.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Documents that fail, each at a different rule of the reader or validator.
const char* const near_misses[] = {
    "",
    "{}",
    "[]",
    "null",
    R"({"schema_version": 2})",
    R"({"schema_version": 2, "inputs": []})",
    R"({"schema_version": 2.0, "inputs": []})",
    R"({"schema_version": 3, "inputs": []})",
    R"({"schema_version": 2, "inputs": [], "zz": 1, "aa": 2})",
    R"({"schema_version": 2, "inputs": []} {})",
    R"({"schema_version": 2, /* note */ "inputs": []})",
    R"({"schema_version": 2, "controls": {"post_gesture_delay_ms": 999}, "inputs": []})",
    R"({"schema_version": 2, "controls": {"restart": {"gesture": "fist", "hand": "right"}, "record_toggle": {"gesture": "fist", "hand": "right"}}, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": null, "action": ""}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "keyboard": [{}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "keyboard": [{"keys": [0, 256]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "keyboard": [{"keys": [7]}], "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "action_mode": "hold", "keyboard": [{"keys": [65]}, {"text": "x"}], "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": []}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "Left_Wrist", "cell": [3, 4, 2], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "left_hand", "cell": [17, 17, 27, 27], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high", "order": 1}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "mode": "ordered", "constraints": [{"id": "c", "landmark": "left_wrist", "cell": [4, 0], "type": "required", "priority": "high"}, {"id": "d", "landmark": "left_wrist", "cell": [5, 0], "type": "trigger", "priority": "high", "order": 1}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "trigger", "priority": "high"}, {"id": "d", "landmark": "nose", "cell": [5, 0], "type": "trigger", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "interaction", "priority": "high", "interaction": {"hand": "left", "gesture": "none"}}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "low", "tolerance_for": "x"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "fingers": [{"hand": "left", "finger": "index", "pose": "closed"}, {"hand": "left", "finger": "index", "pose": "extended", "stable_ms": 501}], "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high"}]}]}]})",
    R"({"schema_version": 2, "inputs": [{"id": "a", "name": "", "action": "", "steps": [{"id": "s", "constraints": [{"id": "c", "landmark": "nose", "cell": [4, 0], "type": "required", "priority": "high"}]}], "recordings": [{"landmark": "nose", "points": [[1, 2], [0.5, true], [18, 0], [1e39, 0]]}]}]})",
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
    "\xEF\xBB\xBF{\"schema_version\": 2, \"inputs\": [{\"id\": \"\xC3\xA9\", \"name\": \"\xF0\x9F\x91\x8B\", \"action\": \"\xC3\", \"steps\": []}]}",
};

// Writes `size` bytes to `path` in binary mode. A failed open or write stops the whole program
// with status 1.
void write(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Grid coordinate as the packet stream's one-byte encoding.
std::uint8_t grid(float g) { return static_cast<std::uint8_t>((g + 10.0f) * 8.0f); }

// A stream for configuration `choice`: a standing person's packet, enough
// still frames to calibrate, then `moves`.
Bytes stream(std::uint8_t choice, const Bytes& moves) {
    // A synthetic standing person at timestamp 0 with sequence 1, whose raw packet bytes open
    // every stream.
    tova::synth::Frame standing(tova::synth::Person{}, 0, 1);
    // The first byte picks the sample configuration. The second, 0, is op 0 of the packet stream,
    // which reads the whole packet that follows as raw bytes.
    Bytes bytes{choice, 0};
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&standing.packet);
    bytes.insert(bytes.end(), raw, raw + sizeof standing.packet);
    // Op 2 with operands 40 and 33 gives 1 + 40 % 64 = 41 unchanged frames, each 33 ms after the
    // last.
    bytes.insert(bytes.end(), {2, 40, 33});
    bytes.insert(bytes.end(), moves.begin(), moves.end());
    return bytes;
}

}  // namespace

// Takes exactly one argument, the corpus folder, and exits with 2 otherwise. It fills config with
// the sample configurations, the numbered near misses and the wide documents. It fills packets
// with five move streams for each sample configuration plus one broken-detector stream.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "packets");

    // Each sample is written under its own name: a sample named x becomes config/x.json.
    for (std::size_t i = 0; i < tova::fuzz::sample_config_count; ++i) {
        const std::string text = tova::fuzz::sample_configs[i].json;
        write(root / "config" / (std::string(tova::fuzz::sample_configs[i].name) + ".json"), text.data(), text.size());
    }
    // `n` numbers the near misses in array order as miss-00.json, miss-01.json and so on, so
    // inserting a document into the array renames every later seed.
    int n = 0;
    for (const char* text : near_misses) {
        char name[32];
        std::snprintf(name, sizeof name, "miss-%02d.json", n++);
        // The size comes from the text up to its first NUL, so the empty document becomes a
        // zero-byte file.
        write(root / "config" / name, text, std::string(text).size());
    }

    // As wide as the fuzz runs' length limit allows (mk/fuzz.mk).
    constexpr std::size_t wide_bytes = 48 * 1024;
    // Both kinds of wide documents are gathered into one list, with the input documents moved in
    // after the others.
    std::vector<tova::test::WideDocument> wide = tova::test::wide_documents(wide_bytes);
    for (tova::test::WideDocument& document : tova::test::wide_input_documents(wide_bytes)) {
        wide.push_back(std::move(document));
    }
    for (const tova::test::WideDocument& document : wide) {
        // Each wide document is written under its own name, so two documents with the same name
        // leave only the later one.
        write(root / "config" / (std::string(document.name) + ".json"), document.text.data(), document.text.size());
    }

    // Moves in the packet stream's encoding (see packet_stream.cpp):
    // 5 side|pose<<1|pinch 0x40|clear 0x80, gx, gy; 4 landmark, gx, gy;
    // 2 frames-1, step ms; 6 ms (fresh standing frame); 7 repeat; 3 reset.
    const Bytes raise_left{5, 0x80, grid(8), grid(-1), 7, 7, 6, 33, 2, 3, 33, 5, 0x80, grid(8), grid(-1), 7};
    // Op 5 with 0x81 clears the hands and moves hand side 1 with pose 0 (open_hand), then holds it
    // for 5 frames 33 ms apart. Then 0x83 selects pose (0x83 >> 1) % 8 = 1, fist_hand, held for 7
    // frames.
    const Bytes right_fist{5, 0x81, grid(1.5f), grid(7), 2, 4, 33, 5, 0x83, grid(1.5f), grid(7), 2, 6, 33};
    // 0xC1 gives side 1, pose 0 and the pinch flag. 0x87 gives pose 3 (v_hand) and 0x85 gives pose
    // 2 (thumb_up_hand), each held for 7 frames 33 ms apart.
    const Bytes right_ok{5, 0xC1, grid(1.5f), grid(7), 2, 6, 33, 5, 0x87, grid(1.5f), grid(7), 2, 6, 33,
                         5, 0x85, grid(1.5f), grid(7), 2, 6, 33};
    // Op 4 moves body landmark 16 through four grid positions, repeating two of them. A fresh
    // standing frame follows, then landmark 23 is moved and held for 4 frames; visibility stays
    // 1.0 because no operand has both top bits set.
    const Bytes sweep{4, 16, grid(1), grid(6), 4, 16, grid(0), grid(5.5f), 7, 4, 16, grid(2), grid(5.5f),
                      4, 16, grid(4), grid(5.5f), 7, 6, 33, 4, 23, grid(6), grid(11), 2, 3, 33};
    // Landmark 15 is moved twice and held for 5 frames. Op 3 with operand 1 resets the tracker
    // with flag 1, then 11 frames follow with a 0 ms step, so their timestamps stay the same.
    const Bytes wave{4, 15, grid(10), grid(2), 7, 4, 15, grid(6.5f), grid(1.5f), 2, 4, 33, 3, 1, 2, 10, 0};
    // Every sample configuration gets every move, written as packets/<sample>-<move>.bin.
    for (std::uint8_t choice = 0; choice < tova::fuzz::sample_config_count; ++choice) {
        const std::string prefix = std::string(tova::fuzz::sample_configs[choice].name) + "-";
        const std::pair<const char*, const Bytes*> moves[] = {
            {"raise", &raise_left}, {"fist", &right_fist}, {"ok", &right_ok}, {"sweep", &sweep}, {"wave", &wave}};
        for (const auto& [name, bytes] : moves) {
            const Bytes seed = stream(choice, *bytes);
            write(root / "packets" / (prefix + name + ".bin"), seed.data(), seed.size());
        }
    }
    // Packets a broken detector might send: bad aspect, too many hands,
    // time going back, NaN landmarks.
    {
        // A standing frame at 5000 ms with sequence 9, corrupted with aspect 0, a hand count of 3,
        // a NaN x on pose landmark 11 and an infinite visibility on landmark 12.
        tova::synth::Frame bad(tova::synth::Person{}, 5000, 9);
        bad.packet.aspect = 0.0f;
        bad.packet.hand_count = 3;
        bad.packet.pose[11].x = __builtin_nanf("");
        bad.packet.pose[12].visibility = __builtin_inff();
        // A configuration-2 stream ending in a right-side wrist move. The 0 pushed next is op 0,
        // which reads the corrupted packet's raw bytes as the next whole packet.
        Bytes seed = stream(2, {5, 0x81, grid(1.5f), grid(7)});
        seed.push_back(0);
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&bad.packet);
        seed.insert(seed.end(), raw, raw + sizeof bad.packet);
        // After the bad packet come 4 frames with a 0 ms step, a fresh standing person with a 0 ms
        // advance, and one repeat.
        seed.insert(seed.end(), {2, 3, 0, 6, 0, 7});
        write(root / "packets" / "broken-detector.bin", seed.data(), seed.size());
    }
    return 0;
}
