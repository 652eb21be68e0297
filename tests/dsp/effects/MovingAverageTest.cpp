#include <gtest/gtest.h>

#include "dsp/effects/MovingAverage.h"

#include <vector>

namespace
{
// Mean of one pushed value, as the caller sees it.
double pushMean (MovingAverage& avg, int channel, double x)
{
    return avg.process (channel, x) / avg.getSize();
}
} // namespace

TEST (MovingAverage, SizeIsRoundedToEvenAndLimitedToOneToTwoSeconds)
{
    // At 2 Hz the capacity is 4 samples; seconds * 2 gives the requested length.
    struct Case
    {
        double seconds;
        int size;
    };
    const Case cases[] = {
        { 0.0, 1 },                           // no window: the output is the input
        { -1.0, 1 }, { 0.5, 1 }, { 1.25, 2 }, // 2.5 -> 2 (tie to even)
        { 1.75, 4 },                          // 3.5 -> 4
        { 1.5, 3 },  { 5.0, 4 },              // longer than 2 s: the 2-second capacity
    };

    MovingAverage avg;
    avg.prepare (2.0);
    EXPECT_EQ (avg.getMaxSize(), 4);

    for (const auto& c : cases)
    {
        avg.setSize (c.seconds);
        EXPECT_EQ (avg.getSize(), c.size) << "seconds " << c.seconds;
    }

    avg.prepare (0.2); // 0.4 samples of capacity still gives one
    EXPECT_EQ (avg.getMaxSize(), 1);
}

TEST (MovingAverage, ZeroSecondWindowPassesTheInputThrough)
{
    MovingAverage avg;
    avg.prepare (48000.0);
    avg.setSize (0.0);

    for (double x : { 0.3, -2.0, 7.5 })
        EXPECT_DOUBLE_EQ (pushMean (avg, 0, x), x);
}

TEST (MovingAverage, RunningMeanOverTheWindowWithZeroHistoryAndIndependentChannels)
{
    MovingAverage avg;
    avg.prepare (1000.0);
    avg.setSize (0.01); // 10 samples

    std::vector<double> in;
    for (int i = 0; i < 35; ++i)
        in.push_back (std::sin (0.3 * i) + 0.01 * i * i);

    for (int i = 0; i < (int) in.size(); ++i)
    {
        double expected = 0.0; // samples before the start count as zeros
        for (int k = i - 9; k <= i; ++k)
            expected += k >= 0 ? in[(size_t) k] : 0.0;
        expected /= 10.0;

        EXPECT_NEAR (pushMean (avg, 0, in[(size_t) i]), expected, 1e-12) << "sample " << i;
    }

    // Channel 1 was never fed.
    EXPECT_DOUBLE_EQ (avg.process (1, 0.0), 0.0);
}

TEST (MovingAverage, BlockFormMatchesSampleForm)
{
    MovingAverage perSample, block;
    for (auto* a : { &perSample, &block })
    {
        a->prepare (1000.0);
        a->setSize (0.007);
    }

    std::vector<double> data (50);
    for (int i = 0; i < 50; ++i)
        data[(size_t) i] = (i % 7) * 0.5 - 1.0;

    std::vector<double> expected;
    for (double x : data)
        expected.push_back (pushMean (perSample, 1, x));

    // Two blocks of uneven length, to cross the ring's wrap point between them.
    block.process (1, data.data(), 23);
    block.process (1, data.data() + 23, 27);

    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_NEAR (data[i], expected[i], 1e-12) << "sample " << i;
}

// The pair form must leave the sums each channel's own pushes give, to the bit, across the
// ring's wrap and after one channel was pushed alone (the write positions then differ).
TEST (MovingAverage, PairFormMatchesPushingEachChannel)
{
    MovingAverage pairs, single;
    for (auto* a : { &pairs, &single })
    {
        a->prepare (1000.0);
        a->setSize (0.007);
    }

    for (int i = 0; i < 60; ++i)
    {
        const double x0 = (i % 5) * 0.3 - 0.7, x1 = (i % 3) * 1.1e-3 + 0.1;
        if (i == 31)
        {
            pairs.process (0, 2.5);
            single.process (0, 2.5);
        }

        const auto sums = pairs.pushPair (MovingAverage::Double2 { x0, x1 });
        ASSERT_EQ (sums[0], single.process (0, x0)) << "push " << i;
        ASSERT_EQ (sums[1], single.process (1, x1)) << "push " << i;
    }
}

// A steady block needs one mean only when the whole history holds its value; the state it
// leaves must be the block form's, so that the blocks after it agree to the bit.
TEST (MovingAverage, SteadyBlocksMatchTheBlockForm)
{
    MovingAverage steady, block;
    for (auto* a : { &steady, &block })
    {
        a->prepare (1000.0);
        a->setSize (0.009);
    }

    std::vector<double> ramp (20);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.1 * (double) i;
    auto a = ramp, b = ramp;
    steady.process (0, a.data(), 20);
    block.process (0, b.data(), 20);

    // 4 copies of 0.3 are not enough for a window of 9, 9 in a row are.
    std::vector<double> constant (9, 0.3);
    EXPECT_FALSE (steady.holdsOnly (0, 0.3));
    a = constant;
    steady.process (0, a.data(), 4);
    EXPECT_FALSE (steady.holdsOnly (0, 0.3));
    b = constant;
    block.process (0, b.data(), 4);
    a = constant;
    steady.process (0, a.data(), 5);
    b = constant;
    block.process (0, b.data(), 5);
    ASSERT_TRUE (steady.holdsOnly (0, 0.3));
    EXPECT_FALSE (steady.holdsOnly (0, 0.4));
    EXPECT_FALSE (steady.holdsOnly (1, 0.3)); // the other channel saw nothing

    std::vector<double> more (13, 0.3);
    const double mean = steady.processSteady (0, 13);
    block.process (0, more.data(), 13);
    for (double x : more)
        EXPECT_EQ (x, mean);

    // Both continue alike with new input, across the ring's wrap.
    a = ramp;
    b = ramp;
    steady.process (0, a.data(), 20);
    block.process (0, b.data(), 20);
    EXPECT_EQ (a, b);

    // A per-sample push or a resize forgets what the block form saw.
    a = constant;
    steady.process (0, a.data(), 9);
    steady.process (0, 0.3);
    EXPECT_FALSE (steady.holdsOnly (0, 0.3));
}

TEST (MovingAverage, ResizingWhileRunningContinuesWithoutAJump)
{
    // Half-filled with ones, the mean is 0.5. After the resize the mean starts again
    // from 0.5 and reaches 1 once the new window is full of ones.
    struct Case
    {
        double fromSeconds, toSeconds;
        int fromSize, toSize;
    };
    const Case cases[] = {
        { 0.1, 0.02, 100, 20 }, // shorter
        { 0.02, 0.2, 20, 200 }, // longer
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fromSeconds << " s -> " << c.toSeconds << " s");
        MovingAverage avg;
        avg.prepare (1000.0);
        avg.setSize (c.fromSeconds);

        double before = 0.0;
        for (int i = 0; i < c.fromSize / 2; ++i)
            before = pushMean (avg, 0, 1.0);
        ASSERT_NEAR (before, 0.5, 1e-12);

        avg.setSize (c.toSeconds);
        ASSERT_EQ (avg.getSize(), c.toSize);

        const double first = pushMean (avg, 0, 1.0);
        EXPECT_NEAR (first, 0.5 + 0.5 / c.toSize, 1e-12);

        double last = first;
        for (int i = 1; i < c.toSize; ++i)
        {
            const double next = pushMean (avg, 0, 1.0);
            EXPECT_GE (next, last - 1e-12); // rises steadily, no jump back
            last = next;
        }
        EXPECT_NEAR (last, 1.0, 1e-12);
    }
}

TEST (MovingAverage, ConstantLevelKeptWhenTheWindowShrinks)
{
    MovingAverage avg;
    avg.prepare (44100.0);
    avg.setSize (0.5);

    for (int i = 0; i < 30000; ++i)
        avg.process (0, 0.25);
    const double before = pushMean (avg, 0, 0.25);

    avg.setSize (0.01);
    EXPECT_NEAR (pushMean (avg, 0, 0.25), before, 1e-12);
}

TEST (MovingAverage, LengthSetBeforePrepareIsAppliedByPrepareAndSurvivesRelease)
{
    MovingAverage avg;
    avg.setSize (0.25); // not prepared: only recorded
    avg.prepare (1000.0);
    EXPECT_EQ (avg.getSize(), 250);

    for (int i = 0; i < 10; ++i)
        avg.process (0, 1.0);

    avg.release();
    avg.setSize (0.5);
    avg.prepare (2000.0); // history starts from zeros at the new rate
    EXPECT_EQ (avg.getSize(), 1000);
    EXPECT_EQ (avg.getMaxSize(), 4000);
    EXPECT_DOUBLE_EQ (avg.process (0, 0.0), 0.0);
}

TEST (MovingAverage, ResetClearsHistoryAndSums)
{
    MovingAverage avg;
    avg.prepare (1000.0);
    avg.setSize (0.004);

    for (int i = 0; i < 3; ++i)
    {
        avg.process (0, 5.0);
        avg.process (1, -5.0);
    }

    avg.reset();
    EXPECT_DOUBLE_EQ (avg.process (0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ (avg.process (1, 1.0), 1.0);

    // Reset after reset, with only pushes between (the pair form too): the history written
    // since the first reset must go as well.
    for (int i = 0; i < 3; ++i)
        avg.pushPair (MovingAverage::Double2 { 7.0, -7.0 });
    avg.reset();
    const auto sums = avg.pushPair (MovingAverage::Double2 { 1.0, 2.0 });
    EXPECT_DOUBLE_EQ (sums[0], 1.0);
    EXPECT_DOUBLE_EQ (sums[1], 2.0);
    EXPECT_DOUBLE_EQ (avg.process (0, 1.0), 2.0);
}
