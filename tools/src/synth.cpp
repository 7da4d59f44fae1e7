#include "synth.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace tova::tool {
namespace {

constexpr float pi = 3.14159265358979f;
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

// Linear interpolation along a track; before the first and after the last
// key the track holds still.
GridPoint track_at(const std::vector<LandmarkKey>& track, std::int64_t t) {
    if (t <= track.front().t) return track.front().position;
    if (t >= track.back().t) return track.back().position;
    auto next = std::upper_bound(track.begin(), track.end(), t,
                                 [](std::int64_t time, const LandmarkKey& key) { return time < key.t; });
    auto previous = next - 1;
    const float f = static_cast<float>(t - previous->t) / static_cast<float>(next->t - previous->t);
    return {previous->position.x + (next->position.x - previous->position.x) * f,
            previous->position.y + (next->position.y - previous->position.y) * f};
}

// Bend per measured joint for an extension: the library reads a joint whose
// segments turn by b as (cos b - 0.2) / 0.7, clamped to [0, 1].
float bend_for(float extension) {
    if (extension >= 1.0f) return 0.0f;
    if (extension <= 0.0f) return pi / 2.0f;
    return std::acos(0.2f + 0.7f * extension);
}

struct Point3 {
    float x, y, z;
};

// The 21 hand landmarks of one side around its wrist, in aspect-corrected
// image units (x and z scaled by the aspect like the library measures them),
// palm towards the camera, fingers up. Fingers curl towards the camera.
std::array<Point3, TOVA_HAND_LANDMARKS> hand_points(const HandShape& shape, int side, float palm) {
    // Per finger: base relative to the wrist and segment lengths, in palm
    // lengths, for a left hand (thumb towards larger image x); the right hand
    // mirrors x.
    struct FingerGeometry {
        float base_x, base_y, dir_x, dir_y, length;
    };
    static constexpr FingerGeometry fingers[5] = {
        {0.35f, -0.25f, 0.7071f, -0.7071f, 0.30f},  // thumb
        {0.25f, -0.90f, 0.10f, -0.995f, 0.34f},     // index
        {0.05f, -0.95f, 0.0f, -1.0f, 0.37f},        // middle
        {-0.15f, -0.90f, -0.10f, -0.995f, 0.34f},   // ring
        {-0.33f, -0.80f, -0.20f, -0.98f, 0.27f},    // pinky
    };
    const float mirror = side == 0 ? 1.0f : -1.0f;
    std::array<Point3, TOVA_HAND_LANDMARKS> points{};
    points[0] = {0, 0, 0};
    for (int f = 0; f < 5; ++f) {
        const FingerGeometry& g = fingers[f];
        const float bend = bend_for(shape.extension[static_cast<std::size_t>(f)]);
        const int base = 1 + 4 * f;
        Point3 at{mirror * g.base_x * palm, g.base_y * palm, 0.0f};
        points[static_cast<std::size_t>(base)] = at;
        float angle = 0.0f;  // accumulated curl out of the image plane
        for (int joint = 1; joint <= 3; ++joint) {
            if (joint >= 2) angle += bend;
            const float along = std::cos(angle) * g.length * palm;
            at = {at.x + mirror * g.dir_x * along, at.y + g.dir_y * along, at.z - std::sin(angle) * g.length * palm};
            points[static_cast<std::size_t>(base + joint)] = at;
        }
    }
    if (shape.pinch) {
        const Point3 index_tip = points[8];
        points[4] = {index_tip.x + mirror * 0.04f * palm, index_tip.y, index_tip.z};
    }
    return points;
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
    const float unit = 0.2f * scene.shoulder_width;
    const float ax = scene.person_x * scene.aspect + (grid.x - 4.5f) * unit;
    return {ax / scene.aspect, scene.person_y + (grid.y - 3.5f) * unit};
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
            const auto points = hand_points(shape, side, palm);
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

}  // namespace tova::tool
