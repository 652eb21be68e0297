/*
 * Builds a stereo bucket-brigade coloration chain from an envelope follower, an envelope-driven
 * compander, a polynomial saturator and a fold-back soft clipper. For each of these, prepareToPlay
 * sets rates or ramp lengths and reapplies the stored amount, and setParameter turns one amount
 * into coefficients or ramp targets. The block forms take shortcuts only while no ramp is moving.
 * BucketBrigade::setParameter derives every stage's setting from its single amount, and its
 * process methods run the stages in one fixed order on channels 0 and 1.
 */
#include "dsp/effects/BucketBrigade.h"
#include "dsp/Smoothing.h"

#include <cmath>

namespace
{
using Smoothing::rampSteps;
using Smoothing::setTarget;

// MIDI note number to Hz.
double notePitch (double note) noexcept
{
    // Note 69 is 440 Hz and every 12 notes double it, so note 135 is about 19.9 kHz and note 85
    // about 1.1 kHz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}
} // namespace

//==============================================================================
void RFEnvelope::prepareToPlay (double sampleRate, int)
{
    envelopes = { 0.0f, 0.0f };
    samplePeriod = 1.0f / (float) sampleRate;
    setParameter (timeConstant);
}

void RFEnvelope::setParameter (float t)
{
    timeConstant = t;
    // The two weights sum to 1, so a steady |x| is followed at unity gain; at 48 kHz with 2.2 ms,
    // inputWeight is about 0.0094.
    inputWeight = samplePeriod / (samplePeriod + t);
    holdWeight = t / (samplePeriod + t);
}

void RFEnvelope::processSample (float& left, float& right)
{
    // Only the output is floored; the stored envelope keeps decaying below 0.004.
    left = juce::jmax (step (0, left), envelopeFloor);
    right = juce::jmax (step (1, right), envelopeFloor);
}

void RFEnvelope::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        processSample (l[i], r[i]);
}

void RFEnvelope::reset()
{
    envelopes = { 0.0f, 0.0f };
}

//==============================================================================
void Compander::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    envelope.prepareToPlay (sampleRate, samplesPerBlock);
    setParameter (amount);
}

void Compander::setParameter (float a)
{
    amount = a;
    const float dB = -20.0f * std::abs (a);
    const float gain = dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
    // The gain is 10^-|a|, or 0 once |a| reaches 5: a = 0.5 gives exponent -0.684, a = -0.5 gives
    // 2.162, and a = 0 gives 0, which is unity gain.
    exponent = (a < 0.0f ? 1.0f / gain : gain) - 1.0f;
}

void Compander::processSample (float& left, float& right)
{
    const auto e = envelope.step (0, left);
    // The floor keeps the pow base at 0.0142 or above, so with exponent -0.684 quiet input is
    // boosted by at most about 18.
    left *= std::pow (juce::jmax (e, RFEnvelope::envelopeFloor) * reference, exponent);

    const auto f = envelope.step (1, right);
    right *= std::pow (juce::jmax (f, RFEnvelope::envelopeFloor) * reference, exponent);
}

void Compander::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        processSample (l[i], r[i]);
}

void Compander::reset()
{
    envelope.reset();
}

//==============================================================================
void BBSaturation::prepareToPlay (double sampleRate, int)
{
    const auto steps = rampSteps (sampleRate);
    quadratic.reset (steps);
    cubic.reset (steps);
    setParameter (amount);
}

void BBSaturation::setParameter (float a)
{
    amount = a;
    // Here c = 0.3 a and d = 0.133 a; at a = 1 the slope at x = 1 is 0, so positive peaks flatten
    // while negative ones keep a slope of 1.2.
    const float t = 2.4f * a;
    setTarget (quadratic, 0.125f * t);
    setTarget (cubic, 0.055555556f * t);
}

void BBSaturation::processSample (float& left, float& right)
{
    const auto c = quadratic.getNextValue();
    const auto d = cubic.getNextValue();
    left = shape (left, c, d);
    right = shape (right, c, d);
}

void BBSaturation::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
        processSample (l[i], r[i]);
}

//==============================================================================
void Foldback::prepareToPlay (double sampleRate, int)
{
    ramp.reset (rampSteps (sampleRate));
    setParameter (amount);
}

Foldback::Curve Foldback::curveFor (float a) noexcept
{
    // The 0.0001 offset keeps k above 0: at a = 0, k = 6.4e-7 and m is about 1.56e6, so m * k, the
    // slope at x = 0, stays near 1.
    const double g = ((double) a + (double) 0.0001f) * 8.0;
    const double k = g * g;
    return { (float) k, (float) (1.0 / ((40.0 * (double) a * (double) a + 1.0) * std::atan (k))) };
}

void Foldback::setParameter (float a)
{
    const auto previous = amount;
    amount = a;

    // From 0, the ramp jumps to the new amount instead of gliding up to it.
    if (previous == 0.0f)
        ramp.setCurrentAndTargetValue (a);
    else
        setTarget (ramp, a);

    settled = curveFor (ramp.getTargetValue());
}

void Foldback::processSample (float& left, float& right)
{
    const auto c = nextCurve();
    left = shape (left, c.k, c.m);
    right = shape (right, c.k, c.m);
}

void Foldback::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    // A stopped ramp sits on its target, so settled gives the same curve that nextCurve would give
    // for every sample.
    if (ramp.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            processSample (l[i], r[i]);
        return;
    }

    const auto k = settled.k;
    const auto m = settled.m;

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = shape (l[i], k, m);
        r[i] = shape (r[i], k, m);
    }
}

//==============================================================================
void BucketBrigade::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    compressor.prepareToPlay (sampleRate, samplesPerBlock);
    expander.prepareToPlay (sampleRate, samplesPerBlock);
    shaper.prepareToPlay (sampleRate, samplesPerBlock);
    softClip.prepareToPlay (sampleRate, samplesPerBlock);

    // setSampleRate marks the coefficients stale, so setType recomputes them even though the type
    // is unchanged.
    for (auto* f : { &preFilter, &postFilter })
    {
        f->setSampleRate (sampleRate);
        f->setType (ButterworthFilter::lowPass);
    }

    trimGain.reset (rampSteps (sampleRate));
    setParameter (amount);
}

void BucketBrigade::setParameter (float p)
{
    amount = p;
    const auto inverse = 1.0 - (double) p;

    // Anti-alias filter from note 135 down to note 85, reconstruction filter from
    // note 135 down to note 97 with a resonance that grows with the amount.
    preFilter.setFrequencyAndQ (notePitch (50.0 * std::pow (inverse, 3.0) + 85.0), 0.7);
    // Q grows from 0.7 at p = 0 to 4.9 at p = 1, and this corner falls to about 2.2 kHz.
    postFilter.setFrequencyAndQ (notePitch (38.0 * std::pow (inverse, 3.25) + 97.0), 4.2 * std::pow ((double) p, 0.9) + 0.7);

    const double trimDb = -2.0 * std::pow ((double) p, 0.75);
    // At p = 0 the trim is 1.06; at p = 1 it is 1.2 * 10^-0.1, about 0.95.
    const double trim = ((double) 1.2f - (1.0 - std::sqrt ((double) p)) * (double) 0.14f) * std::pow (10.0, 0.05 * trimDb);
    setTarget (trimGain, (float) trim);

    compressor.setParameter (p);
    // The negated amount makes the expander's exponent 10^p - 1, so the shaper between the two
    // sees the compressed signal.
    expander.setParameter (-p);
    shaper.setParameter (p);
    // For p from 0 to 1 this runs from 0.04 to 0.084 and is never 0, so Foldback's jump from 0
    // happens only on the first setting.
    softClip.setParameter (std::sqrt (p) * 0.044f + 0.04f);
}

void BucketBrigade::processSample (float& left, float& right)
{
    const auto g = trimGain.getNextValue();

    left = preFilter.processSample (0, left);
    right = preFilter.processSample (1, right);
    compressor.processSample (left, right);
    shaper.processSample (left, right);
    expander.processSample (left, right);
    left = postFilter.processSample (0, left);
    right = postFilter.processSample (1, right);
    left *= g;
    right *= g;
    softClip.processSample (left, right);
}

void BucketBrigade::processBlock (juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (buffer.getNumChannels() >= 2);
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    // Each stage runs over the whole block before the next, in the same order as processSample.
    preFilter.processChannel (0, l, numSamples);
    preFilter.processChannel (1, r, numSamples);
    compressor.processBlock (buffer, numSamples);
    shaper.processBlock (buffer, numSamples);
    expander.processBlock (buffer, numSamples);
    postFilter.processChannel (0, l, numSamples);
    postFilter.processChannel (1, r, numSamples);

    if (trimGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = trimGain.getNextValue();
            l[i] *= g;
            r[i] *= g;
        }
    }
    else
    {
        const auto g = trimGain.getTargetValue();
        juce::FloatVectorOperations::multiply (l, g, numSamples);
        juce::FloatVectorOperations::multiply (r, g, numSamples);
    }

    softClip.processBlock (buffer, numSamples);
}

void BucketBrigade::reset()
{
    // Only signal memory is cleared; the parameter ramps keep their values.
    compressor.reset();
    expander.reset();
    preFilter.reset();
    postFilter.reset();
}
