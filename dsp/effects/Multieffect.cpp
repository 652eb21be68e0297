#include "dsp/effects/Multieffect.h"

#include "dsp/effects/BucketBrigade.h"
#include "dsp/effects/Diode.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/OversampledFx.h"
#include "dsp/effects/Spring.h"
#include "dsp/effects/Tape.h"
#include "dsp/effects/Tube.h"

#include "processor/PluginParameters.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
inline bool isFiniteSample (float x) noexcept
{
    // false for NaN and both infinities; vectorises better than std::isfinite
    return std::abs (x) <= std::numeric_limits<float>::max();
}

int roundHalfEven (float value) noexcept
{
    return (int) std::nearbyint (value);
}

// NaN and both infinities are the floats whose exponent field is all ones; adding one
// to that field carries into the sign bit only for them. An integer or over the block
// vectorises, where a reduction over floats or flags does not.
bool allFinite (const juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    constexpr std::uint32_t exponentBits = 0x7f800000u, exponentOne = 0x00800000u;
    std::uint32_t carries = 0;

    for (int c = 0; c < channels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);

        for (int k = 0; k < numSamples; ++k)
        {
            std::uint32_t bits;
            std::memcpy (&bits, data + k, sizeof (bits));
            carries |= (bits & exponentBits) + exponentOne;
        }
    }

    return (carries & 0x80000000u) == 0;
}

void zeroNonFinite (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int k = 0; k < numSamples; ++k)
            data[k] = isFiniteSample (data[k]) ? data[k] : 0.0f;
    }
}
} // namespace

Multieffect::Multieffect()
{
    // The effect table, in "FxType" order; the last entry runs while the amount is 0.
    effects.add (new Tape());          // 0 "Tape"
    effects.add (new BucketBrigade()); // 1 "Bucket"
    effects.add (new OversampledFx<Tube>());     // 2 "Tube"
    effects.add (new MildOverdrive()); // 3 "Diode"
    effects.add (new Spring());        // 4 "Spring"
    effects.add (new OversampledFx<Foldback>()); // 5 "Softclip"
    effects.add (new LooseCable());    // 6 "Gate"
    effects.add (new BitCrush());      // 7 "Quantize"
    effects.add (new Downsampler());   // 8 "Decimate"
    effects.add (new NullFx());        // 9 (amount 0)
    jassert (effects.size() == numEffects);
}

void Multieffect::replaceEffect (int index, std::unique_ptr<Fx> effect)
{
    jassert (juce::isPositiveAndBelow (index, numEffects) && effect != nullptr);
    effects.set (index, effect.release(), true);
}

void Multieffect::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == PluginParameters::FxLPFName)
    {
        lpfFrequency = newValue;
        filters.setLowPassFrequency (newValue);
    }
    else if (parameterID == PluginParameters::FxHPFName)
    {
        hpfFrequency = newValue;
        filters.setHighPassFrequency (newValue);
    }
    else if (parameterID == PluginParameters::FxTypeName)
    {
        typeIndex = roundHalfEven (newValue);
        jassert (juce::isPositiveAndBelow (typeIndex, numEffectTypes));
        effects.getUnchecked (typeIndex)->setParameter (saturation);
    }
    else if (parameterID == PluginParameters::FxSaturationName)
    {
        saturation = newValue;
        effects.getUnchecked (typeIndex)->setParameter (newValue);
    }
    else if (parameterID == PluginParameters::oversamplingName)
    {
        setOversampling (roundHalfEven (newValue));
    }

    updateActiveIndex();
}

void Multieffect::setOversampling (int factorIndex)
{
    for (auto* effect : effects)
        effect->setOversampling (factorIndex);
}

int Multieffect::getLatencySamples() const noexcept
{
    return effects.getUnchecked (activeIndex)->getLatencySamples();
}

void Multieffect::updateActiveIndex() noexcept
{
    activeIndex = saturation != 0.0f ? typeIndex : nullFxIndex;
}

void Multieffect::applyAmount()
{
    effects.getUnchecked (typeIndex)->setParameter (saturation);
    updateActiveIndex();
}

void Multieffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->prepareToPlay (sampleRate, samplesPerBlock);

    filters.prepare (sampleRate, samplesPerBlock, hpfFrequency, lpfFrequency);
    applyAmount();
}

void Multieffect::releaseResources()
{
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->releaseResources();

    filters.release();
}

void Multieffect::reset()
{
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->reset();

    filters.reset();
}

// A non-finite value inside an effect or filter memory would otherwise keep the
// slot's output non-finite for good; clearing them lets the slot recover at once.
void Multieffect::recoverFromNonFinite() noexcept
{
    effects.getUnchecked (activeIndex)->reset();
    filters.reset();
}

// A NaN or an infinity from upstream would settle in an effect's memory (a running mean,
// a filter state, or a one-pole whose infinite state the arctangent behind it turns into
// a steady ceiling) and silence the slot for good, so it enters as 0. What an effect
// itself makes non-finite (overflow with a runaway feedback) is caught at the output.
void Multieffect::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (! allFinite (buffer, channels, numSamples))
        zeroNonFinite (buffer, channels, numSamples);

    effects.getUnchecked (activeIndex)->processBlock (buffer, numSamples);
    filters.processBlock (buffer, numSamples);

    if (! allFinite (buffer, channels, numSamples))
    {
        zeroNonFinite (buffer, channels, numSamples);
        recoverFromNonFinite();
    }
}

// One test covers both channels on the common path: the sum is non-finite when either
// sample is (or when two huge ones overflow, which the exact test inside sorts out).
void Multieffect::processSample (float& left, float& right)
{
    if (! isFiniteSample (left + right))
    {
        left = isFiniteSample (left) ? left : 0.0f;
        right = isFiniteSample (right) ? right : 0.0f;
    }

    effects.getUnchecked (activeIndex)->processSample (left, right);
    const auto filtered = filters.processPair (ButterworthFilter::Float4 { left, right, 0.0f, 0.0f });
    left = filtered[0];
    right = filtered[1];

    if (! isFiniteSample (left + right) && ! (isFiniteSample (left) && isFiniteSample (right)))
    {
        left = 0.0f;
        right = 0.0f;
        recoverFromNonFinite();
    }
}
