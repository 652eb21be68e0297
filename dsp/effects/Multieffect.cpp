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
#include <utility>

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
    effects.add (new Tape());                    // 0 "Tape"
    effects.add (new BucketBrigade());           // 1 "Bucket"
    effects.add (new OversampledFx<Tube>());     // 2 "Tube"
    effects.add (new MildOverdrive());           // 3 "Diode"
    effects.add (new Spring());                  // 4 "Spring"
    effects.add (new OversampledFx<Foldback>()); // 5 "Softclip"
    effects.add (new LooseCable());              // 6 "Gate"
    effects.add (new BitCrush());                // 7 "Quantize"
    effects.add (new Downsampler());             // 8 "Decimate"
    effects.add (new NullFx());                  // 9 (amount 0)
    jassert (effects.size() == numEffects);

    lowPassGlide.multiplicative = highPassGlide.multiplicative = true;
    lowPassGlide.jumpTo (lpfFrequency);
    highPassGlide.jumpTo (hpfFrequency);
}

void Multieffect::replaceEffect (int index, std::unique_ptr<Fx> effect)
{
    jassert (juce::isPositiveAndBelow (index, numEffects) && effect != nullptr);
    effects.set (index, effect.release(), true);
}

void Multieffect::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == PluginParameters::FxLPFName || parameterID == PluginParameters::FxHPFName)
    {
        auto& glide = parameterID == PluginParameters::FxLPFName ? lowPassGlide : highPassGlide;
        (parameterID == PluginParameters::FxLPFName ? lpfFrequency : hpfFrequency) = newValue;

        const auto lowTarget = parameterID == PluginParameters::FxLPFName ? newValue : lowPassGlide.target;
        const auto highTarget = parameterID == PluginParameters::FxHPFName ? newValue : highPassGlide.target;

        // A move that switches a filter on or off or rearranges the pair goes there at once
        // under the arrangement's crossfade; a glide through the new arrangement would
        // start its filter from silence at the far end of the range.
        if (audioHasRun && ! filters.arrangementChangesFor (lowTarget, highTarget))
        {
            glide.moveTo (newValue, glideUpdates);
            updateCountdown = 0;
        }
        else
        {
            glide.jumpTo (newValue);
            applyCutoffs (lowPassGlide.current, highPassGlide.current);
        }
    }
    else if (parameterID == PluginParameters::FxTypeName)
    {
        typeIndex = roundHalfEven (newValue);
        jassert (juce::isPositiveAndBelow (typeIndex, numEffectTypes));
        effects.getUnchecked (typeIndex)->setParameter (amountRamp.current);
    }
    else if (parameterID == PluginParameters::FxSaturationName)
    {
        saturation = newValue;

        if (audioHasRun)
        {
            amountRamp.moveTo (newValue, rampUpdates);
            updateCountdown = 0;
        }
        else
        {
            amountRamp.jumpTo (newValue);
            effects.getUnchecked (typeIndex)->setParameter (newValue);
        }
    }
    else if (parameterID == PluginParameters::oversamplingName)
    {
        // Once audio runs, the slot fades to its input, changes the factor there (the
        // oversampler's filters start from silence and its delay changes) and fades back.
        if (audioHasRun)
        {
            pendingOversampling = roundHalfEven (newValue);
            updateSlotTarget();
        }
        else
        {
            setOversampling (roundHalfEven (newValue));
        }
    }

    updateActiveIndex();
    moving = anythingMoves();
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

// A new running effect fades in over the old one; a change back while the fade runs swaps
// the two and carries on from the level reached.
void Multieffect::updateActiveIndex() noexcept
{
    const auto newIndex = saturation != 0.0f ? typeIndex : nullFxIndex;

    if (newIndex == activeIndex)
        return;

    if (! audioHasRun)
    {
        activeIndex = newIndex;
        effectFade.finish();
        return;
    }

    if (effectFade.isActive() && newIndex == fadingEffectIndex)
    {
        std::swap (activeIndex, fadingEffectIndex);
        effectFade.reverse();
        return;
    }

    fadingEffectIndex = activeIndex;
    activeIndex = newIndex;
    effectFade.start();
}

void Multieffect::applyAmount()
{
    effects.getUnchecked (typeIndex)->setParameter (saturation);
    updateActiveIndex();
}

// The filters take the cutoffs at once; where that changes which filters run, or how, the
// arrangement they had goes on running and fades out.
void Multieffect::applyCutoffs (float lowPassHz, float highPassHz) noexcept
{
    if (! audioHasRun)
    {
        filters.setHighPassFrequency (highPassHz);
        filters.setLowPassFrequency (lowPassHz);
        return;
    }

    // Most glide steps only move the cutoffs; the running filters are kept to fade from
    // only when the arrangement changes.
    if (filters.arrangementChangesFor (lowPassHz, highPassHz))
    {
        fadingFilters.copyFiltersFrom (filters);
        filterFade.start();
    }

    filters.setHighPassFrequency (highPassHz);
    filters.setLowPassFrequency (lowPassHz);
}

void Multieffect::fadeSlotTo (float level) noexcept
{
    ownerHoldsSlotOut = level == 0.0f;
    updateSlotTarget();
}

void Multieffect::updateSlotTarget() noexcept
{
    const auto level = ownerHoldsSlotOut || pendingOversampling >= 0 || settleLeft > 0 ? 0.0f : 1.0f;

    if (audioHasRun)
        slotLevel.setTargetValue (level);
    else
        slotLevel.setCurrentAndTargetValue (level);

    moving = anythingMoves();
}

// The factor changes while the slot passes its input unchanged; the slot then stays out
// while the oversampler's filters and the newly selected effect settle from silence.
void Multieffect::applyPendingOversampling (bool settleFirst)
{
    if (pendingOversampling < 0)
        return;

    setOversampling (pendingOversampling);
    pendingOversampling = -1;
    settleLeft = settleFirst ? settleSamples : 0;

    if (settleLeft == 0)
        updateSlotTarget();
}

void Multieffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Nothing has played at the new rate: every setting takes its target at once.
    audioHasRun = false;
    applyPendingOversampling (false);

    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->prepareToPlay (sampleRate, samplesPerBlock);

    // Nothing has played at the new rate: every setting takes its target at once.
    glideUpdates = juce::jmax (1, (int) std::lround (0.02 * sampleRate / samplesPerUpdate));
    rampUpdates = juce::jmax (1, (int) std::lround ((double) Smoothing::gainRampSeconds * sampleRate / samplesPerUpdate));
    lowPassGlide.jumpTo (lpfFrequency);
    highPassGlide.jumpTo (hpfFrequency);
    amountRamp.jumpTo (saturation);
    // A saturating effect switched on at full amount needs a little longer than the other
    // switches to come in without a step.
    effectFade.prepare (sampleRate, 0.015f);
    filterFade.prepare (sampleRate);
    slotLevel.reset (sampleRate, (double) Smoothing::gainRampSeconds);
    settleSamples = juce::jmax (1, (int) std::lround (0.01 * sampleRate));
    settleLeft = 0;
    updateSlotTarget();

    filters.prepare (sampleRate, samplesPerBlock, hpfFrequency, lpfFrequency);
    activeIndex = saturation != 0.0f ? typeIndex : nullFxIndex;
    applyAmount();
    moving = anythingMoves();
}

void Multieffect::releaseResources()
{
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->releaseResources();

    filters.release();
}

// Clears the audio state; whatever was moving lands on its target.
void Multieffect::reset()
{
    for (int i = effects.size(); --i >= 0;)
        effects.getUnchecked (i)->reset();

    if (lowPassGlide.isMoving() || highPassGlide.isMoving())
    {
        lowPassGlide.jumpTo (lowPassGlide.target);
        highPassGlide.jumpTo (highPassGlide.target);
        filters.setHighPassFrequency (highPassGlide.current);
        filters.setLowPassFrequency (lowPassGlide.current);
    }

    if (amountRamp.isMoving())
    {
        amountRamp.jumpTo (amountRamp.target);
        effects.getUnchecked (typeIndex)->setParameter (amountRamp.current);
    }

    effectFade.finish();
    filterFade.finish();
    applyPendingOversampling (false);
    settleLeft = 0;
    updateSlotTarget();
    slotLevel.setCurrentAndTargetValue (slotLevel.getTargetValue());
    filters.reset();
    moving = anythingMoves();
}

//==============================================================================
void Multieffect::Ramp::jumpTo (float value) noexcept
{
    current = target = value;
    updatesLeft = 0;
}

void Multieffect::Ramp::moveTo (float value, int updates) noexcept
{
    target = value;

    if (multiplicative)
    {
        // Cutoffs are positive; anything else is taken at once.
        if (! (current > 0.0f && value > 0.0f))
        {
            jumpTo (value);
            updatesLeft = 1; // one update applies it
            return;
        }

        step = (float) std::pow ((double) value / (double) current, 1.0 / (double) updates);
    }
    else
    {
        step = (value - current) / (float) updates;
    }

    updatesLeft = updates;
}

bool Multieffect::Ramp::advance() noexcept
{
    if (updatesLeft <= 0)
        return false;

    current = --updatesLeft == 0 ? target : (multiplicative ? current * step : current + step);
    return true;
}

void Multieffect::advanceSettings() noexcept
{
    const auto lowMoved = lowPassGlide.advance();
    const auto highMoved = highPassGlide.advance();

    if (lowMoved || highMoved)
        applyCutoffs (lowPassGlide.current, highPassGlide.current);

    if (amountRamp.advance())
        effects.getUnchecked (typeIndex)->setParameter (amountRamp.current);
}

bool Multieffect::anythingMoves() const noexcept
{
    return lowPassGlide.isMoving() || highPassGlide.isMoving() || amountRamp.isMoving() || effectFade.isActive()
           || filterFade.isActive() || slotLevel.isSmoothing() || slotLevel.getTargetValue() != 1.0f || settleLeft > 0;
}

// A non-finite value inside an effect or filter memory would otherwise keep the
// slot's output non-finite for good; clearing them lets the slot recover at once.
void Multieffect::recoverFromNonFinite() noexcept
{
    effects.getUnchecked (activeIndex)->reset();
    effects.getUnchecked (fadingEffectIndex)->reset();
    filters.reset();
    fadingFilters.reset();
}

// A NaN or an infinity from upstream would settle in an effect's memory (a running mean,
// a filter state, or a one-pole whose infinite state the arctangent behind it turns into
// a steady ceiling) and silence the slot for good, so it enters as 0. What an effect
// itself makes non-finite (overflow with a runaway feedback) is caught at the output.
void Multieffect::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The per-sample form, which runs while settings move, clears non-finite input itself.
    if (! (moving && buffer.getNumChannels() >= 2))
    {
        const auto channels = juce::jmin (2, buffer.getNumChannels());

        if (! allFinite (buffer, channels, numSamples))
            zeroNonFinite (buffer, channels, numSamples);
    }

    processFiniteBlock (buffer, numSamples);
}

void Multieffect::processFiniteBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    audioHasRun = true;

    if (moving && buffer.getNumChannels() >= 2)
    {
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int k = 0; k < numSamples; ++k)
            processSample (left[k], right[k]);

        return;
    }

    jassert (allFinite (buffer, juce::jmin (2, buffer.getNumChannels()), numSamples));

    // What passes unchanged is finite.
    if (passesInputUnchanged())
        return;

    const auto channels = juce::jmin (2, buffer.getNumChannels());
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
    if (moving)
    {
        processSampleWhileMoving (left, right);
        return;
    }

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

// The per-sample form above with the settings moving: the running effect over the one that
// fades out, the filters over the arrangement that fades out, then the slot's level.
void Multieffect::processSampleWhileMoving (float& left, float& right)
{
    if (! isFiniteSample (left + right))
    {
        left = isFiniteSample (left) ? left : 0.0f;
        right = isFiniteSample (right) ? right : 0.0f;
    }

    // Whether anything still moves is asked once per update: a fade that ends between two
    // updates leaves this form running a few samples more, which then gives what the
    // still form gives.
    if (--updateCountdown <= 0)
    {
        updateCountdown = samplesPerUpdate;
        advanceSettings();
        moving = anythingMoves();
    }

    const auto dryLeft = left, dryRight = right;
    effects.getUnchecked (activeIndex)->processSample (left, right);

    if (effectFade.isActive())
    {
        auto oldLeft = dryLeft, oldRight = dryRight;
        effects.getUnchecked (fadingEffectIndex)->processSample (oldLeft, oldRight);
        const auto g = effectFade.nextGain();
        left = oldLeft + g * (left - oldLeft);
        right = oldRight + g * (right - oldRight);
    }

    const ButterworthFilter::Float4 effected { left, right, 0.0f, 0.0f };
    auto filtered = filters.processPair (effected);

    if (filterFade.isActive())
    {
        const auto old = fadingFilters.processPair (effected);
        filtered = old + filterFade.nextGain() * (filtered - old);
    }

    left = filtered[0];
    right = filtered[1];

    if (slotLevel.isSmoothing() || slotLevel.getTargetValue() != 1.0f)
    {
        const auto level = slotLevel.getNextValue();
        left = dryLeft + level * (left - dryLeft);
        right = dryRight + level * (right - dryRight);

        if (level == 0.0f && ! slotLevel.isSmoothing())
        {
            if (settleLeft > 0 && --settleLeft == 0)
                updateSlotTarget();

            applyPendingOversampling (true);
        }
    }

    if (! isFiniteSample (left + right) && ! (isFiniteSample (left) && isFiniteSample (right)))
    {
        left = 0.0f;
        right = 0.0f;
        recoverFromNonFinite();
    }
}
