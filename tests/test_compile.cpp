// Compiled matcher tables: flattened constraints, tolerance alternatives,
// order groups and lanes, hold goals and shared finger timers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/runtime.hpp"
#include "support/rig.hpp"

using namespace tova;
using namespace tova::test;

namespace {

using Indices = std::vector<std::uint64_t>;

// Default zone for constraints whose placement plays no part in what a test checks; tests that
// need distinct regions pass their own cell instead.
constexpr Cell small{0, 0, 1, 1};

// Returns a zone constraint placed in explicit order group `order`, which the lane and group tests
// below put into ordered steps.
Constraint ordered_zone(const char* id, int landmark, std::int32_t order, Cell cell = small) {
    Constraint constraint = zone(id, landmark, cell);
    constraint.order = order;
    return constraint;
}

// Wraps one input in a configuration and compiles it; validation failures come back as exceptions
// from compile_runtime rather than as a null result, which ValidationFailurePropagates checks.
std::unique_ptr<Runtime> compile_one(Input input) {
    std::vector<Input> inputs;
    inputs.push_back(std::move(input));
    return compile_runtime(configuration_of(std::move(inputs)));
}

}  // namespace

// The flat constraint list puts the input-level constraints first, then each step's in turn, and
// step_bounds holds each step's start plus a final end: 2 input-level constraints, 3 in step a and
// 1 in step b give 2, 2+3=5 and 5+1=6.
TEST(Compile, StepBoundsFlattenInputThenSteps) {
    Input input = make_input("in", {make_step("a", {zone("a1", 15, small), zone("a2", 16, small),
                                                    zone("a3", 0, small)}),
                                    make_step("b", {zone("b1", 15, small)})});
    input.constraints = {zone("i1", 15, small, ConstraintType::forbidden), zone("i2", 16, small)};
    const auto runtime = compile_one(std::move(input));
    // Compiled pointers refer into the configuration copy the runtime owns, so addresses are
    // compared against that copy and not against the moved-from local input.
    const Input& owned = runtime->configuration.inputs[0];
    // The mirrored matcher is built from the same flattened list, so each of these tables must
    // match the normal one.
    for (const Matcher* matcher : {&runtime->compiled[0].normal, &runtime->compiled[0].mirrored}) {
        EXPECT_EQ(matcher->step_bounds, (Indices{2, 5, 6}));
        ASSERT_EQ(matcher->compiled_constraints.size(), 6u);
        EXPECT_EQ(matcher->compiled_constraints[0], &owned.constraints[0]);
        EXPECT_EQ(matcher->compiled_constraints[2], &owned.steps[0].constraints[0]);
        EXPECT_EQ(matcher->compiled_constraints[5], &owned.steps[1].constraints[0]);
        // Per-constraint state is sized to the six flattened constraints; a trigger_since of -1
        // marks a trigger that has not started.
        EXPECT_EQ(matcher->reached.size(), 6u);
        EXPECT_EQ(matcher->trigger_since, (std::vector<std::int64_t>(6, -1)));
        // High required zones exist here, so the matcher has positional goals.
        EXPECT_FALSE(matcher->no_positional);
    }
    EXPECT_FALSE(runtime->compiled[0].normal.is_mirrored);
    EXPECT_TRUE(runtime->compiled[0].mirrored.is_mirrored);
}

// With no input-level constraints the first step starts at index 0 and its single constraint ends
// at 1.
TEST(Compile, NoInputLevelConstraintsStartsStepsAtZero) {
    const auto runtime = compile_one(make_input("in", {make_step("a", {zone("a1", 15, small)})}));
    EXPECT_EQ(runtime->compiled[0].normal.step_bounds, (Indices{0, 1}));
}

TEST(Compile, NoPositionalWhenOnlyForbiddenAndInteraction) {
    Input input = make_input(
        "in", {make_step("a", {interaction_zone("g", 16, {0, 0, 9, 9}, Hand::right, HandGesture::fist, 0),
                               zone("f", 15, small, ConstraintType::forbidden)})});
    input.constraints = {zone("i", 0, small, ConstraintType::forbidden)};
    const auto runtime = compile_one(std::move(input));
    // Only a forbidden zone and an interaction zone appear at either level, which leaves both
    // matchers flagged as having no positional constraint.
    EXPECT_TRUE(runtime->compiled[0].normal.no_positional);
    EXPECT_TRUE(runtime->compiled[0].mirrored.no_positional);
}

// tolerance_alternatives has one entry per flattened constraint; only the entry of the target
// "main" (index 1) lists its low alternatives, ascending as 2 and 3, and the other entries stay
// empty.
TEST(Compile, ToleranceAlternativesListLowConstraintsAscending) {
    Constraint alt1 = zone("alt1", 15, {1, 0, 1, 1}, ConstraintType::required, Priority::low);
    alt1.tolerance_for = "main";
    Constraint alt2 = zone("alt2", 15, {2, 0, 1, 1}, ConstraintType::required, Priority::low);
    alt2.tolerance_for = "main";
    const auto runtime = compile_one(
        make_input("in", {make_step("a", {zone("other", 16, small), zone("main", 15, small), alt1, alt2})}));
    const Matcher& matcher = runtime->compiled[0].normal;
    EXPECT_EQ(matcher.tolerance_alternatives,
              (std::vector<Indices>{{}, {2, 3}, {}, {}}));
}

// x and z share order 2 on landmark 15, so the first-declared member x (index 0) leads both; y is
// alone in order 1 on landmark 16 and leads itself. Only a leader's entry in group_members is
// filled, and lane_order keeps declared positions because nothing in either lane needs reordering.
TEST(Compile, OrderGroupLeaderCollectsMembers) {
    const auto runtime = compile_one(make_input(
        "in", {make_step("a",
                         {ordered_zone("x", 15, 2, {0, 0, 1, 1}), ordered_zone("y", 16, 1),
                          ordered_zone("z", 15, 2, {3, 0, 1, 1})},
                         StepMode::ordered)}));
    const Matcher& matcher = runtime->compiled[0].normal;
    EXPECT_EQ(matcher.group_leader, (Indices{0, 1, 0}));
    EXPECT_EQ(matcher.group_members, (std::vector<Indices>{{0, 2}, {1}, {}}));
    EXPECT_EQ(matcher.lane_order, (Indices{0, 1, 2}));
}

// Lane 15 holds "three" at index 1 and "one" at index 3; those two slots are refilled in ascending
// order, giving 3 then 1, while "r" on lane 16 keeps slot 2 and s0 of the first step keeps slot 0.
// No order repeats on a landmark, so each constraint leads its own group.
TEST(Compile, LaneOrderVisitsOrdersAscendingAtDeclaredPositions) {
    // Declared order 3 then order 1 on the left wrist, with another lane in between.
    Input input = make_input("in", {make_step("a", {zone("s0", 15, small)}),
                                    make_step("b",
                                              {ordered_zone("three", 15, 3), ordered_zone("r", 16, 5),
                                               ordered_zone("one", 15, 1, {4, 4, 1, 1})},
                                              StepMode::ordered)});
    const auto runtime = compile_one(std::move(input));
    const Matcher& matcher = runtime->compiled[0].normal;
    EXPECT_EQ(matcher.lane_order, (Indices{0, 3, 2, 1}));
    EXPECT_EQ(matcher.group_leader, (Indices{0, 1, 2, 3}));
}

// Lane 15 declares its orders out of sequence, so the goal follows the order value rather than the
// declared position, and goals are listed by landmark, 15 before 16, rather than by index.
TEST(Compile, OrderedStepGoalsAreLastGroupOfEachLaneInLandmarkOrder) {
    const auto runtime = compile_one(make_input(
        "in", {make_step("a",
                         {ordered_zone("r1", 16, 1), ordered_zone("r2", 16, 2, {1, 0, 1, 1}),
                          ordered_zone("l2", 15, 2), ordered_zone("l1", 15, 1, {1, 0, 1, 1})},
                         StepMode::ordered)}));
    // Lane 15's last group is "l2" (index 2), lane 16's is "r2" (index 1).
    EXPECT_EQ(runtime->compiled[0].normal.step_goals, (std::vector<Indices>{{2, 1}}));
}

// In the visited step the goals are the high required p1 and p2 (0 and 1), leaving out the low
// alternative (2) and the forbidden zone (3); in the trigger step only the trigger t at index 5 is
// a goal, while req (4) and req2 (6) are not.
TEST(Compile, StepGoalsOfVisitedAndTriggerSteps) {
    Input input = make_input(
        "in", {make_step("plain", {zone("p1", 15, small), zone("p2", 16, small),
                                   zone("low", 16, {1, 0, 1, 1}, ConstraintType::required, Priority::low),
                                   zone("no", 0, small, ConstraintType::forbidden)}),
               make_step("trig", {zone("req", 15, small), zone("t", 16, small, ConstraintType::trigger),
                                  zone("req2", 0, small)})});
    // The low constraint needs a tolerance target to pass validation; index 2 is "low", made an
    // alternative of p2.
    input.steps[0].constraints[2].tolerance_for = "p2";
    const auto runtime = compile_one(std::move(input));
    EXPECT_EQ(runtime->compiled[0].normal.step_goals, (std::vector<Indices>{{0, 1}, {5}}));
}

// Timers are shared by equal conditions and numbered by first appearance while walking the input,
// step and constraint lists: index_up gets timer 0 in the input list and reuses it in the
// constraint list, the step's 200 ms variant gets 1, and the right thumb gets 2.
TEST(Compile, EqualFingerConditionsShareOneTimer) {
    const FingerConstraint index_up = finger_condition(Hand::left, Finger::index);
    Constraint with_fingers = zone("c", 15, small);
    with_fingers.fingers = {index_up, finger_condition(Hand::right, Finger::thumb, FingerPose::closed)};
    Input input = make_input("in", {make_step("a", {with_fingers})});
    input.fingers = {index_up};
    input.steps[0].fingers = {finger_condition(Hand::left, Finger::index, FingerPose::extended, 200)};
    const auto runtime = compile_one(std::move(input));
    const Input& owned = runtime->configuration.inputs[0];
    const Matcher& matcher = runtime->compiled[0].normal;
    ASSERT_EQ(matcher.finger_timers.size(), 3u);  // stable_ms 200 differs: its own timer
    EXPECT_EQ(matcher.finger_timers[1].stable_ms, 200);
    EXPECT_EQ(matcher.finger_timers[2].hand, Hand::right);
    ASSERT_EQ(matcher.finger_lists.size(), 3u);
    // finger_lists is keyed by the address of each finger list in the runtime's own configuration
    // and maps it to timer indices.
    EXPECT_EQ(matcher.finger_lists.at(&owned.fingers), (Indices{0}));
    EXPECT_EQ(matcher.finger_lists.at(&owned.steps[0].fingers), (Indices{1}));
    EXPECT_EQ(matcher.finger_lists.at(&owned.steps[0].constraints[0].fingers), (Indices{0, 2}));
    // Every timer starts idle, with no stable-since or last-good time.
    for (const FingerTimer& timer : matcher.finger_timers) {
        EXPECT_EQ(timer.since, -1);
        EXPECT_EQ(timer.last_ok, -1);
    }
    // The mirrored matcher keeps its own set of timers of the same size.
    EXPECT_EQ(runtime->compiled[0].mirrored.finger_timers.size(), 3u);
}

// A configuration without inputs compiles no matchers, yet calibration and frame processing still
// run and produce no events.
TEST(Compile, EmptyConfigurationRunsFramesWithoutEvents) {
    Rig rig(Configuration{});
    EXPECT_TRUE(rig.runtime->compiled.empty());
    rig.calibrate();
    ASSERT_TRUE(rig.runtime->body.calibrated);
    EXPECT_TRUE(rig.step([](Frame& f) { f.wrist(0, 8.0f, -1.0f); }).empty());
}

// cooldown_ms is set but cooldown_until starts at 0, so a freshly compiled matcher is not in
// cooldown; an event_list capacity equal to the one input shows room is reserved when compiling.
TEST(Compile, FreshMatchersAreArmed) {
    Input input = make_input("in", {make_step("a", {zone("a1", 15, small)})});
    input.cooldown_ms = 500;
    const auto runtime = compile_one(std::move(input));
    EXPECT_EQ(runtime->event_list.capacity(), 1u);
    const Matcher& matcher = runtime->compiled[0].normal;
    EXPECT_FALSE(matcher.running);
    EXPECT_FALSE(matcher.waiting_for_release);
    EXPECT_TRUE(matcher.fingers_ok);
    EXPECT_EQ(matcher.cooldown_until, 0);
    EXPECT_EQ(matcher.started_at, -1);
    EXPECT_EQ(matcher.step_hold_since, -1);
    EXPECT_EQ(runtime->last_frame_ms, -1);
    EXPECT_EQ(runtime->collect_start_ms, -1);
}

// An input with no steps fails validation, and the error surfaces as std::runtime_error from
// compile_runtime.
TEST(Compile, ValidationFailurePropagates) {
    EXPECT_THROW(compile_one(make_input("in", {})), std::runtime_error);
}
