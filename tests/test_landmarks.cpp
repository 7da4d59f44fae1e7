// The landmark name tables (body and hand), their lookups, and the header's
// landmark constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/configuration.hpp"
#include "config/landmarks.hpp"
#include "tova.h"

namespace {

// Runs call and returns the std::runtime_error message, or "no error" if nothing is thrown. Other
// exception types propagate and fail the test. A plain function pointer accepts only capture-less
// lambdas, as used below.
std::string message_of(void (*call)()) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

std::string lower(std::string text) {
    // The character goes through unsigned char because std::tolower on a negative char value is
    // undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Rows may share an index: "left_hand" and the left wrist both map to 15. So the set counts
// distinct indices, and 34 distinct values from 0 to 33 mean there are no gaps. Mirroring twice
// must return the index, so partners pair up both ways.
TEST(Landmarks, TableCoversEveryIndexWithSymmetricMirrors) {
    std::set<int> seen;
    for (const tova::LandmarkName& row : tova::landmark_names) {
        seen.insert(row.index);
        EXPECT_EQ(tova::mirror_landmark(tova::mirror_landmark(row.index)), row.index) << row.name;
    }
    EXPECT_EQ(seen.size(), 34u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 33);
}

TEST(Landmarks, NamesResolveBothWays) {
    // The hand names resolve to the wrist indices, but index 15 names left_wrist, so these second
    // names work only from name to index.
    EXPECT_EQ(tova::landmark_index("left_hand"), 15);
    EXPECT_EQ(tova::landmark_index("right_hand"), 16);
    EXPECT_EQ(tova::landmark_name(15).name, "left_wrist");
    EXPECT_EQ(tova::landmark_name(16).name, "right_wrist");
    EXPECT_EQ(tova::landmark_index("head"), 33);
    EXPECT_EQ(tova::landmark_index("nose"), 0);
    EXPECT_EQ(tova::landmark_index("right_foot"), 32);
}

TEST(Landmarks, MirrorPartners) {
    // The nose and the head (33) are their own partners. Indices outside the table, such as 34 and
    // -1, come back unchanged rather than throwing.
    EXPECT_EQ(tova::mirror_landmark(33), 33);
    EXPECT_EQ(tova::mirror_landmark(0), 0);
    EXPECT_EQ(tova::mirror_landmark(11), 12);
    EXPECT_EQ(tova::mirror_landmark(1), 4);
    EXPECT_EQ(tova::mirror_landmark(31), 32);
    EXPECT_EQ(tova::mirror_landmark(34), 34);
    EXPECT_EQ(tova::mirror_landmark(-1), -1);
}

TEST(Landmarks, UnknownNamesAndIndices) {
    // Lookup is case-sensitive, and the message appends the name exactly as given, even an empty
    // one.
    EXPECT_EQ(message_of([] { tova::landmark_index(""); }), "Unknown landmark: ");
    EXPECT_EQ(message_of([] { tova::landmark_index("Left_Wrist"); }), "Unknown landmark: Left_Wrist");
    EXPECT_EQ(message_of([] { tova::landmark_name(34); }), "Unknown landmark index");
    EXPECT_EQ(message_of([] { tova::landmark_name(-1); }), "Unknown landmark index");
}

// Each TOVA_LANDMARK_* constant, spelt in small letters, is the configuration's
// landmark of that index, and every name of the table but the wrists' second
// names has its constant.
TEST(Landmarks, HeaderConstantsAreTheTablesNames) {
// #name gives the upper-case spelling of the token that is also pasted onto the constant, so the
// spelling and the constant cannot drift apart.
#define TOVA_ROW(name) {#name, TOVA_LANDMARK_##name}
    const std::vector<std::pair<std::string, int>> constants = {
        TOVA_ROW(NOSE),           TOVA_ROW(LEFT_EYE_INNER), TOVA_ROW(LEFT_EYE),        TOVA_ROW(LEFT_EYE_OUTER),
        TOVA_ROW(RIGHT_EYE_INNER), TOVA_ROW(RIGHT_EYE),     TOVA_ROW(RIGHT_EYE_OUTER), TOVA_ROW(LEFT_EAR),
        TOVA_ROW(RIGHT_EAR),      TOVA_ROW(LEFT_MOUTH),     TOVA_ROW(RIGHT_MOUTH),     TOVA_ROW(LEFT_SHOULDER),
        TOVA_ROW(RIGHT_SHOULDER), TOVA_ROW(LEFT_ELBOW),     TOVA_ROW(RIGHT_ELBOW),     TOVA_ROW(LEFT_WRIST),
        TOVA_ROW(RIGHT_WRIST),    TOVA_ROW(LEFT_PINKY),     TOVA_ROW(RIGHT_PINKY),     TOVA_ROW(LEFT_INDEX),
        TOVA_ROW(RIGHT_INDEX),    TOVA_ROW(LEFT_THUMB),     TOVA_ROW(RIGHT_THUMB),     TOVA_ROW(LEFT_HIP),
        TOVA_ROW(RIGHT_HIP),      TOVA_ROW(LEFT_KNEE),      TOVA_ROW(RIGHT_KNEE),      TOVA_ROW(LEFT_ANKLE),
        TOVA_ROW(RIGHT_ANKLE),    TOVA_ROW(LEFT_HEEL),      TOVA_ROW(RIGHT_HEEL),      TOVA_ROW(LEFT_FOOT),
        TOVA_ROW(RIGHT_FOOT),     TOVA_ROW(HEAD),
    };
#undef TOVA_ROW
    std::set<std::string> names;
    for (const auto& [constant, index] : constants) {
        const std::string name = lower(constant);
        EXPECT_EQ(tova::landmark_index(name), index) << constant;
        EXPECT_EQ(tova::landmark_name(index).name, name) << constant;
        names.insert(name);
    }
    for (const tova::LandmarkName& row : tova::landmark_names) {
        // The wrists' second names are skipped here because they have no constants of their own.
        if (row.name != "left_hand" && row.name != "right_hand") {
            EXPECT_EQ(names.count(std::string(row.name)), 1u) << row.name << " has no constant";
        }
    }
    // The pose-landmark count equals the head's index, so the head slot follows directly after the
    // pose landmarks.
    EXPECT_EQ(TOVA_POSE_LANDMARKS, tova::head_landmark);
    EXPECT_EQ(TOVA_SIDE_LEFT, static_cast<int>(tova::to_index(tova::Hand::left)));
    EXPECT_EQ(TOVA_SIDE_RIGHT, static_cast<int>(tova::to_index(tova::Hand::right)));
}

// Each TOVA_HAND_* constant, spelt in small letters, is the hand table's name
// of that index, and the table has a row for each constant and no more.
TEST(Landmarks, HandConstantsAreTheHandTablesNames) {
#define TOVA_ROW(name) {#name, TOVA_HAND_##name}
    const std::vector<std::pair<std::string, int>> constants = {
        TOVA_ROW(WRIST),
        TOVA_ROW(THUMB_CMC),  TOVA_ROW(THUMB_MCP),  TOVA_ROW(THUMB_IP),   TOVA_ROW(THUMB_TIP),
        TOVA_ROW(INDEX_MCP),  TOVA_ROW(INDEX_PIP),  TOVA_ROW(INDEX_DIP),  TOVA_ROW(INDEX_TIP),
        TOVA_ROW(MIDDLE_MCP), TOVA_ROW(MIDDLE_PIP), TOVA_ROW(MIDDLE_DIP), TOVA_ROW(MIDDLE_TIP),
        TOVA_ROW(RING_MCP),   TOVA_ROW(RING_PIP),   TOVA_ROW(RING_DIP),   TOVA_ROW(RING_TIP),
        TOVA_ROW(PINKY_MCP),  TOVA_ROW(PINKY_PIP),  TOVA_ROW(PINKY_DIP),  TOVA_ROW(PINKY_TIP),
    };
#undef TOVA_ROW
    // The sizes are checked with ASSERT first, so the loop below cannot run against a shorter
    // table.
    ASSERT_EQ(tova::hand_landmark_names.size(), constants.size());
    for (const auto& [constant, index] : constants) {
        // ASSERT rather than EXPECT, because index is then used to subscript the table.
        ASSERT_GE(index, 0) << constant;
        ASSERT_LT(index, TOVA_HAND_LANDMARKS) << constant;
        EXPECT_EQ(tova::hand_landmark_names[static_cast<std::size_t>(index)], lower(constant)) << constant;
    }
}

}  // namespace
