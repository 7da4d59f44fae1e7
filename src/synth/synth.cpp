#include "synth/synth.hpp"

#include <algorithm>
#include <random>
#include <set>

#include "synth/hand.hpp"
#include "synth/keyframes.hpp"
#include "synth/packet.hpp"

namespace tova::synth {
namespace {

constexpr float visible = 0.95f;
constexpr float off_image_visibility = 0.05f;
constexpr float shoulder_metres = 0.4f;  // world scale of the synthetic person

// A person at rest facing the camera, in grid units: shoulders at (7, 3.5)
// (left) and (2, 3.5) (right), arms hanging, face above. Right-side points
// mirror the left ones about x = 4.5.
std::array<GridPoint, TOVA_POSE_LANDMARKS> rest_pose() {
    std::array<GridPoint, TOVA_POSE_LANDMARKS> pose{};
    auto pair = [&pose](int left, int right, float x, float y) {
        pose[static_cast<std::size_t>(left)] = {x, y};
        pose[static_cast<std::size_t>(right)] = {9.0f - x, y};
    };
    pose[0] = {4.5f, 0.8f};           // nose
    pair(1, 4, 4.9f, 0.3f);           // eye inner
    pair(2, 5, 5.2f, 0.25f);          // eye
    pair(3, 6, 5.5f, 0.3f);           // eye outer
    pair(7, 8, 5.75f, 0.5f);          // ears
    pair(9, 10, 4.9f, 1.5f);          // mouth
    pair(11, 12, 7.0f, 3.5f);         // shoulders
    pair(13, 14, 7.6f, 6.8f);         // elbows
    pair(15, 16, 7.8f, 9.8f);         // wrists
    pair(17, 18, 8.0f, 10.7f);        // pinky
    pair(19, 20, 7.8f, 10.9f);        // index
    pair(21, 22, 7.5f, 10.5f);        // thumb
    pair(23, 24, 6.2f, 11.5f);        // hips
    pair(25, 26, 6.2f, 16.0f);        // knees
    pair(27, 28, 6.2f, 20.0f);        // ankles
    pair(29, 30, 6.3f, 20.6f);        // heels
    pair(31, 32, 6.0f, 21.0f);        // foot index
    return pose;
}

// The position along a landmark's keys (not empty) at scene time `t`.
GridPoint track_at(const std::vector<LandmarkKey>& track, std::int64_t t) {
    return track_at(track.data(), track.data() + track.size(), t);
}

// Uniform jitter from a generator whose sequence is fixed by the standard,
// so a seed gives the same recording everywhere.
float uniform(std::mt19937& generator, float amplitude) {
    const float unit = static_cast<float>(generator() >> 8) / 16777216.0f;  // [0, 1)
    return (unit * 2.0f - 1.0f) * amplitude;
}

void write_pose(tova_pose_landmark& out, const Scene& scene, GridPoint grid, float visibility) {
    const GridPoint image = image_point(scene, grid);
    const bool inside = image.x >= 0.0f && image.x <= 1.0f && image.y >= 0.0f && image.y <= 1.0f;
    const float metres = shoulder_metres / 5.0f;  // one grid unit
    out.x = image.x;
    out.y = image.y;
    out.z = 0.0f;
    out.visibility = inside ? visibility : std::min(visibility, off_image_visibility);
    out.world_x = (grid.x - 4.5f) * metres;
    out.world_y = (grid.y - 3.5f) * metres;
    out.world_z = 0.0f;
    out.world_flag = 1.0f;
}

// The windows that contain each frame's time, for frame times that never
// decrease: every window is opened and closed once, so a scene costs the same
// however many windows it has.
class WindowSweep {
public:
    explicit WindowSweep(std::vector<TimeWindow> windows) : windows_(std::move(windows)) {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            starts_.push_back(i);
            ends_.push_back(i);
        }
        std::stable_sort(starts_.begin(), starts_.end(),
                         [this](std::size_t a, std::size_t b) { return windows_[a].from < windows_[b].from; });
        std::stable_sort(ends_.begin(), ends_.end(),
                         [this](std::size_t a, std::size_t b) { return windows_[a].to < windows_[b].to; });
    }

    // Moves to time `t`, calling `opened(i)` for each window that now
    // contains it and `closed(i)` for each that no longer does.
    template <typename Opened, typename Closed>
    void advance(std::int64_t t, Opened opened, Closed closed) {
        for (; next_start_ < starts_.size() && windows_[starts_[next_start_]].from <= t; ++next_start_) {
            opened(starts_[next_start_]);
        }
        for (; next_end_ < ends_.size() && windows_[ends_[next_end_]].to <= t; ++next_end_) {
            closed(ends_[next_end_]);
        }
    }

private:
    std::vector<TimeWindow> windows_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> ends_;
    std::size_t next_start_ = 0;
    std::size_t next_end_ = 0;
};

// Body landmark visibilities as the scene's low-visibility windows set them:
// where windows overlap, the one given last wins.
class Visibility {
public:
    explicit Visibility(const Scene& scene) : scene_(scene), sweep_(windows(scene)) {}

    std::array<float, TOVA_POSE_LANDMARKS> at(std::int64_t t) {
        sweep_.advance(
            t, [this](std::size_t i) { for_landmarks(i, [&](std::set<std::size_t>& open) { open.insert(i); }); },
            [this](std::size_t i) { for_landmarks(i, [&](std::set<std::size_t>& open) { open.erase(i); }); });
        std::array<float, TOVA_POSE_LANDMARKS> result;
        // Windows are counted from 1 here, so that 0 says "none".
        const auto newest = [](const std::set<std::size_t>& open) { return open.empty() ? 0 : *open.rbegin() + 1; };
        for (std::size_t l = 0; l < result.size(); ++l) {
            const std::size_t last = std::max(newest(open_[l]), newest(all_));
            result[l] = last == 0 ? visible : scene_.low_visibility[last - 1].visibility;
        }
        return result;
    }

private:
    static std::vector<TimeWindow> windows(const Scene& scene) {
        std::vector<TimeWindow> result;
        for (const VisibilityWindow& low : scene.low_visibility) result.push_back(low.window);
        return result;
    }

    template <typename Change>
    void for_landmarks(std::size_t window, Change change) {
        const std::vector<int>& landmarks = scene_.low_visibility[window].landmarks;
        if (landmarks.empty()) change(all_);
        for (int index : landmarks) {
            if (index < TOVA_POSE_LANDMARKS) change(open_[static_cast<std::size_t>(index)]);
        }
    }

    const Scene& scene_;
    WindowSweep sweep_;
    std::array<std::set<std::size_t>, TOVA_POSE_LANDMARKS> open_;  // windows lowering each landmark now
    std::set<std::size_t> all_;                                     // windows lowering every landmark now
};

}  // namespace

GridPoint image_point(const Scene& scene, GridPoint grid) {
    const Person person{scene.aspect, scene.person_x, scene.person_y, scene.shoulder_width};
    const ImagePoint image = image_of(person, grid.x, grid.y);
    return {image.x, image.y};
}

std::array<GridPoint, TOVA_POSE_LANDMARKS> scene_pose(const Scene& scene, std::int64_t t) {
    t = std::max<std::int64_t>(t, 0);
    const auto rest = rest_pose();
    auto pose = rest;
    auto tracked = [&scene](int index) { return !scene.tracks[static_cast<std::size_t>(index)].empty(); };
    for (int i = 0; i < TOVA_POSE_LANDMARKS; ++i) {
        if (tracked(i)) pose[static_cast<std::size_t>(i)] = track_at(scene.tracks[static_cast<std::size_t>(i)], t);
    }
    // Points that follow another one unless keyframed themselves: the face
    // follows the head, the detector's hand points follow the wrist, and the
    // elbow goes half the wrist's way.
    auto follow = [&](int index, GridPoint offset, float share) {
        if (tracked(index)) return;
        auto& point = pose[static_cast<std::size_t>(index)];
        point = {rest[static_cast<std::size_t>(index)].x + offset.x * share,
                 rest[static_cast<std::size_t>(index)].y + offset.y * share};
    };
    if (tracked(head_track)) {
        const GridPoint head = track_at(scene.tracks[head_track], t);
        const GridPoint rest_head{(rest[7].x + rest[8].x) / 2.0f, (rest[7].y + rest[8].y) / 2.0f};
        const GridPoint offset{head.x - rest_head.x, head.y - rest_head.y};
        for (int face = 0; face <= 10; ++face) follow(face, offset, 1.0f);
    }
    for (int side = 0; side < 2; ++side) {
        const int wrist = side == 0 ? 15 : 16;
        const GridPoint offset{pose[static_cast<std::size_t>(wrist)].x - rest[static_cast<std::size_t>(wrist)].x,
                               pose[static_cast<std::size_t>(wrist)].y - rest[static_cast<std::size_t>(wrist)].y};
        for (int point : {17, 19, 21}) follow(point + side, offset, 1.0f);
        follow(13 + side, offset, 0.5f);
    }
    return pose;
}

HandShape scene_hand(const Scene& scene, int side, std::int64_t t) {
    const auto& keys = scene.hands[static_cast<std::size_t>(side)];
    const auto next = std::upper_bound(keys.begin(), keys.end(), std::max<std::int64_t>(t, 0),
                                       [](std::int64_t time, const HandKey& key) { return time < key.t; });
    return next == keys.begin() ? HandShape{} : (next - 1)->shape;
}

std::int64_t frame_timestamp(const Scene& scene, std::uint64_t k) {
    const auto fps = static_cast<std::uint64_t>(scene.fps);
    return static_cast<std::int64_t>((k * 1000 + fps / 2) / fps);
}

std::vector<tova_frame_packet> synthesise(const Scene& scene) {
    std::vector<tova_frame_packet> packets;
    synthesise(scene, [&packets](const tova_frame_packet& packet) {
        packets.push_back(packet);
        return true;
    });
    return packets;
}

void synthesise(const Scene& scene, const std::function<bool(const tova_frame_packet&)>& emit) {
    std::mt19937 generator(scene.seed);
    const std::int64_t end = scene.calibration_ms + scene.duration_ms;
    const float palm = 0.35f * scene.shoulder_width;
    WindowSweep drops(scene.drops);
    std::size_t dropping = 0;  // drop windows containing the frame's time
    Visibility lowered(scene);
    for (std::uint64_t k = 0;; ++k) {
        const std::int64_t timestamp = frame_timestamp(scene, k);
        if (timestamp > end) break;
        const std::int64_t t = timestamp - scene.calibration_ms;  // scene time
        auto pose = scene_pose(scene, t);
        // Jitter is drawn for every frame, dropped or not, so dropping a
        // frame does not change the others.
        for (GridPoint& point : pose) {
            point.x += uniform(generator, scene.jitter);
            point.y += uniform(generator, scene.jitter);
        }
        drops.advance(
            t, [&dropping](std::size_t) { ++dropping; }, [&dropping](std::size_t) { --dropping; });
        const auto visibility = lowered.at(t);
        if (dropping > 0) continue;
        tova_frame_packet packet{};
        packet.timestamp_ms = timestamp;
        packet.sequence = k + 1;
        packet.aspect = scene.aspect;
        for (int i = 0; i < TOVA_POSE_LANDMARKS; ++i) {
            write_pose(packet.pose[i], scene, pose[static_cast<std::size_t>(i)], visibility[static_cast<std::size_t>(i)]);
        }
        for (int side = 0; side < 2; ++side) {
            const HandShape shape = scene_hand(scene, side, t);
            const tova_pose_landmark& wrist = packet.pose[side == 0 ? 15 : 16];
            // A detector finds no hand whose wrist is outside the image.
            if (!shape.present || wrist.x < 0.0f || wrist.x > 1.0f || wrist.y < 0.0f || wrist.y > 1.0f) continue;
            const auto points = camera_hand(shape, side, palm);
            const std::uint32_t slot = packet.hand_count++;
            const float metres = shoulder_metres / scene.shoulder_width;
            for (int j = 0; j < TOVA_HAND_LANDMARKS; ++j) {
                const Point3& p = points[static_cast<std::size_t>(j)];
                tova_hand_landmark& out = packet.hands[slot][j];
                out.x = (wrist.x * scene.aspect + p.x) / scene.aspect;
                out.y = wrist.y + p.y;
                out.z = p.z / scene.aspect;
                out.world_x = p.x * metres;
                out.world_y = p.y * metres;
                out.world_z = p.z * metres;
            }
            packet.world_hands |= 1u << slot;
        }
        if (!emit(packet)) return;
    }
}

}  // namespace tova::synth
