#include "dsp/effects/Tape.h"
#include "dsp/FastMath.h"
#include "dsp/Simd.h"
#include "dsp/Smoothing.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Smoothing::rampSteps;
using Smoothing::setTarget;

using Float4 = ButterworthFilter::Float4;

Float4 pairOf (float left, float right) noexcept
{
    return Float4 { left, right, 0.0f, 0.0f };
}

// Both elements rounded to float at once, into elements 0 and 1 (the others 0).
Float4 pairOf (FastMath::Double2 pair) noexcept
{
    return Simd::toFloatLow (pair);
}

// processSample on every pair of channels 0 and 1; a mono buffer is given a
// throw-away right channel.
template <typename Effect>
void processPairs (Effect& effect, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    float spare = 0.0f;

    for (int i = 0; i < numSamples; ++i)
        effect.processSample (left[i], right != nullptr ? right[i] : spare);
}
} // namespace

//==============================================================================
void Asperity::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (auto* filter : { &bandPass1, &bandPass2 })
    {
        filter->setSampleRate (sampleRate);
        filter->setType (ButterworthFilter::bandPass);
        filter->setFrequencyAndQ (16.0, (double) 0.8f);
    }

    setParameter (amount);
}

void Asperity::setParameter (float newAmount)
{
    amount = newAmount;
    depth = (float) (13.0 * std::pow ((double) amount, 2.5));
}

// juce::Random::nextFloat: a 48-bit linear congruential step, its top 32 bits scaled to [0, 1).
float Asperity::nextFloat (std::uint64_t& state) noexcept
{
    state = (state * 0x5deece66dull + 11u) & 0xffffffffffffull;
    const auto result = (float) (std::uint32_t) (state >> 16) / 4294967296.0f;
    return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
}

Float4 Asperity::nextNoisePair (std::uint64_t& state) noexcept
{
    const auto u = nextFloat (state);
    const auto v = nextFloat (state);
    return pairOf (2.0f * u - 1.0f, 2.0f * v - 1.0f);
}

Float4 Asperity::gainFor (Float4 noise) const noexcept
{
    // (a sum in either order is the same number)
    return 1.0f + depth * (noise + 0.25f * pairOf (noise[1], noise[0]));
}

void Asperity::nextNoise (float* noise, int count) noexcept
{
    jassert (count % 2 == 0 && count <= maxNoiseCount);

    // The state is kept modulo 2^64 and masked once at the end: the low 48 bits of a step,
    // which hold every bit read, depend only on the low 48 bits before it.
    auto state = seed;
    const auto next = [&state]() noexcept
    {
        state = state * 0x5deece66dull + 11u;
        return state;
    };

    using UInt2 = unsigned long long __attribute__ ((vector_size (16)));
    using UInt4 = unsigned int __attribute__ ((vector_size (16)));
    using Int4 = int __attribute__ ((vector_size (16)));
    const auto twoEps = Simd::splat4 (2.0f * std::numeric_limits<float>::epsilon());

    // Four numbers at once (a last group of two is padded with two unused zeros). The top 32
    // of the 48 bits as floats: bits 32..47 and 16..31 are exact as floats and so is the first
    // times 65536, so their sum is the 32-bit value rounded once, as the scalar cast rounds it.
    // That sum times 2^-31 is 2 u exactly (a power of two scales without rounding), and a 1
    // becoming 1 - epsilon is 2 becoming 2 - 2 epsilon (exact).
    const auto convert = [twoEps] (UInt2 first, UInt2 second) noexcept
    {
        const auto halves0 = (UInt4) first, halves1 = (UInt4) second; // low, high 32 bits of each
        const auto high =
            __builtin_convertvector((Int4) (__builtin_shufflevector (halves0, halves1, 1, 3, 5, 7) & 0xffffu), Float4);
        const auto low = __builtin_convertvector((Int4) (__builtin_shufflevector (halves0, halves1, 0, 2, 4, 6) >> 16), Float4);
        auto twoU = (high * 65536.0f + low) * 0x1p-31f;
        twoU -= Simd::keepWhere (twoU == 2.0f, twoEps);
        return twoU - 1.0f;
    };

    int i = 0;

    for (; i + 4 <= count; i += 4)
    {
        const auto s0 = next();
        const auto s1 = next();
        const auto s2 = next();
        const auto s3 = next();
        Simd::store4 (convert (UInt2 { s0, s1 }, UInt2 { s2, s3 }), noise + i);
    }

    if (i < count)
    {
        const auto s0 = next();
        const auto s1 = next();
        Simd::store4 (convert (UInt2 { s0, s1 }, UInt2 {}), noise + i);
    }

    seed = state & 0xffffffffffffull;
}

void Asperity::nextGains (float* gains, int numFrames) noexcept
{
    jassert (numFrames <= maxGainFrames);

    if (numFrames <= 0)
        return;

    // the noise, then each frame's filtered noise in its place
    alignas (16) float noise[maxNoiseCount + 4];
    nextNoise (noise, 2 * numFrames);

    auto first = bandPass1.getBiquad();
    auto second = bandPass2.getBiquad();
    const Float4 zero {};

    // The two band-passes share their coefficients (both are set together), so one vector
    // steps both: elements 0 and 1 the first filter on frame i, elements 2 and 3 the second
    // on frame i - 1 (the same operations on each element as the paired step of each filter).
    jassert (first.c == second.c);

    auto stage1 = first.stepPair (Simd::loadPair (noise)); // frame 0 through the first filter alone
    auto both = first;
    both.s1 = __builtin_shufflevector (first.s1, second.s1, 0, 1, 4, 5);
    both.s2 = __builtin_shufflevector (first.s2, second.s2, 0, 1, 4, 5);

    for (int i = 1; i < numFrames; ++i)
    {
        const auto out = both.stepPair (__builtin_shufflevector (Simd::loadPair (noise + 2 * i), stage1, 0, 1, 4, 5));
        Simd::storeHighPair (out, noise + 2 * (i - 1)); // frame i - 1 through both
        stage1 = out;
    }

    first.s1 = __builtin_shufflevector (both.s1, zero, 0, 1, 4, 5);
    first.s2 = __builtin_shufflevector (both.s2, zero, 0, 1, 4, 5);
    second.s1 = __builtin_shufflevector (both.s1, zero, 2, 3, 4, 5);
    second.s2 = __builtin_shufflevector (both.s2, zero, 2, 3, 4, 5);

    // the last frame through the second filter alone
    const auto last = second.stepPair (__builtin_shufflevector (stage1, zero, 0, 1, 4, 5));
    Simd::storeHighPair (__builtin_shufflevector (last, zero, 4, 5, 0, 1), noise + 2 * (numFrames - 1));

    bandPass1.setMemory (first);
    bandPass2.setMemory (second);

    // gainFor, two frames at a time (a last odd frame's neighbour is 0 and its gains unused)
    noise[2 * numFrames] = noise[2 * numFrames + 1] = 0.0f;

    const auto d = depth; // (a store to gains could change a member as far as the compiler knows)

    for (int i = 0; i < 2 * numFrames; i += 4)
    {
        const auto n = Simd::load4 (noise + i);
        Simd::store4 (1.0f + d * (n + 0.25f * __builtin_shufflevector (n, n, 1, 0, 3, 2)), gains + i);
    }
}

Float4 Asperity::processPair (Float4 pair) noexcept
{
    const auto noise = bandPass2.processPair (bandPass1.processPair (nextNoisePair (seed)));
    return pair * gainFor (noise);
}

void Asperity::processSample (float& left, float& right)
{
    const auto result = processPair (pairOf (left, right));
    left = result[0];
    right = result[1];
}

void Asperity::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    processPairs (*this, buffer, numSamples);
}

void Asperity::reset()
{
    bandPass1.reset();
    bandPass2.reset();
}

//==============================================================================
void Overdrive::prepareToPlay (double sampleRate, int)
{
    drive.reset (rampSteps (sampleRate));
    makeup.reset (rampSteps (sampleRate));
    setParameter (amount);
}

void Overdrive::setParameter (float newAmount)
{
    const auto previous = amount;
    amount = newAmount;

    gainDb = (float) (100.0 * std::pow ((double) amount, 1.5) - 24.0);
    const auto gain = juce::Decibels::decibelsToGain (gainDb);

    // Switching on from 0 takes the new gains at once: nothing was running to ramp from.
    setTarget (drive, gain);
    if (previous == 0.0f)
        drive.setCurrentAndTargetValue (gain);

    normaliser = 1.0f - amount + amount * juce::MathConstants<float>::sqrt2;

    const auto makeupGain = (float) (1.0 / ((double) normaliser * std::atan ((double) gain)));
    setTarget (makeup, makeupGain);
    if (previous == 0.0f)
        makeup.setCurrentAndTargetValue (makeupGain);
}

Float4 Overdrive::shape (Float4 pair, float drive, float makeup) noexcept
{
    return shapeDriven (drive * pair, makeup);
}

Float4 Overdrive::shapeDriven (Float4 driven, float makeup) noexcept
{
    // Rounded to float before the makeup so that the block form matches bit for bit.
    return pairOf (FastMath::atan (FastMath::Double2 { (double) driven[0], (double) driven[1] })) * makeup;
}

Float4 Overdrive::processPair (Float4 pair) noexcept
{
    const auto d = drive.getNextValue();
    return shape (pair, d, makeup.getNextValue());
}

void Overdrive::processSample (float& left, float& right)
{
    const auto result = processPair (pairOf (left, right));
    left = result[0];
    right = result[1];
}

void Overdrive::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Pair by pair while a gain ramps, then with constant gains for the rest.
    int start = 0;

    if (buffer.getNumChannels() > 0)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
        float spare = 0.0f;

        for (; start < numSamples && (drive.isSmoothing() || makeup.isSmoothing()); ++start)
            processSample (left[start], right != nullptr ? right[start] : spare);
    }

    const auto count = numSamples - start;

    if (count <= 0)
        return;

    const auto d = drive.getTargetValue();
    const auto m = makeup.getTargetValue();

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        juce::FloatVectorOperations::multiply (x, d, count);

        int i = 0;
        for (; i + 2 <= count; i += 2)
        {
            const auto shaped = FastMath::atan (FastMath::Double2 { (double) x[i], (double) x[i + 1] });
            x[i] = (float) shaped[0];
            x[i + 1] = (float) shaped[1];
        }
        if (i < count)
            x[i] = (float) FastMath::atan ((double) x[i]);

        juce::FloatVectorOperations::multiply (x, m, count);
    }
}

//==============================================================================
DynamicLowShelf::DynamicLowShelf()
{
    meanSquare.setSize (0.5);
}

void DynamicLowShelf::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    rateScale = (float) juce::jmax (1.0, sampleRate / 44100.0);
    meanSquare.prepare (sampleRate);
    reset();
    setParameter (amount);
}

void DynamicLowShelf::releaseResources()
{
    meanSquare.release();
}

void DynamicLowShelf::setParameter (float newAmount)
{
    amount = newAmount;
    sensitivity = rateScale * amount * 2.0f;
    // Window (1 - amount) * 20 ms: at amount 1 the level is the instantaneous one.
    meanSquare.setSize ((double) (1.0f - amount) * (double) 0.02f);
}

template <typename Push>
Float4 DynamicLowShelf::step (Float4 pair, Float4& last, float sensitivity, double windowLength, Push&& push) noexcept
{
    const auto doubled = 2.0f * pair;
    const auto squared = doubled * doubled;
    const auto means = push (MovingAverage::Double2 { (double) squared[0], (double) squared[1] }) / windowLength;
    const auto g = 1.0f / (pairOf (means) * sensitivity + 1.0f);
    last = pair * g - (g - 1.0f) * last;
    return last;
}

Float4 DynamicLowShelf::processPair (Float4 pair) noexcept
{
    auto last = pairOf (lastLeft, lastRight);
    const auto y = step (pair, last, sensitivity, (double) meanSquare.getSize(),
                         [this] (MovingAverage::Double2 x) noexcept { return meanSquare.pushPair (x); });
    lastLeft = y[0];
    lastRight = y[1];
    return y;
}

void DynamicLowShelf::processSample (float& left, float& right)
{
    const auto result = processPair (pairOf (left, right));
    left = result[0];
    right = result[1];
}

void DynamicLowShelf::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    processPairs (*this, buffer, numSamples);
}

void DynamicLowShelf::reset()
{
    lastLeft = lastRight = 0.0f;
    meanSquare.reset();
}

//==============================================================================
Tape::Tape()
{
    highPass.setType (ButterworthFilter::highPass);
    lowPass.setType (ButterworthFilter::lowPass);
}

void Tape::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    asperity.prepareToPlay (sampleRate, samplesPerBlock);
    overdrive.prepareToPlay (sampleRate, samplesPerBlock);
    dynamicLowShelf.prepareToPlay (sampleRate, samplesPerBlock);

    // Type before rate: the rate change leaves the filters marked for recomputation,
    // so setParameter below limits the cutoffs to the new Nyquist. The other order
    // would recompute at once with the old, possibly too high, cutoff and then skip
    // the unchanged one, leaving an unstable low-pass after a drop in rate.
    highPass.setType (ButterworthFilter::highPass);
    highPass.setSampleRate (sampleRate);
    lowPass.setType (ButterworthFilter::lowPass);
    lowPass.setSampleRate (sampleRate);

    for (size_t i = 0; i < overdriveUp.size(); ++i)
    {
        const auto multiplier = 2 << i;
        overdriveUp[i].prepareToPlay (sampleRate * multiplier, samplesPerBlock * multiplier);
        // The shelf's window is at most 20 ms: no need for the 2 s history at these rates.
        shelfUp[i].meanSquare.setMaximumLength (0.05);
        shelfUp[i].prepareToPlay (sampleRate * multiplier, samplesPerBlock * multiplier);
    }

    oversampler.prepare (samplesPerBlock);

    setParameter (amount);
}

void Tape::releaseResources()
{
    dynamicLowShelf.releaseResources();

    for (auto& shelf : shelfUp)
        shelf.releaseResources();
}

void Tape::setParameter (float newAmount)
{
    amount = newAmount;
    const auto p = amount;

    asperity.setParameter (p);
    overdrive.setParameter (0.43f * p);
    dynamicLowShelf.setParameter (std::sqrt (p));

    for (size_t i = 0; i < overdriveUp.size(); ++i)
    {
        overdriveUp[i].setParameter (0.43f * p);
        shelfUp[i].setParameter (std::sqrt (p));
    }

    // 10 Hz at Q 1/sqrt 2 up to 40 Hz at Q 1.6
    highPass.setFrequencyAndQ (30.0f * p + 10.0f, 0.8928932426553099 * p + 0.707106781186548);
    // 20 kHz at Q 1/sqrt 2 down to 15 kHz at Q 0.8
    lowPass.setFrequencyAndQ ((1.0f - p) * 5000.0f + 15000.0f, 0.09289321881345203 * p + 0.707106781186548);
}

void Tape::processSample (float& left, float& right)
{
    if (oversampler.isActive())
    {
        asperity.processSample (left, right);
        oversampler.processPair (left, right, [this] (float* l, float* r, int n) noexcept { saturateOversampled (l, r, n); });
        const auto pair = lowPass.processPair (highPass.processPair (pairOf (left, right)));
        left = pair[0];
        right = pair[1];
        return;
    }

    // The whole chain on the pair in one register.
    auto pair = asperity.processPair (pairOf (left, right));
    pair = overdrive.processPair (pair);
    pair = dynamicLowShelf.processPair (pair);
    pair = highPass.processPair (pair);
    pair = lowPass.processPair (pair);
    left = pair[0];
    right = pair[1];
}

void Tape::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (oversampler.isActive())
    {
        // A mono buffer goes frame by frame (with a silent right channel), oversampled as
        // processSample oversamples.
        if (buffer.getNumChannels() < 2)
        {
            processPairs (*this, buffer, numSamples);
            return;
        }

        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);
        applyFlutter (left, right, numSamples);
        oversampler.process (left, right, numSamples,
                             [this] (float* l, float* r, int n) noexcept { saturateOversampled (l, r, n); });
        filterPairs (left, right, numSamples);
        return;
    }

    if (buffer.getNumChannels() < 2 || ! dynamicLowShelf.meanSquare.canPushPairs())
    {
        asperity.processBlock (buffer, numSamples);
        overdrive.processBlock (buffer, numSamples);
        dynamicLowShelf.processBlock (buffer, numSamples);
        highPass.processBlock (buffer, numSamples);
        lowPass.processBlock (buffer, numSamples);
        return;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    int start = 0;

    // Frame by frame while the saturation's gains ramp, then in one loop with them fixed.
    for (; start < numSamples && (overdrive.drive.isSmoothing() || overdrive.makeup.isSmoothing()); ++start)
        processSample (left[start], right[start]);

    if (start < numSamples)
        processSteadyPairs (left + start, right + start, numSamples - start);
}

// processSample frame by frame with the saturation's gains settled, every stage's memory in
// local copies: the sample pointers cannot alias them, so they stay in registers for the
// block instead of being stored and reloaded at every stage of every frame.
void Tape::processSteadyPairs (float* left, float* right, int numSamples) noexcept
{
    const auto drive = overdrive.drive.getTargetValue();
    const auto makeup = overdrive.makeup.getTargetValue();

    auto meanSquare = dynamicLowShelf.meanSquare.pairCursor();
    const auto windowLength = (double) dynamicLowShelf.meanSquare.getSize();
    const auto sensitivity = dynamicLowShelf.sensitivity;
    auto lastShelf = pairOf (dynamicLowShelf.lastLeft, dynamicLowShelf.lastRight);

    auto rumble = highPass.getBiquad();
    auto topEnd = lowPass.getBiquad();

    // The flutter does not depend on the signal: its gains come first, a stretch at a time.
    constexpr int stretch = Asperity::maxGainFrames;
    alignas (16) float flutter[2 * stretch];

    // Both filters' designs have b2 == b0, which saves a product per filter and frame (any
    // other coefficients take the general step).
    const auto run = [&] (auto equalEnds) noexcept
    {
        constexpr bool equal = decltype (equalEnds)::value;

        for (int start = 0; start < numSamples; start += stretch)
        {
            const auto n = juce::jmin (stretch, numSamples - start);
            asperity.nextGains (flutter, n);

            // The flutter's gains and the drive, two frames at a time: frame i's pair times the
            // gains flutter[2 i], flutter[2 i + 1], then times the drive (the products of shape).
            Simd::transformPreparedPairs (
                left + start, right + start, n,
                [&flutter, drive] (Float4 v, int i, int frames) noexcept
                { return v * (frames == 2 ? Simd::load4 (flutter + 2 * i) : Simd::loadPair (flutter + 2 * i)) * drive; },
                [&] (Float4 pair, int) noexcept
                {
                    pair = Overdrive::shapeDriven (pair, makeup);
                    pair =
                        DynamicLowShelf::step (pair, lastShelf, sensitivity, windowLength,
                                               [&meanSquare] (MovingAverage::Double2 x) noexcept { return meanSquare.push (x); });
                    return topEnd.stepPairWith<equal> (rumble.stepPairWith<equal> (pair));
                });
        }
    };

    if (rumble.hasEqualEnds() && topEnd.hasEqualEnds())
        run (std::true_type {});
    else
        run (std::false_type {});

    dynamicLowShelf.meanSquare.finish (meanSquare);
    dynamicLowShelf.lastLeft = lastShelf[0];
    dynamicLowShelf.lastRight = lastShelf[1];
    highPass.setMemory (rumble);
    lowPass.setMemory (topEnd);
}

void Tape::reset()
{
    asperity.reset();
    dynamicLowShelf.reset();
    highPass.reset();
    lowPass.reset();

    for (auto& shelf : shelfUp)
        shelf.reset();

    oversampler.reset();
}

//==============================================================================
void Tape::setOversampling (int factorIndex)
{
    const auto previous = oversampler.getFactorIndex();
    oversampler.setFactor (factorIndex);
    const auto factor = oversampler.getFactorIndex();

    // The newly selected shelf was idle: its memory holds an old signal.
    if (factor != previous && factor != Oversampler::off)
        shelfUp[(size_t) factor - 1].reset();
    else if (factor != previous)
        dynamicLowShelf.reset();
}

void Tape::saturateOversampled (float* left, float* right, int numSamples) noexcept
{
    auto& drive = overdriveUp[(size_t) oversampler.getFactorIndex() - 1];
    auto& shelf = shelfUp[(size_t) oversampler.getFactorIndex() - 1];
    int i = 0;

    // Pair by pair while the gains ramp (or the shelf's history is not in step), then with the
    // gains fixed and the shelf's memory in local copies, as in processSteadyPairs.
    for (; i < numSamples && (drive.drive.isSmoothing() || drive.makeup.isSmoothing() || ! shelf.meanSquare.canPushPairs()); ++i)
    {
        const auto pair = shelf.processPair (drive.processPair (pairOf (left[i], right[i])));
        left[i] = pair[0];
        right[i] = pair[1];
    }

    if (i == numSamples)
        return;

    const auto d = drive.drive.getTargetValue();
    const auto m = drive.makeup.getTargetValue();
    auto meanSquare = shelf.meanSquare.pairCursor();
    const auto windowLength = (double) shelf.meanSquare.getSize();
    const auto sensitivity = shelf.sensitivity;
    auto last = pairOf (shelf.lastLeft, shelf.lastRight);

    Simd::transformPairs (left + i, right + i, numSamples - i,
                          [&] (Float4 pair, int) noexcept
                          {
                              return DynamicLowShelf::step (Overdrive::shape (pair, d, m), last, sensitivity, windowLength,
                                                            [&meanSquare] (MovingAverage::Double2 x) noexcept
                                                            { return meanSquare.push (x); });
                          });

    shelf.meanSquare.finish (meanSquare);
    shelf.lastLeft = last[0];
    shelf.lastRight = last[1];
}

// The flutter's gains applied a stretch at a time: the same products as Asperity::processPair.
void Tape::applyFlutter (float* left, float* right, int numSamples) noexcept
{
    constexpr int stretch = Asperity::maxGainFrames;
    alignas (16) float flutter[2 * stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = juce::jmin (stretch, numSamples - start);
        asperity.nextGains (flutter, n);

        for (int i = 0; i < n; ++i)
        {
            left[start + i] *= flutter[2 * i];
            right[start + i] *= flutter[2 * i + 1];
        }
    }
}

// The rumble high-pass and then the top-end low-pass, frame by frame in one loop (each
// filter's numbers are those of its own block form).
void Tape::filterPairs (float* left, float* right, int numSamples) noexcept
{
    auto rumble = highPass.getBiquad();
    auto topEnd = lowPass.getBiquad();

    const auto run = [&] (auto equalEnds) noexcept
    {
        constexpr bool equal = decltype (equalEnds)::value;
        Simd::transformPairs (left, right, numSamples,
                              [&] (Float4 pair, int) noexcept
                              { return topEnd.stepPairWith<equal> (rumble.stepPairWith<equal> (pair)); });
    };

    if (rumble.hasEqualEnds() && topEnd.hasEqualEnds())
        run (std::true_type {});
    else
        run (std::false_type {});

    highPass.setMemory (rumble);
    lowPass.setMemory (topEnd);
}
