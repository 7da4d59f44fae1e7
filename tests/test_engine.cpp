// Recognition scenarios: each test calibrates, then moves landmarks through
// grid cells (grid units throughout) and shows hands, frame by frame.
#include <gtest/gtest.h>

#include "runtime/engine.hpp"
#include "support/rig.hpp"
#include "tracking/body.hpp"

using namespace tova;
using namespace tova::test;

namespace {

using Fired = std::vector<std::uint64_t>;

// Each step returns the indices of the inputs that fired in that frame, in configuration order;
// `first` is input 0 alone, the only input most tests build.
const Fired none;
const Fired first{0};

// The left wrist raised above the left shoulder, and the same for the right.
constexpr Cell left_up_cell{7, -2, 3, 3};
// Cells read as x, y, width, height in grid units: right_up_cell spans x 0 to 2 and y -2 to 0, so
// right_up at (1, -1) falls inside it, and left_up at (8.5, -0.5) falls inside left_up_cell's x 7
// to 10, y -2 to 1.
constexpr Cell right_up_cell{0, -2, 2, 2};
// Where the right wrist hangs at rest.
constexpr Cell right_rest_cell{0, 8, 3, 3};

// An empty pose leaves the rig's default frame untouched. The ordered and swept tests rely on the
// right wrist lying in right_rest_cell there.
const Pose rest = [](Frame&) {};
const Pose left_up = left_at(8.5f, -0.5f);
const Pose right_up = right_at(1.0f, -1.0f);

// Wraps a single input into a configuration, so it is input 0 and its firing reads as `first`.
Configuration one_input(Input input) {
    std::vector<Input> inputs;
    inputs.push_back(std::move(input));
    return configuration_of(std::move(inputs));
}

// Defaults to landmark 15, the one left_at moves, in left_up_cell, so left_up enters the zone and
// rest leaves it.
Configuration single_zone(Cell cell = left_up_cell, int landmark = 15) {
    return one_input(make_input("in", {make_step("s", {zone("z", landmark, cell)})}));
}

// Members of an ordered step count only in ascending order. Members that share an order value form
// one group, and only one member of that group is marked reached.
Constraint ordered(const char* id, int landmark, Cell cell, std::int32_t order) {
    Constraint constraint = zone(id, landmark, cell);
    constraint.order = order;
    return constraint;
}

// Runs poses 33 ms apart; returns the index of the first pose that fired, or -1.
int first_firing(Rig& rig, const std::vector<Pose>& poses) {
    // Stops at the first frame that fires and leaves the rig's clock and matcher state there, so
    // callers can run further scripts on the same rig afterwards.
    for (std::size_t i = 0; i < poses.size(); ++i) {
        if (!rig.step(poses[i]).empty()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

TEST(Engine, SingleZoneFiresHoldsAndRearmsAfterRelease) {
    Rig rig(single_zone());
    rig.calibrate();
    EXPECT_EQ(rig.step(rest), none);
    EXPECT_EQ(rig.step(left_up), first);
    EXPECT_TRUE(rig.normal().holding);
    EXPECT_EQ(rig.step(left_up), none);  // still held, not released
    EXPECT_TRUE(rig.normal().holding);
    // Leaving the zone releases the hold. With no cooldown set, the next entry starts a new
    // attempt and fires it at once.
    EXPECT_EQ(rig.step(rest), none);
    EXPECT_FALSE(rig.normal().holding);
    EXPECT_EQ(rig.step(left_up), first);  // cooldown 0: fires again once released
}

TEST(Engine, VisitedRemembersGroupsSimultaneousNeedsThemTogether) {
    const Constraint left = zone("l", 15, {8, -2, 2, 2});
    const Constraint right = zone("r", 16, {0, -2, 2, 2});
    // Frame 0 puts only the left wrist in l, frame 1 only the right wrist in r, and frame 2 both.
    const std::vector<Pose> script = {left_at(9.0f, -1.0f), right_at(1.0f, -1.0f),
                                      both(left_at(9.0f, -1.0f), right_at(1.0f, -1.0f))};
    Rig visited(one_input(make_input("in", {make_step("s", {left, right}, StepMode::visited)})));
    visited.calibrate();
    // Visited keeps l as reached from frame 0 and completes when r is entered in frame 1.
    EXPECT_EQ(first_firing(visited, script), 1);
    Rig simultaneous(one_input(make_input("in", {make_step("s", {left, right}, StepMode::simultaneous)})));
    simultaneous.calibrate();
    // Simultaneous needs both zones occupied in the same frame, which first happens in frame 2.
    EXPECT_EQ(first_firing(simultaneous, script), 2);
}

TEST(Engine, OrderedLaneCountsGroupsOnlyInOrder) {
    // The right wrist resting keeps the attempt running; the left wrist must
    // reach the lower cell (order 1) before the upper one (order 2).
    const Input input = make_input(
        "in", {make_step("s",
                         {zone("rest", 16, right_rest_cell), ordered("upper", 15, {8, 2, 1, 1}, 2),
                          ordered("lower", 15, {8, 3, 1, 1}, 1)},
                         StepMode::ordered)});
    struct Case {
        const char* what;
        std::vector<Pose> script;
        int fires_at;
    };
    // Upper spans y 2 to 3 and lower spans y 3 to 4. Case one: 2.5 is upper before lower and is
    // ignored, 3.5 reaches lower, and 2.5 then fires at 2. Case two: from 4.2, outside both cells,
    // the move to 2.5 sweeps lower then upper in one frame and fires at 1. Case three: 1.8 to 3.5
    // sweeps upper first and lands in lower, so only lower counts; 3.5 again adds nothing; 2.5
    // fires at 3.
    const Case cases[] = {
        {"upper first does not count", {left_at(8.5f, 2.5f), left_at(8.5f, 3.5f), left_at(8.5f, 2.5f)}, 2},
        {"crossing lower then upper in one frame", {left_at(8.5f, 4.2f), left_at(8.5f, 2.5f)}, 1},
        {"crossing upper then landing in lower",
         {left_at(8.5f, 1.8f), left_at(8.5f, 3.5f), left_at(8.5f, 3.5f), left_at(8.5f, 2.5f)},
         3},
    };
    for (const Case& c : cases) {
        // A fresh rig per case, so no attempt state leaks from one script into the next.
        Rig rig(one_input(input));
        rig.calibrate();
        EXPECT_EQ(first_firing(rig, c.script), c.fires_at) << c.what;
    }
}

TEST(Engine, OrderGroupPicksEarliestEnteredMember) {
    struct Case {
        const char* what;
        Cell first_member;
        Cell second_member;
        Pose before;
        Pose hit;
        std::uint64_t chosen;  // constraint index of the member marked reached
    };
    // Case one: from 5.5 the wrist sweeps through the second member (x 6 to 7) before landing in
    // the first (x 7 to 8), and the earlier entry, constraint 2, wins. Case two: 8.5 lies in both
    // cells, and the first declared, constraint 1, wins.
    const Case cases[] = {
        {"swept through the second, landed in the first", {7, 3, 1, 1}, {6, 3, 1, 1}, left_at(5.5f, 3.5f),
         left_at(7.5f, 3.5f), 2},
        {"inside both: the first declared", {7, 3, 2, 1}, {8, 3, 1, 1}, rest, left_at(8.5f, 3.5f), 1},
    };
    for (const Case& c : cases) {
        Rig rig(one_input(make_input(
            "in", {make_step("s",
                             {zone("rest", 16, right_rest_cell), ordered("a", 15, c.first_member, 1),
                              ordered("b", 15, c.second_member, 1)},
                             StepMode::ordered)})));
        rig.calibrate();
        rig.step(c.before);
        EXPECT_EQ(rig.step(c.hit), first) << c.what;
        // The members sit at constraint indices 1 and 2, after rest at 0, so 3 minus chosen is the
        // other member, which must stay unmarked.
        EXPECT_EQ(rig.normal().reached[c.chosen], 1) << c.what;
        EXPECT_EQ(rig.normal().reached[3 - c.chosen], 0) << c.what;
    }
}

TEST(Engine, ToleranceAlternativeStandsInForItsTarget) {
    // The alternative cell at x 9 to 10 sits beside the target at x 8 to 9. The wrist at 9.5 is in
    // the alternative only, so every fire here comes through tolerance_for.
    const auto build = [](bool alternative_needs_open_hand) {
        Constraint alternative = zone("near", 15, {9, -2, 1, 1}, ConstraintType::required, Priority::low);
        alternative.tolerance_for = "target";
        if (alternative_needs_open_hand) {
            alternative.fingers = {finger_condition(Hand::left, Finger::index)};
        }
        return one_input(make_input("in", {make_step("s", {zone("target", 15, {8, -2, 1, 1}), alternative})}));
    };
    {
        Rig rig(build(false));
        rig.calibrate();
        // With no finger condition, reaching the alternative alone completes the step.
        EXPECT_EQ(rig.step(left_at(9.5f, -1.5f)), first);
    }
    {
        Rig rig(build(true));
        rig.calibrate();
        EXPECT_EQ(rig.step(left_at(9.5f, -1.5f, &fist_hand)), none);
        EXPECT_FALSE(rig.normal().running);  // the alternative's fingers fail: zone not occupied
        // Several open-hand frames with the wrist away from both cells, so the open hand has been
        // shown for a while before the alternative is entered again.
        for (int i = 0; i < 4; ++i) rig.step(left_at(7.5f, 9.0f, &open_hand));
        EXPECT_EQ(rig.step(left_at(9.5f, -1.5f, &open_hand)), first);
    }
}

TEST(Engine, ForbiddenZoneAbortsUntilReleased) {
    Input input = make_input("in", {make_step("s", {zone("up", 15, left_up_cell)})});
    // The forbidden cell covers x 0 to 3 and y -3 to 1, so right_up at (1, -1) lies inside it.
    input.constraints = {zone("no_right", 16, {0, -3, 3, 4}, ConstraintType::forbidden)};
    Rig rig(one_input(input));
    rig.calibrate();
    // Entering the forbidden zone in the same frame the step completes aborts the attempt instead
    // of firing.
    EXPECT_EQ(rig.step(both(left_up, right_up)), none);
    EXPECT_TRUE(rig.normal().aborted);
    EXPECT_EQ(rig.step(left_up), none);  // blocked while the first step is occupied
    EXPECT_TRUE(rig.normal().waiting_for_release);
    // Only a frame with the step's zone empty clears both the release wait and the abort.
    EXPECT_EQ(rig.step(rest), none);
    EXPECT_FALSE(rig.normal().waiting_for_release);
    EXPECT_FALSE(rig.normal().aborted);
    EXPECT_EQ(rig.step(left_up), first);
    EXPECT_TRUE(rig.normal().holding);
    EXPECT_EQ(rig.step(both(left_up, right_up)), none);  // entering the forbidden zone ends the hold
    EXPECT_FALSE(rig.normal().holding);

    // A forbidden landmark that cannot be seen aborts too, and ends a hold.
    Rig hidden(one_input(input));
    hidden.calibrate();
    // Wrist 0 goes to the left_up position while landmark 16 is hidden. Not seeing the forbidden
    // landmark aborts just as entering its zone would.
    EXPECT_EQ(hidden.step([](Frame& f) { f.wrist(0, 8.5f, -0.5f).hide(16); }), none);
    EXPECT_TRUE(hidden.normal().aborted);
    hidden.step(rest);
    EXPECT_EQ(hidden.step(left_up), first);
    // The same hidden frame arriving during a hold ends that hold.
    hidden.step([](Frame& f) { f.wrist(0, 8.5f, -0.5f).hide(16); });
    EXPECT_FALSE(hidden.normal().holding);
}

TEST(Engine, LostHighPriorityLandmarkAbortsEvenIfReached) {
    // Two required zones in one step. The first frame reaches l only, so the attempt runs while it
    // waits for r.
    Rig rig(one_input(make_input("in", {make_step("s", {zone("l", 15, left_up_cell), zone("r", 16, right_up_cell)})})));
    rig.calibrate();
    rig.step(left_up);
    EXPECT_TRUE(rig.normal().running);
    // Hiding landmark 15 aborts the attempt although its zone was already reached.
    rig.step([](Frame& f) { f.hide(15); });
    EXPECT_TRUE(rig.normal().aborted);
    // The abort still stands in the next frame, so even both wrists in place do not fire.
    EXPECT_EQ(rig.step(both(left_up, right_up)), none);
}

TEST(Engine, EachStepTakesAFrame) {
    // Three steps share the same zone. A held pose completes one step per frame and never several
    // in one frame.
    Rig rig(one_input(make_input("in", {make_step("a", {zone("a", 15, left_up_cell)}),
                                        make_step("b", {zone("b", 15, left_up_cell)}),
                                        make_step("c", {zone("c", 15, left_up_cell)})})));
    rig.calibrate();
    EXPECT_EQ(rig.step(left_up), none);
    EXPECT_EQ(rig.normal().step, 1u);
    EXPECT_EQ(rig.step(left_up), none);
    EXPECT_EQ(rig.normal().step, 2u);
    EXPECT_EQ(rig.step(left_up), first);
}

TEST(Engine, StepHoldNeedsUnbrokenTime) {
    Input input = make_input("in", {make_step("s", {zone("z", 15, left_up_cell)}, StepMode::simultaneous)});
    input.steps[0].hold_ms = 300;
    // break_at -1 never breaks the hold; 5 swaps in rest at the sixth frame.
    for (const int break_at : {-1, 5}) {
        Rig rig(one_input(input));
        rig.calibrate();
        // start is the time of the first stepped frame, so fired_at is measured from it.
        const std::int64_t start = rig.now + 33;
        std::int64_t fired_at = -1;
        for (int i = 0; i < 40 && fired_at < 0; ++i) {
            if (!rig.step(i == break_at ? rest : left_up).empty()) fired_at = rig.now - start;
        }
        // Unbroken: frames fall at 0, 33 and so on ms; 297 is short of 300, so the fire comes at
        // 330. Broken: the frame at 165 rests, the zone is re-entered at 198, and another 330 ms
        // gives 528.
        EXPECT_EQ(fired_at, break_at < 0 ? 330 : 198 + 330) << break_at;
    }
}

TEST(Engine, TriggerFiresOnceTheRestOfItsStepIsDone) {
    const Input input = make_input(
        "in", {make_step("s", {zone("hand", 15, left_up_cell), zone("go", 16, right_up_cell, ConstraintType::trigger)})});
    Rig rig(one_input(input));
    rig.calibrate();
    EXPECT_EQ(rig.step(right_up), none);  // the attempt starts on the trigger zone
    EXPECT_TRUE(rig.normal().running);
    // Completing the hand zone while the trigger group is occupied fires the input.
    EXPECT_EQ(rig.step(both(left_up, right_up)), first);
    // The hold follows the trigger group alone.
    EXPECT_EQ(rig.step(right_up), none);
    EXPECT_TRUE(rig.normal().holding);
    // Leaving the trigger zone ends the hold, even though the hand zone is now occupied.
    rig.step(left_up);
    EXPECT_FALSE(rig.normal().holding);

    // With a step hold the trigger waits for it.
    Input held = input;
    held.steps[0].hold_ms = 100;
    Rig waiting(one_input(held));
    waiting.calibrate();
    // Frames at 0, 33, 66 and 99 ms fall short of 100, so the fire waits for the fifth frame at
    // 132, index 4.
    EXPECT_EQ(first_firing(waiting, std::vector<Pose>(8, both(left_up, right_up))), 4);

    // An attempt aborted in the frame its trigger would fire does not fire.
    Input guarded = input;
    // The forbidden cell spans x 0 to 9 and y 5 to 9. The aborting frame moves landmark 0 to (4.5,
    // 6), inside it, in the same frame both wrists take their up positions.
    guarded.constraints = {zone("no_nose", 0, {0, 5, 9, 4}, ConstraintType::forbidden)};
    Rig aborting(one_input(guarded));
    aborting.calibrate();
    aborting.step(right_up);
    EXPECT_EQ(aborting.step([](Frame& f) { f.wrist(0, 8.5f, -0.5f).wrist(1, 1.0f, -1.0f).landmark(0, 4.5f, 6.0f); }),
              none);
    EXPECT_TRUE(aborting.normal().aborted);
}

TEST(Engine, InteractionFiresAfterItsHoldWithTheGesture) {
    const Input input = make_input(
        "in", {make_step("s", {interaction_zone("grab", 16, {0, -2, 3, 3}, Hand::right, HandGesture::fist, 800)})});
    const Pose fist_up = right_at(1.5f, -0.5f, &fist_hand);
    const Pose open_up = right_at(1.5f, -0.5f, &open_hand);
    // open_at -1 keeps the fist throughout; 12 opens the hand for the frame at 396 ms.
    for (const int open_at : {-1, 12}) {
        Rig rig(one_input(input));
        rig.calibrate();
        const std::int64_t start = rig.now + 33;
        std::int64_t fired_at = -1;
        for (int i = 0; i < 60 && fired_at < 0; ++i) {
            if (!rig.step(i == open_at ? open_up : fist_up).empty()) fired_at = rig.now - start;
        }
        // 800 ms needs 25 frames after the first (24 × 33 = 792 falls short), so 825. Opening at
        // 396 restarts the count from 429, giving 429 + 825.
        EXPECT_EQ(fired_at, open_at < 0 ? 825 : 429 + 825) << open_at;
        EXPECT_TRUE(rig.normal().holding);
        // Opening the hand after the fire ends the hold.
        rig.step(open_up);
        EXPECT_FALSE(rig.normal().holding);
    }
}

TEST(Engine, CooldownSkipsFramesButHoldStateFollows) {
    Input input = make_input("in", {make_step("s", {zone("z", 15, left_up_cell)})});
    input.cooldown_ms = 500;
    Rig rig(one_input(input));
    rig.calibrate();
    ASSERT_EQ(rig.step(left_up), first);
    const std::int64_t fired = rig.now;
    // The mirrored matcher gets the same cooldown end as the normal one, although this input is
    // not mirrored.
    EXPECT_EQ(rig.normal().cooldown_until, fired + 500);
    EXPECT_EQ(rig.mirrored().cooldown_until, fired + 500);
    rig.step(rest);
    EXPECT_FALSE(rig.normal().holding);  // the hold is still checked while cooling
    // The frames at fired + 33 up to fired + 495, fifteen of them, fall inside the cooldown and
    // fire nothing though the wrist is in the zone.
    while (rig.now + 33 < fired + 500) {
        EXPECT_EQ(rig.step(left_up), none);
    }
    // First frame after the cooldown: still in the zone, so still blocked.
    EXPECT_EQ(rig.step(left_up), none);
    // Resting releases the zone, so the next entry fires.
    EXPECT_EQ(rig.step(rest), none);
    EXPECT_EQ(rig.step(left_up), first);
}

TEST(Engine, MaxDurationEndsLongAttempts) {
    Input input = make_input("in", {make_step("a", {zone("a", 15, left_up_cell)}),
                                    make_step("b", {zone("b", 16, right_up_cell)})});
    input.max_duration_ms = 2000;
    Rig rig(one_input(input));
    rig.calibrate();
    // started is the time of the frame that first reaches step a.
    rig.step(left_up);
    const std::int64_t started = rig.now;
    EXPECT_EQ(rig.normal().started_at, started);
    // Rest frames keep the attempt waiting on step b. The loop stops at started + 1980, the last
    // 33 ms frame that does not pass 2000.
    while (rig.now + 33 <= started + 2000) {
        rig.step(rest);
    }
    // A 20 ms gap lands exactly on started + 2000, which is still allowed; one more millisecond
    // aborts.
    rig.step(rest, started + 2000 - rig.now);
    EXPECT_FALSE(rig.normal().aborted);
    rig.step(rest, 1);
    EXPECT_TRUE(rig.normal().aborted);

    // A zero max_duration sets no limit: 150 rest frames, 4950 ms, leave the attempt running, and
    // step b still fires.
    input.max_duration_ms = 0;
    Rig unlimited(one_input(input));
    unlimited.calibrate();
    unlimited.step(left_up);
    for (int i = 0; i < 150; ++i) unlimited.step(rest);
    EXPECT_TRUE(unlimited.normal().running);
    EXPECT_EQ(unlimited.step(right_up), first);
}

TEST(Engine, InputFingerConditionsGateAndGuardTheAttempt) {
    Input input = make_input("in", {make_step("a", {zone("a", 15, left_up_cell)}),
                                    make_step("b", {zone("b", 16, right_up_cell)})});
    // The timings below exercise both numbers. The index must stay extended 100 ms before it
    // counts, and a running attempt survives 150 ms of failure before it aborts.
    input.fingers = {finger_condition(Hand::left, Finger::index, FingerPose::extended, 100, 150)};
    Rig rig(one_input(input));
    rig.calibrate();
    const Pose open_up = left_at(8.5f, -0.5f, &open_hand);
    const Pose fist_up = left_at(8.5f, -0.5f, &fist_hand);
    // A fist in zone a does not start the attempt, because the input's finger condition gates it.
    rig.step(fist_up);
    EXPECT_FALSE(rig.normal().running);
    for (int i = 0; i < 3; ++i) rig.step(open_up);  // 0, 33, 66 ms: not yet stable
    EXPECT_FALSE(rig.normal().running);
    rig.step(open_up);  // 99 ms
    EXPECT_FALSE(rig.normal().running);
    // 132 ms after the first open frame passes the 100 ms needed, whereas 99 ms did not.
    rig.step(open_up);  // 132 ms
    EXPECT_TRUE(rig.normal().running);
    const std::int64_t last_ok = rig.now;
    // Fist frames at 33, 66, 99 and 132 ms after the last good frame stay within 150 and do not
    // abort; the frame at 165 does.
    while (rig.now + 33 - last_ok <= 150) {
        rig.step(fist_up);
        EXPECT_FALSE(rig.normal().aborted) << rig.now - last_ok;
    }
    rig.step(fist_up);
    EXPECT_TRUE(rig.normal().aborted);
}

// A member found in its zone while its own finger conditions fail loses its
// reached mark; the frame that finds it still counts the group as reached
// earlier, so the step can complete in that frame, but not after it.
TEST(Engine, MemberInItsZoneWithFailingFingersLosesItsMarkAfterThatFrame) {
    Input input = make_input("in", {make_step("s", {zone("a", 15, left_up_cell), zone("b", 16, right_up_cell)})});
    // The finger condition is on member a alone and needs the left index extended for 50 ms.
    input.steps[0].constraints[0].fingers = {
        finger_condition(Hand::left, Finger::index, FingerPose::extended, 50, 0)};
    const Pose open_up = left_at(8.5f, -0.5f, &open_hand);
    const Pose fist_up = left_at(8.5f, -0.5f, &fist_hand);
    struct Case {
        const char* what;
        std::vector<Pose> after_reached;  // frames after "a" was reached with its fingers held
        int fires_at;                     // index into after_reached, -1 for never
    };
    // Case one fails a's fingers in the same frame b is entered, and fires there. In case two the
    // fingers fail first, so a loses its mark and b alone never completes the step. In case three
    // the wrist leaves a's zone, so the mark stays and b fires in the second frame.
    const Case cases[] = {
        {"fingers fail in the zone while b is entered", {both(fist_up, right_up)}, 0},
        {"fingers fail in the zone, b entered later", {fist_up, right_up}, -1},
        {"a left with the mark kept, b entered later", {rest, right_up}, 1},
    };
    for (const Case& c : cases) {
        Rig rig(one_input(input));
        rig.calibrate();
        EXPECT_EQ(first_firing(rig, {open_up, open_up, open_up}), -1) << c.what;  // stable on the third
        EXPECT_TRUE(rig.normal().running) << c.what;
        EXPECT_EQ(rig.normal().reached[0], 1) << c.what;
        EXPECT_EQ(first_firing(rig, c.after_reached), c.fires_at) << c.what;
    }
}

TEST(Engine, MirroredInputFiresOnce) {
    Input input = make_input("in", {make_step("s", {zone("z", 15, left_up_cell)})});
    input.mirror = true;
    {
        Rig rig(one_input(input));
        rig.calibrate();
        EXPECT_EQ(rig.step(right_up), first);  // the right wrist at grid x 1 is seen at 8
        EXPECT_TRUE(rig.mirrored().holding);
        EXPECT_FALSE(rig.normal().holding);
        // The normal matcher did not fire, yet it too waits for release after the mirrored
        // matcher's event.
        EXPECT_TRUE(rig.normal().waiting_for_release);
    }
    {
        input.mirror = false;
        Rig rig(one_input(input));
        rig.calibrate();
        EXPECT_EQ(rig.step(right_up), none);
        EXPECT_FALSE(rig.mirrored().prev_usable[15]);  // never run
    }
    // Both matchers complete in one frame: one event.
    Input two_steps = make_input("in", {make_step("low", {zone("wide", 15, {6, -2, 4, 6})}),
                                        make_step("high", {zone("top", 15, {7, -2, 3, 2})})});
    two_steps.mirror = true;
    // The left wrist reaches wide (x 6 to 10, y -2 to 4) for the normal matcher. Mirrored, the
    // right wrist at x 1 reads as 8 and reaches wide for the mirrored matcher.
    const Pose low = both(left_at(8.0f, 2.0f), right_at(1.0f, 2.0f));
    const Pose high = both(left_at(8.0f, -1.0f), right_at(1.0f, -1.0f));
    for (const std::int64_t cooldown : {0, 500}) {
        two_steps.cooldown_ms = cooldown;
        Rig rig(one_input(two_steps));
        rig.calibrate();
        EXPECT_EQ(rig.step(low), none);
        EXPECT_EQ(rig.mirrored().step, 1u);
        // Both matchers complete step high in this frame, yet the input reports only once.
        EXPECT_EQ(rig.step(high), first) << cooldown;
        EXPECT_TRUE(rig.normal().waiting_for_release);
        EXPECT_TRUE(rig.mirrored().waiting_for_release);
        EXPECT_EQ(rig.mirrored().cooldown_until, rig.now + cooldown);
        EXPECT_TRUE(rig.normal().holding);
        // Without a cooldown the mirrored matcher still finishes its attempt
        // and holds; with one it is skipped in this frame.
        EXPECT_EQ(rig.mirrored().holding, cooldown == 0) << cooldown;
        // Staying in the zone fires nothing further.
        EXPECT_EQ(rig.step(high), none);
    }
}

TEST(Engine, SweptPathCrossesZoneBetweenFrames) {
    const Input input = make_input("in", {make_step("s", {zone("rest", 16, right_rest_cell), zone("z", 15, {2, 3, 1, 1})})});
    struct Case {
        const char* what;
        float from_x;
        std::int64_t gap;
        StepMode mode;
        bool fires;
    };
    // The cell spans x 2 to 3, and 3.5 lies outside it, so a fire can only come from the path
    // between frames.
    const Case cases[] = {
        {"crossing from 1.5 to 3.5", 1.5f, 33, StepMode::visited, true},
        {"jump from 0.5 is too long", 0.5f, 33, StepMode::visited, false},
        {"simultaneous tests positions only", 1.5f, 33, StepMode::simultaneous, false},
    };
    for (const Case& c : cases) {
        Input variant = input;
        variant.steps[0].mode = c.mode;
        Rig rig(one_input(variant));
        rig.calibrate();
        rig.step(left_at(c.from_x, 3.5f));
        EXPECT_EQ(rig.step(left_at(3.5f, 3.5f), c.gap) == first, c.fires) << c.what;
    }
}

TEST(Engine, ZoneHitClipsThePath) {
    Rig rig(single_zone({2, 3, 1, 1}));
    BodyFrame body;
    // A body centred in the image with 0.04 image units per grid unit, so image_x puts grid x 4.5
    // at 0.5 and grid x 1.5 at 0.38.
    body.valid = true;
    body.centre_x = 0.5f;
    body.centre_y = 0.5f;
    body.unit = 0.04f;
    const auto image_x = [](float gx) { return 0.5f + (gx - 4.5f) * 0.04f; };
    const Constraint& cell = rig.runtime->configuration.inputs[0].steps[0].constraints[0];
    Matcher& matcher = rig.normal();
    TrackingState frame;

    // Moves landmark 15 from grid x `from` to `to`. When mirrored, both image positions are
    // flipped about 9 and the grid projection is flipped back, so the ending grid x is `to` either
    // way.
    const auto hit = [&](float from, float to, bool mirrored, bool continuous, bool sweep) {
        LandmarkProjection projection;
        projection.usable[15] = true;
        projection.image[15][0] = image_x(mirrored ? 9.0f - to : to);
        projection.image[15][1] = 0.5f;
        const GridPoint grid = to_body_space(body, projection.image[15][0], 0.5f);
        projection.grid[15][0] = mirrored ? 9.0f - grid.x : grid.x;
        projection.grid[15][1] = grid.y;
        matcher.prev_usable[15] = true;
        matcher.prev_image[15][0] = image_x(mirrored ? 9.0f - from : from);
        matcher.prev_image[15][1] = 0.5f;
        const MatchContext context{frame, rig.runtime->configuration.inputs[0], matcher, body, projection,
                                   continuous, continuous, mirrored, 0};
        return zone_hit(context, cell, sweep);
    };
    // The path from 1.5 to 3.5 enters the cell at x 2, a quarter of the way along its two units,
    // so the hit is 0.25. Reversed, it enters at 3, which is again a quarter of the way.
    EXPECT_NEAR(hit(1.5f, 3.5f, false, true, true), 0.25f, 1e-5f);
    EXPECT_NEAR(hit(1.5f, 3.5f, true, true, true), 0.25f, 1e-5f);
    EXPECT_NEAR(hit(3.5f, 1.5f, false, true, true), 0.25f, 1e-5f);
    // Without sweep only the end point counts, and 3.5 is outside the cell.
    EXPECT_EQ(hit(1.5f, 3.5f, false, true, false), -1.0f);
    // With both continuity arguments false the path is not tested, and the end point alone misses.
    EXPECT_EQ(hit(1.5f, 3.5f, false, false, true), -1.0f);
    EXPECT_EQ(hit(0.5f, 3.5f, false, true, true), -1.0f);  // 3 units: a tracking jump
    EXPECT_EQ(hit(3.2f, 3.21f, false, true, true), -1.0f);  // too short to be motion
    // An end point inside the cell returns 1 whatever the path.
    EXPECT_EQ(hit(1.0f, 2.5f, false, true, false), 1.0f);  // inside now

    // Cells include their lower edges and exclude their upper ones: x 3 or y 4 is out, and
    // anything just below them is in.
    EXPECT_TRUE(inside_zone(cell, 2.0f, 3.0f));
    EXPECT_FALSE(inside_zone(cell, 3.0f, 3.5f));
    EXPECT_FALSE(inside_zone(cell, 2.5f, 4.0f));
    EXPECT_TRUE(inside_zone(cell, 2.9999998f, 3.9999998f));
}

TEST(Engine, InputsFireInConfigurationOrderAndIndependently) {
    std::vector<Input> inputs;
    // Three inputs: left and left_wide (x 5 to 10, y -4 to 1) both contain left_up, and only right
    // has a cooldown.
    inputs.push_back(make_input("left", {make_step("s", {zone("z", 15, left_up_cell)})}));
    inputs.push_back(make_input("right", {make_step("s", {zone("z", 16, right_up_cell)})}));
    inputs.push_back(make_input("left_wide", {make_step("s", {zone("z", 15, {5, -4, 5, 5})})}));
    inputs[1].cooldown_ms = 1000;
    Rig rig(configuration_of(std::move(inputs)));
    rig.calibrate();
    // All three inputs fire in one frame, listed in configuration order.
    EXPECT_EQ(rig.step(both(left_up, right_up)), (Fired{0, 1, 2}));
    rig.step(rest);
    EXPECT_EQ(rig.step(both(left_up, right_up)), (Fired{0, 2}));  // "right" is cooling down
    // Input 0 has no cooldown, so its cooldown end is the firing time itself.
    EXPECT_EQ(rig.normal(0).cooldown_until, rig.now);
    // Input 1 fired two frames (66 ms) earlier and cools until 1000 ms after that.
    EXPECT_EQ(rig.normal(1).cooldown_until, rig.now - 66 + 1000);
}
