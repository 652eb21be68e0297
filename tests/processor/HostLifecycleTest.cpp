// What hosts do to a plugin between and around blocks, through the whole processor: every
// supported sample rate with block sizes from 0 to 8192, preparation twice without a release,
// a release and a preparation at another rate, blocks of a random size on every call, and bus
// layouts changed between preparations. After every change the output is finite and an
// impulse comes back at the set 100 ms.

#include "tests/processor/ProcessorFixture.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
using Set = juce::AudioChannelSet;

// "ms" unit at 100 ms, no glide (the time would otherwise glide up from 0 s after every
// preparation), wet signal only, no feedback: one echo of an impulse, 0.1 s later.
void setEchoProgram (ProcessorRig& rig)
{
    rig.set ("timeUnit", valueOf (Unit::milliseconds));
    rig.set ("timeMS", 100.0f);
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("drywet", 1.0f);
    rig.set ("feedback", 0.0f);
}

size_t echoSamplesAt (double rate)
{
    return (size_t) std::llround (0.1 * rate);
}

// Runs blocks whose lengths `nextSize` gives (0 allowed), an impulse of 1 in every main input
// channel at the first sample of the first non-empty block, and returns at least `length`
// samples of every main output channel. Every block must come out finite and with the
// length it went in with.
std::vector<std::vector<float>> recordImpulse (ProcessorRig& rig, const std::function<int()>& nextSize, size_t length)
{
    const int mainIn = rig.processor.getMainBusNumInputChannels();
    const int mainOut = rig.processor.getMainBusNumOutputChannels();
    std::vector<std::vector<float>> out ((size_t) mainOut);
    bool impulseSent = false;

    for (int block = 0; out[0].size() < length; ++block)
    {
        const int n = nextSize();
        auto& b = rig.run (n,
                           [&] (auto& buffer)
                           {
                               if (n > 0 && ! impulseSent)
                                   for (int ch = 0; ch < mainIn; ++ch)
                                       buffer.setSample (ch, 0, 1.0f);
                           });
        impulseSent = impulseSent || n > 0;

        EXPECT_EQ (b.getNumSamples(), n);
        for (int ch = 0; ch < mainOut; ++ch)
        {
            const auto* data = b.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (data[i]))
                {
                    ADD_FAILURE() << "non-finite output in block " << block << ", channel " << ch << ", sample " << i;
                    return out;
                }
            out[(size_t) ch].insert (out[(size_t) ch].end(), data, data + n);
        }
    }
    return out;
}

// The echo of the impulse: the loudest sample of every channel sits exactly `echoAt` samples
// after it, with the given level, and nothing audible comes before it.
void expectEchoAt (const std::vector<std::vector<float>>& out, size_t echoAt, float level)
{
    for (size_t ch = 0; ch < out.size(); ++ch)
    {
        SCOPED_TRACE ("channel " + std::to_string (ch));
        const auto& x = out[ch];
        ASSERT_GT (x.size(), echoAt);
        size_t peak = 0;
        float before = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (std::abs (x[i]) > std::abs (x[peak]))
                peak = i;
            if (i < echoAt)
                before = std::max (before, std::abs (x[i]));
        }
        EXPECT_LT (before, 1e-4f);
        EXPECT_EQ (peak, echoAt);
        EXPECT_NEAR (x[echoAt], level, 1e-4f);
    }
}

std::function<int()> fixedSize (int n)
{
    return [n] { return n; };
}

// Block lengths drawn anew on every call: 0 and lengths beyond the prepared size included.
std::function<int()> randomSizes (unsigned seed, int largest)
{
    auto engine = std::make_shared<std::mt19937> (seed);
    return [engine, largest] { return std::uniform_int_distribution<int> (0, largest) (*engine); };
}

// Seconds of noise in every input channel (side chain included), in blocks whose lengths
// `nextSize` gives; every block must come out finite.
void runNoise (ProcessorRig& rig, double seconds, const std::function<int()>& nextSize, juce::Random& random)
{
    const auto total = (juce::int64) (seconds * rig.sampleRate);
    for (juce::int64 done = 0; done < total;)
    {
        const int n = nextSize();
        const auto& b = rig.run (n,
                                 [&] (auto& buffer)
                                 {
                                     for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                                         for (int i = 0; i < n; ++i)
                                             buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                                 });
        for (int ch = 0; ch < rig.processor.getMainBusNumOutputChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (b.getSample (ch, i))) << "channel " << ch << ", sample " << i;
        done += n;
    }
}

// The wet level of the impulse's echo: 1 in each stereo channel; with one channel in and out
// both delay channels carry the input and all four wet paths sum into the one output.
float echoLevel (const Set& main)
{
    return main == Set::mono() ? 2.0f : 1.0f;
}
} // namespace

//==============================================================================
using RateAndBlock = std::tuple<double, int>;

class HostLifecycleTable : public ::testing::TestWithParam<RateAndBlock>
{
};

// Prepared at the rate with the block size (0 included: the processor then cuts every block
// into single samples), empty blocks in between: finite output and the echo 0.1 s after the
// impulse, whatever the block.
TEST_P (HostLifecycleTable, EchoArrivesAtTheSetTime)
{
    const auto [rate, blockSize] = GetParam();
    ProcessorRig rig (rate, blockSize);
    setEchoProgram (rig);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.runSilence (0).getNumSamples(), 0);

    // A block size of 0 promises nothing; the host sends 64 samples then.
    const int played = blockSize > 0 ? blockSize : 64;
    int call = 0;
    const auto sizes = [&] { return ++call % 5 == 0 ? 0 : played; }; // every fifth block empty

    // A fresh processor fades its levels in from silence over 5 ms.
    for (int done = 0; done < (int) (0.01 * rate);)
        done += rig.runSilence (sizes()).getNumSamples();

    const auto echoAt = echoSamplesAt (rate);
    expectEchoAt (recordImpulse (rig, sizes, echoAt + 64), echoAt, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, HostLifecycleTable,
                          ::testing::Combine (::testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                                              ::testing::Values (0, 1, 7, 31, 64, 1000, 4097, 8192)),
                          [] (const auto& info) {
                              return std::to_string ((int) std::get<0> (info.param)) + "Hz_Block"
                                     + std::to_string (std::get<1> (info.param));
                          });

//==============================================================================
// One processor through a host's session: each step changes what the host does (prepares
// again with or without a release, moves the rate, changes the buses, sends blocks of random
// length), plays noise through it and then checks the echo of an impulse.
namespace
{
enum class Change
{
    prepareAgain,
    releaseThenPrepare,
    releaseAndPrepareTwice,
    layoutWithoutRelease,
    layoutAfterRelease
};

struct LifecycleStep
{
    const char* name;
    Change change;
    double rate;
    int blockSize;
    Set main, sidechain;
    bool randomBlocks; // lengths 0 .. 1.5 x the prepared size on every call, else the prepared size
};

const LifecycleStep lifecycleSteps[] = {
    { "same rate and block prepared again", Change::prepareAgain, 44100.0, 512, Set::stereo(), Set::stereo(), false },
    { "other rate and block prepared again", Change::prepareAgain, 96000.0, 64, Set::stereo(), Set::stereo(), true },
    { "lower rate prepared again", Change::prepareAgain, 22050.0, 4097, Set::stereo(), Set::stereo(), true },
    { "released, prepared at a higher rate", Change::releaseThenPrepare, 192000.0, 1000, Set::stereo(), Set::stereo(), true },
    { "released, prepared at a lower rate", Change::releaseThenPrepare, 48000.0, 31, Set::stereo(), Set::stereo(), false },
    { "mono, no side chain, after a release", Change::layoutAfterRelease, 88200.0, 7, Set::mono(), Set::disabled(), true },
    { "mono with a stereo side chain, no release", Change::layoutWithoutRelease, 176400.0, 8192, Set::mono(), Set::stereo(),
      true },
    { "stereo, mono side chain, after a release", Change::layoutAfterRelease, 44100.0, 1, Set::stereo(), Set::mono(), false },
    { "stereo, no side chain, no release", Change::layoutWithoutRelease, 192000.0, 256, Set::stereo(), Set::disabled(), true },
    { "stereo with side chain, released, random blocks", Change::layoutAfterRelease, 22050.0, 64, Set::stereo(), Set::stereo(),
      true },
    { "released twice, prepared twice", Change::releaseAndPrepareTwice, 96000.0, 4097, Set::stereo(), Set::stereo(), true },
};
} // namespace

TEST (HostLifecycle, SessionOfPreparationsReleasesAndLayoutChanges)
{
    ProcessorRig rig (48000.0, 256);
    setEchoProgram (rig);
    rig.set ("feedback", 0.5f); // the noise fills the delay line and its feedback before every change
    juce::Random random (11);
    runNoise (rig, 0.5, fixedSize (256), random);
    unsigned seed = 1;

    for (const auto& step : lifecycleSteps)
    {
        SCOPED_TRACE (step.name);
        auto& p = rig.processor;
        if (step.change == Change::releaseThenPrepare || step.change == Change::layoutAfterRelease)
            p.releaseResources();
        if (step.change == Change::releaseAndPrepareTwice)
        {
            p.releaseResources();
            p.releaseResources();
            p.prepareToPlay (step.rate, step.blockSize);
        }

        if (step.change == Change::layoutWithoutRelease || step.change == Change::layoutAfterRelease)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (step.main);
            layout.inputBuses.add (step.sidechain);
            layout.outputBuses.add (step.main);
            ASSERT_TRUE (p.setBusesLayout (layout));
        }

        p.prepareToPlay (step.rate, step.blockSize);
        rig.sampleRate = step.rate;
        rig.blockSize = step.blockSize;
        ASSERT_EQ (p.getMainBusNumInputChannels(), step.main.size());
        ASSERT_EQ (p.getMainBusNumOutputChannels(), step.main.size());
        ASSERT_EQ (p.getTotalNumInputChannels(), step.main.size() + step.sidechain.size());

        const auto sizes = step.randomBlocks ? randomSizes (seed++, step.blockSize * 3 / 2) : fixedSize (step.blockSize);

        // The delay line starts empty after a preparation: the echo comes at once, before
        // any noise; then noise with feedback, and silence until its echoes have died away.
        const auto echoAt = echoSamplesAt (step.rate);
        rig.set ("feedback", 0.0f);
        expectEchoAt (recordImpulse (rig, sizes, echoAt + 64), echoAt, echoLevel (step.main));

        rig.set ("feedback", 0.5f);
        runNoise (rig, 0.3, sizes, random);
        rig.set ("feedback", 0.0f);
        // Feedback ramps down within 5 ms; 0.1 s of silence then empties the 0.1 s line.
        for (int done = 0; done < (int) (0.25 * step.rate);)
            done += rig.runSilence (std::max (1, sizes())).getNumSamples();
        expectEchoAt (recordImpulse (rig, sizes, echoAt + 64), echoAt, echoLevel (step.main));
    }
}
