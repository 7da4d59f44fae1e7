#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "config/landmarks.hpp"

namespace {

std::string message_of(void (*call)()) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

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
    EXPECT_EQ(tova::landmark_index("left_hand"), 15);
    EXPECT_EQ(tova::landmark_index("right_hand"), 16);
    EXPECT_EQ(tova::landmark_name(15).name, "left_wrist");
    EXPECT_EQ(tova::landmark_name(16).name, "right_wrist");
    EXPECT_EQ(tova::landmark_index("head"), 33);
    EXPECT_EQ(tova::landmark_index("nose"), 0);
    EXPECT_EQ(tova::landmark_index("right_foot"), 32);
}

TEST(Landmarks, MirrorPartners) {
    EXPECT_EQ(tova::mirror_landmark(33), 33);
    EXPECT_EQ(tova::mirror_landmark(0), 0);
    EXPECT_EQ(tova::mirror_landmark(11), 12);
    EXPECT_EQ(tova::mirror_landmark(1), 4);
    EXPECT_EQ(tova::mirror_landmark(31), 32);
    EXPECT_EQ(tova::mirror_landmark(34), 34);
    EXPECT_EQ(tova::mirror_landmark(-1), -1);
}

TEST(Landmarks, UnknownNamesAndIndices) {
    EXPECT_EQ(message_of([] { tova::landmark_index(""); }), "Unknown landmark: ");
    EXPECT_EQ(message_of([] { tova::landmark_index("Left_Wrist"); }), "Unknown landmark: Left_Wrist");
    EXPECT_EQ(message_of([] { tova::landmark_name(34); }), "Unknown landmark index");
    EXPECT_EQ(message_of([] { tova::landmark_name(-1); }), "Unknown landmark index");
}

}  // namespace
