#include "dsp/AMWindow.h"
#include "dsp/FastMath.h"
#include "dsp/Simd.h"
#include "processor/PluginParameters.h"

void AMWindow::parameterChanged (const juce::String& id, float value)
{
    auto* ramp = id == PluginParameters::amWindowLenName ? &halfWidth : id == PluginParameters::amAmountName ? &amount : nullptr;
    const auto target = id == PluginParameters::amWindowLenName ? 0.5f * value : value;

    if (ramp == nullptr)
        return;

    if (audioHasRun)
        ramp->setTargetValue (target);
    else
        ramp->setCurrentAndTargetValue (target);
}

void AMWindow::prepareToPlay (int maximumBlockSize, double sampleRate)
{
    windowBuffer.setSize (2, maximumBlockSize);
    for (auto* ramp : { &amount, &halfWidth })
    {
        ramp->reset (sampleRate, (double) Smoothing::gainRampSeconds);
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
    }
    audioHasRun = false;
}

void AMWindow::releaseResources()
{
    windowBuffer.setSize (0, 0);
}

void AMWindow::processBlock (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples)
{
    audioHasRun = true;

    if (! isActive())
        return;

    if (amount.isSmoothing() || halfWidth.isSmoothing())
    {
        processRamping (phases, wet, numSamples);
        return;
    }

    if (fastPaths)
    {
        processSettledFused (phases, wet, numSamples);
        return;
    }

    using FVO = juce::FloatVectorOperations;
    jassert (numSamples <= windowBuffer.getNumSamples());
    const auto a = amount.getTargetValue();

    for (int ch = 0; ch < 2; ++ch)
    {
        const double* phi = phases.getReadPointer (ch);
        float* w = windowBuffer.getWritePointer (ch);

        // d = distance of the phase from the nearest cycle boundary (0 .. 0.5)
        for (int i = 0; i < numSamples; ++i)
            w[i] = (float) (phi[i] - 0.5);

        FVO::abs (w, w, numSamples);
        FVO::multiply (w, -1.0f, numSamples);
        FVO::add (w, 0.5f, numSamples);

        // x = min (d / halfWidth, 1); gain = 1 - amount * cos^2 (pi x / 2)
        FVO::multiply (w, 1.0f / halfWidth.getTargetValue(), numSamples);
        FVO::min (w, w, 1.0f, numSamples);
        FVO::multiply (w, -1.0f, numSamples);
        FVO::add (w, 1.0f, numSamples);
        FVO::multiply (w, 3.1415927f, numSamples);

        for (int i = 0; i < numSamples; ++i)
            w[i] = (float) FastMath::cosCycles ((double) w[i] * 0.15915494309189535); // cos (w)

        FVO::add (w, 1.0f, numSamples);
        FVO::multiply (w, 0.5f * a, numSamples);
        FVO::add (w, 1.0f - a, numSamples);

        FVO::multiply (wet.getWritePointer (ch), w, numSamples);
    }
}

// The steps above in one pass, two samples at a time (the float steps in the lower half of a
// vector, the cosine on a pair of doubles): every step is the same operation on the same
// operands, so each gain comes out as the whole-buffer steps give it.
void AMWindow::processSettledFused (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples)
{
    using namespace Simd;
    const auto a = amount.getTargetValue();
    const Float4 inverseWidth = splat4 (1.0f / halfWidth.getTargetValue()), minusOne = splat4 (-1.0f), one = splat4 (1.0f),
                 half = splat4 (0.5f), pi = splat4 (3.1415927f), depth = splat4 (0.5f * a), floor = splat4 (1.0f - a);
    const Double2 toCycles = splat (0.15915494309189535), halfCycle = splat (0.5);

    const auto gains = [&] (Double2 phi) noexcept
    {
        auto w = abs (toFloatLow (phi - halfCycle));
        w = w * minusOne + half;
        w = w * inverseWidth;
        w = w < one ? w : one; // the buffer min: w unless 1 is smaller
        w = (w * minusOne + one) * pi;
        w = toFloatLow (FastMath::cosCycles (lowToDouble (w) * toCycles));
        return (w + one) * depth + floor;
    };

    for (int ch = 0; ch < 2; ++ch)
    {
        const double* phi = phases.getReadPointer (ch);
        float* out = wet.getWritePointer (ch);
        int i = 0;

        for (; i + 2 <= numSamples; i += 2)
        {
            const auto g = gains (load2 (phi + i)) * loadPair (out + i);
            std::memcpy (out + i, &g, 2 * sizeof (float));
        }

        if (i < numSamples)
            out[i] *= gains (splat (phi[i]))[0];
    }
}

// The steps above sample by sample, with the amount and the width taking a step of their
// ramps at each sample; both channels see the same ramps.
void AMWindow::processRamping (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples)
{
    const auto amountAtStart = amount;
    const auto halfWidthAtStart = halfWidth;

    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch == 1)
        {
            amount = amountAtStart;
            halfWidth = halfWidthAtStart;
        }

        const double* phi = phases.getReadPointer (ch);
        float* out = wet.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto a = amount.getNextValue();
            const auto h = halfWidth.getNextValue();
            auto w = 0.5f - std::abs ((float) (phi[i] - 0.5));
            w = h > 0.0f ? std::min (w * (1.0f / h), 1.0f) : 1.0f;
            w = (1.0f - w) * 3.1415927f;
            w = (float) FastMath::cosCycles ((double) w * 0.15915494309189535) + 1.0f;
            out[i] *= w * (0.5f * a) + (1.0f - a);
        }
    }
}
