#include "dsp/AMWindow.h"
#include "dsp/FastMath.h"
#include "processor/PluginParameters.h"

void AMWindow::parameterChanged (const juce::String& id, float value)
{
    if (id == PluginParameters::amWindowLenName)
        halfWidth = 0.5f * value;
    if (id == PluginParameters::amAmountName)
        amount = value;
}

void AMWindow::prepareToPlay (int maximumBlockSize)
{
    windowBuffer.setSize (2, maximumBlockSize);
}

void AMWindow::releaseResources()
{
    windowBuffer.setSize (0, 0);
}

void AMWindow::processBlock (const juce::AudioBuffer<double>& phases, juce::AudioBuffer<float>& wet, int numSamples)
{
    if (! isActive())
        return;

    using FVO = juce::FloatVectorOperations;
    jassert (numSamples <= windowBuffer.getNumSamples());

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
        FVO::multiply (w, 1.0f / halfWidth, numSamples);
        FVO::min (w, w, 1.0f, numSamples);
        FVO::multiply (w, -1.0f, numSamples);
        FVO::add (w, 1.0f, numSamples);
        FVO::multiply (w, 3.1415927f, numSamples);

        for (int i = 0; i < numSamples; ++i)
            w[i] = (float) FastMath::cosCycles ((double) w[i] * 0.15915494309189535); // cos (w)

        FVO::add (w, 1.0f, numSamples);
        FVO::multiply (w, 0.5f * amount, numSamples);
        FVO::add (w, 1.0f - amount, numSamples);

        FVO::multiply (wet.getWritePointer (ch), w, numSamples);
    }
}
