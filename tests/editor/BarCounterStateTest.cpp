/*
 * Checks how the counter turns held keys into levels, notes and a repaint signal, without drawing
 * anything. Each test presses or releases notes on the fixture's keyboard, advances the counter by
 * ticks and reads back the state of a group. Key changes take effect only at the next tick, so a
 * tick has to come between a key change and the check of its result. Google Test builds a new
 * fixture for each test, so no level or note carries over.
 */
#include <gtest/gtest.h>

#include "tests/editor/CounterFixture.h"

namespace
{
class BarCounterState
    : public ::testing::Test
    , protected CounterFixture
{
protected:
    void hold (int note, int channel = 1) { keyboard.noteOn (channel, note, 1.0f); }
    void release (int note, int channel = 1) { keyboard.noteOff (channel, note, 0.0f); }

    void tickTimes (int count)
    {
        for (int k = 0; k < count; ++k)
            counter.tick();
    }
};

// Each tick adds 0.3 × (1 - level): 0 + 0.3 = 0.3, then 0.3 + 0.3 × 0.7 = 0.51, then 0.51 + 0.3 ×
// 0.49 = 0.657. Note 60 belongs to group 3, since (60 - 24) / 12 = 3.
TEST_F (BarCounterState, HeldNoteClosesThirtyPercentOfTheGapEachTick)
{
    hold (60);

    for (float expected : { 0.3f, 0.51f, 0.657f, 0.7599f })
    {
        counter.tick();
        EXPECT_NEAR (counter.getLevel (3), expected, 1.0e-5f);
    }
}

TEST_F (BarCounterState, ReleasedDrinkShrinksByThirtyPercentAndSnapsToZeroOnTheEighteenthTick)
{
    hold (60);
    // Sixty ticks leave a gap of about 0.7^60, so the fade starts from practically 1. The tick
    // count below depends on that.
    tickTimes (60);
    release (60);

    // From 1, the level is about 0.00233 after 17 ticks and would be about 0.00163 after 18. The
    // snap to zero has to lie between these two values, or this count changes.
    for (int k = 1; k <= 17; ++k)
    {
        const float before = counter.getLevel (3);
        counter.tick();
        EXPECT_NEAR (counter.getLevel (3), before * 0.7f, 1.0e-6f) << "tick " << k;
        EXPECT_GT (counter.getLevel (3), 0.0f) << "tick " << k;
    }

    counter.tick();
    EXPECT_EQ (counter.getLevel (3), 0.0f);
}

TEST_F (BarCounterState, StepIgnoresItsArgument)
{
    // A second counter with its own keyboard runs in step as the reference, always given 0, so
    // exact equality can be asked for.
    CounterFixture other;
    hold (50);
    other.keyboard.noteOn (1, 50, 1.0f);

    for (float argument : { 0.0f, 1.0f, -3.5f, 1000.0f })
    {
        counter.update (argument);
        other.counter.update (0.0f);
        EXPECT_EQ (counter.getLevel (2), other.counter.getLevel (2)) << "argument " << argument;
    }
}

TEST_F (BarCounterState, HighestHeldNoteOfAGroupIsRecordedAndTheNextAfterItsRelease)
{
    hold (60);
    hold (64);
    counter.tick();
    EXPECT_EQ (counter.getNote (3), 64);

    release (64);
    EXPECT_EQ (counter.getNote (3), 64); // nothing changes between ticks
    counter.tick();
    EXPECT_EQ (counter.getNote (3), 60);
    // Releasing 64 does not start a fade, because 60 still holds the group: the second tick goes
    // on from 0.3 to 0.51.
    EXPECT_NEAR (counter.getLevel (3), 0.51f, 1.0e-5f); // still held, still rising
}

TEST_F (BarCounterState, NoteIsUnsetUntilTheFirstNoteAndNeverCleared)
{
    tickTimes (5);

    for (int g = 0; g < editor::BarCounter::numGroups; ++g)
        EXPECT_EQ (counter.getNote (g), -1) << "group " << g;

    hold (40);
    counter.tick();
    release (40);
    tickTimes (60);

    EXPECT_EQ (counter.getLevel (1), 0.0f);
    EXPECT_EQ (counter.getNote (1), 40);

    for (int g : { 0, 2, 3, 4, 5, 6 })
        EXPECT_EQ (counter.getNote (g), -1) << "group " << g;
}

TEST_F (BarCounterState, RepaintsWhileSomethingMovesAndOnceMoreWhenItStops)
{
    EXPECT_TRUE (counter.tick()) << "the first tick paints the quiet picture";
    EXPECT_FALSE (counter.tick());

    hold (72);
    // The level has all but stopped rising well before the sixtieth tick, yet a held drink must
    // keep asking for repaints.
    for (int k = 0; k < 60; ++k)
        EXPECT_TRUE (counter.tick()) << "held, tick " << k;

    release (72);
    // The limit of 100 keeps a level that never reaches zero from hanging the test; the assertion
    // after the loop then reports it.
    for (int k = 0; k < 100 && counter.getLevel (4) > 0.0f; ++k)
        EXPECT_TRUE (counter.tick()) << "fading at " << counter.getLevel (4);

    ASSERT_EQ (counter.getLevel (4), 0.0f);

    // The tick that brought the level to 0 has repainted; the quiet ticks after it do not,
    // while the clock goes on.
    for (int k = 0; k < 3; ++k)
    {
        const float phaseBefore = counter.getPhase();
        EXPECT_FALSE (counter.tick()) << "quiet, tick " << k;
        EXPECT_NEAR (counter.getPhase(), phaseBefore + 0.45f, 1.0e-4f);
    }
}

TEST_F (BarCounterState, ClockAdvancesOnEveryTick)
{
    tickTimes (10);
    EXPECT_NEAR (counter.getPhase(), 4.5f, 1.0e-5f);
}

//==============================================================================
struct NoteAndGroup
{
    int note;
    int group;
};

class BarCounterGroups
    : public ::testing::TestWithParam<NoteAndGroup>
    , protected CounterFixture
{
};

// Groups are octaves counted from note 24: 35 gives 11 / 12 = 0 and 36 gives 12 / 12 = 1 in whole
// numbers.
TEST_P (BarCounterGroups, HeldNoteRaisesOnlyItsOctavesDrink)
{
    const auto [note, group] = GetParam();
    // Velocity 0.8 still gives the full first step of 0.3, so the level depends on the key being
    // held, not on how hard it was struck.
    keyboard.noteOn (1, note, 0.8f);
    counter.tick();

    for (int g = 0; g < editor::BarCounter::numGroups; ++g)
    {
        if (g == group)
        {
            EXPECT_NEAR (counter.getLevel (g), 0.3f, 1.0e-6f);
            EXPECT_EQ (counter.getNote (g), note);
        }
        else
        {
            EXPECT_EQ (counter.getLevel (g), 0.0f) << "group " << g;
            EXPECT_EQ (counter.getNote (g), -1) << "group " << g;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (OctavesFromC1, BarCounterGroups,
                          ::testing::Values (NoteAndGroup{ 24, 0 }, NoteAndGroup{ 35, 0 }, NoteAndGroup{ 36, 1 },
                                             NoteAndGroup{ 47, 1 }, NoteAndGroup{ 59, 2 }, NoteAndGroup{ 60, 3 },
                                             NoteAndGroup{ 71, 3 }, NoteAndGroup{ 72, 4 }, NoteAndGroup{ 95, 5 },
                                             NoteAndGroup{ 96, 6 }, NoteAndGroup{ 107, 6 }));

//==============================================================================
class BarCounterIgnoredNotes
    : public ::testing::TestWithParam<int>
    , protected CounterFixture
{
};

TEST_P (BarCounterIgnoredNotes, NoteOutsideTheSevenOctavesChangesNothing)
{
    keyboard.noteOn (1, GetParam(), 1.0f);

    for (int k = 0; k < 5; ++k)
        counter.tick();

    for (int g = 0; g < editor::BarCounter::numGroups; ++g)
    {
        EXPECT_EQ (counter.getLevel (g), 0.0f) << "group " << g;
        EXPECT_EQ (counter.getNote (g), -1) << "group " << g;
    }
}

// 23 and 108 are the direct neighbours of the range 24 to 107. 23 needs its own range check, since
// (23 - 24) / 12 truncates to 0 and would land in the first group.
INSTANTIATE_TEST_SUITE_P (BelowAndAbove, BarCounterIgnoredNotes, ::testing::Values (0, 12, 23, 108, 120, 127));

//==============================================================================
class BarCounterChannels
    : public ::testing::TestWithParam<int>
    , protected CounterFixture
{
};

TEST_P (BarCounterChannels, NoteCountsOnAnyChannel)
{
    keyboard.noteOn (GetParam(), 60, 1.0f);
    counter.tick();

    EXPECT_NEAR (counter.getLevel (3), 0.3f, 1.0e-6f);
    EXPECT_EQ (counter.getNote (3), 60);
}

// MIDI channels count from 1 in JUCE, so 1 and 16 are the two ends.
INSTANTIATE_TEST_SUITE_P (FirstMiddleLast, BarCounterChannels, ::testing::Values (1, 10, 16));
} // namespace
