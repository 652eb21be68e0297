#include "dsp/TimeComputer.h"
#include "dsp/Simd.h"
#include "dsp/Smoothing.h"

#include "processor/PluginParameters.h"

#include <cmath>

namespace
{
constexpr double secondsPerMetre = 0.002914602156805596; // 1 / 343.1 m/s
constexpr double minimumHz = 0.1;
constexpr double maximumSeconds = 10.0;

// 0 .. 10 s; a time that is not a number becomes 0 s (see clampToLegalTimes).
inline double clampSeconds (double t) noexcept
{
    return t > 0.0 ? (t < maximumSeconds ? t : maximumSeconds) : 0.0;
}

using UnitsOfMeasure::Unit;

TimeComputer& computerOf (juce::OwnedArray<TimeComputer>& computers, Unit unit)
{
    return *computers.getUnchecked (UnitsOfMeasure::indexOf (unit));
}

// A note-on with velocity 0 is a note-off. Raw bytes: long events never become MidiMessages.
bool isNoteOnBytes (const juce::uint8* d, int n) noexcept
{
    return n >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0;
}
} // namespace

//==============================================================================
TimeComputer::TimeComputer (int conversion, double step, bool proportional, bool midi, double initialValue)
    : unitValue (initialValue),
      channelValue { initialValue, initialValue },
      stepSize (step),
      conversionUnit (conversion),
      proportionalSteps (proportional),
      followsMidi (midi)
{
}

void TimeComputer::updateChannelValues() noexcept
{
    channelValue[0] = channelValue[1] = unitValue + fineTune;

    // The offset goes to one channel only and is always added, never subtracted.
    const int channel = timeDelta > 0.0 ? 1 : 0;
    const double steps = std::abs (std::trunc (timeDelta));
    double amount = steps * stepSize;

    if (proportionalSteps)
        amount *= channelValue[channel];

    channelValue[channel] += amount;
}

void TimeComputer::updateGlide()
{
    // Time constant of a fifth of the glide time: a step settles to ~0.7 % after glideTime.
    onePoleCoefficient = 1.0 / (sampleRate * glideTime / 5.0 + 1.0);
    glideAverage.setSize (glideTime);
    cornerAverage.setSize (glideTime * glideRatio);
}

void TimeComputer::setParameter (const juce::String& id, float value)
{
    if (id == anyTimeUnitId)
    {
        unitValue = value;
        updateChannelValues();
    }
    else if (id == PluginParameters::TimeTuneName)
    {
        fineTune = value;
        updateChannelValues();
    }
    else if (id == PluginParameters::TimeDeltaName)
    {
        timeDelta = value;
        updateChannelValues();
    }
    else if (id == PluginParameters::TimeSmtRatioName)
    {
        glideRatio = value;
        updateGlide();
    }
    else if (id == PluginParameters::TimeSmoothName)
    {
        glideTime = value;
        updateGlide();
    }
    else if (id == PluginParameters::TimeLinSmoothName)
    {
        // The linear glide's history was not kept while the exponential one ran: it continues
        // from where that one is, as a switch the other way does.
        if (value > 0.5f && ! linearGlide)
            for (int ch = 0; ch < 2; ++ch)
                glideAverage.fill (ch, onePoleState[ch]);

        linearGlide = value > 0.5f;
    }
    else if (id == PluginParameters::TimeModAmountName)
    {
        modAmountRaw = value;

        Smoothing::setTarget (modAmount, modAmountRaw);
    }
}

void TimeComputer::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    workBuffer.setSize (2, maximumBlockSize, false, false, false);
    workBuffer.clear();

    glideAverage.prepare (sampleRate);
    cornerAverage.prepare (sampleRate);

    modAmount.reset (Smoothing::rampSteps (sampleRate));
    modAmount.setCurrentAndTargetValue (modAmountRaw);

    updateGlide();
}

void TimeComputer::release()
{
    workBuffer.setSize (0, 0);
    glideAverage.release();
    cornerAverage.release();
}

void TimeComputer::processBlock (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& notes, int numSamples)
{
    jassert (numSamples <= workBuffer.getNumSamples());
    jassert (buffer.getNumChannels() >= 2 && buffer.getNumSamples() >= numSamples);

    // 1. Base values, following note-ons when this unit plays from MIDI.
    int filled = 0;

    if (followsMidi && ! notes.isEmpty())
    {
        for (const auto metadata : notes)
        {
            if (! isNoteOnBytes (metadata.data, metadata.numBytes))
                continue;

            // Events outside the block must not write outside the work buffer.
            const int position = juce::jlimit (filled, numSamples, metadata.samplePosition);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (workBuffer.getWritePointer (ch, filled), channelValue[ch], position - filled);

            unitValue = metadata.data[1];
            updateChannelValues();
            filled = position;
        }
    }

    // A settled glide over a block of one set time gives one delay time for the whole block
    // (the same number the sample-by-sample stages would give at every sample).
    if (fastPaths && filled == 0 && numSamples > 0 && glideSettled (0) && glideSettled (1))
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double settled = processSettledGlide (ch, numSamples);

            if (readsModulation())
                juce::FloatVectorOperations::fill (workBuffer.getWritePointer (ch), settled, numSamples);
            else
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), toSeconds (settled), numSamples);
        }

        if (! readsModulation())
            return;
    }
    else if (fastPaths && filled == 0 && numSamples > 0 && glidesInOnePass())
    {
        glideToSeconds (buffer, numSamples);
        return;
    }
    else
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (workBuffer.getWritePointer (ch, filled), channelValue[ch], numSamples - filled);

        // 2. Glide of the set time (not of the modulation).
        applyGlide (numSamples);
    }

    // 3. Modulation.
    if (readsModulation())
        applyModulation (buffer, numSamples);

    // 4.-6. Seconds, clamp, hand back in the caller's buffer.
    if (conversionUnit == hertz || conversionUnit == noteNumber)
    {
        convertToSeconds (numSamples);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto* work = workBuffer.getWritePointer (ch);
            clampToLegalTimes (work, numSamples);
            buffer.copyFrom (ch, 0, work, numSamples);
        }
        return;
    }

    // A scale factor: one pass for the conversion, the clamp and the copy.
    const double factor = conversionUnit == metres ? secondsPerMetre : conversionUnit == samples ? 1.0 / sampleRate : 0.001;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* work = workBuffer.getReadPointer (ch);
        auto* out = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            out[i] = clampSeconds (work[i] * factor);
    }
}

// 0 .. 10 s. A time that is not a number (a host's garbage tempo reaching the LFO, say) becomes
// 0 s. Written out rather than with FloatVectorOperations::clip, whose vector body and scalar
// tail treat NaN differently, so that the result would depend on the block length.
void TimeComputer::clampToLegalTimes (double* times, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        times[i] = clampSeconds (times[i]);
    }
}

// Whether the glide has settled at the set time of this channel: the one-pole memory is a
// fixed point of its step (every step then returns it, which need not be the set time to
// the last bit) or the linear glide's history holds only the set time, and the corner
// average's history holds only the glide's output. A block of the set time then glides to
// one value at every sample.
bool TimeComputer::glideSettled (int ch) const noexcept
{
    const double x = channelValue[ch];

    if (glideTime <= 0.0)
        return std::isfinite (x);

    if (linearGlide)
        return glideAverage.holdsOnly (ch, x)
               && cornerAverage.holdsOnly (ch, glideAverage.getSum (ch) * (1.0 / (double) glideAverage.getSize()));

    const double a = onePoleCoefficient;
    const double y = onePoleState[ch];
    return a * x + (1.0 - a) * y == y && cornerAverage.holdsOnly (ch, y);
}

// The block form's state changes for a settled block; returns its value.
double TimeComputer::processSettledGlide (int ch, int numSamples) noexcept
{
    const double x = channelValue[ch];

    if (glideTime <= 0.0)
    {
        onePoleState[ch] = x;
        glideAverage.process (ch, x);
        cornerAverage.process (ch, x);
        return x;
    }

    if (linearGlide)
        onePoleState[ch] = glideAverage.processSteady (ch, numSamples);

    return cornerAverage.processSteady (ch, numSamples);
}

// The usual glide of one set time towards a time in metres, samples or milliseconds, with or
// without a settled modulation amount: the stages below (fill, one-pole, corner average,
// modulation, scale and clamp) for both channels at once, in one pass and in the same order
// of operations.
bool TimeComputer::glidesInOnePass() const noexcept
{
    return glideTime > 0.0 && ! linearGlide && ! modAmount.isSmoothing()
           && (conversionUnit == metres || conversionUnit == samples || conversionUnit == milliseconds)
           && cornerAverage.canProcessPair();
}

namespace
{
enum Modulation
{
    unmodulated,
    stepsAdded,
    stepsMultiplying
};
}

void TimeComputer::glideToSeconds (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    if (! readsModulation())
        glideToSeconds<unmodulated> (buffer, numSamples);
    else if (proportionalSteps)
        glideToSeconds<stepsMultiplying> (buffer, numSamples);
    else
        glideToSeconds<stepsAdded> (buffer, numSamples);
}

// buffer: the LFO's values in, the times out (at each sample the values are read before the
// time is written).
template <int modulation>
void TimeComputer::glideToSeconds (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    using Simd::Double2;

    // applyGlide's one-pole: y = a * x + (1 - a) * y
    const double a = onePoleCoefficient;
    const Double2 target = Simd::pairOf (a * channelValue[0], a * channelValue[1]);
    const double keep = 1.0 - a;
    Double2 y = Simd::pairOf (onePoleState[0], onePoleState[1]);

    const double factor = conversionUnit == metres ? secondsPerMetre : conversionUnit == samples ? 1.0 / sampleRate : 0.001;
    const double amount = modAmount.getCurrentValue();
    const double step = stepSize; // a local: the stores below cannot change it
    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = buffer.getWritePointer (1);

    cornerAverage.processPair (
        numSamples,
        [&] (int) noexcept
        {
            y = target + keep * y;
            return y;
        },
        [&] (int i, Double2 time) noexcept
        {
            // applyModulation: the LFO's value times the amount, then in steps added to the
            // time or, as per mille steps, multiplying it
            if constexpr (modulation != unmodulated)
            {
                const Double2 mod = Simd::pairOf (out0[i], out1[i]) * amount;

                if constexpr (modulation == stepsAdded)
                    time = time + mod * step;
                else
                    time = time * (mod * step + 1.0);
            }

            // convertToSeconds, then clampToLegalTimes
            Simd::store (Simd::limitAbove0 (time * factor, maximumSeconds), out0 + i, out1 + i);
        });

    Simd::store (y, onePoleState, onePoleState + 1);
}

double TimeComputer::toSeconds (double v) const noexcept
{
    switch (conversionUnit)
    {
        case metres: v *= secondsPerMetre; break;
        case samples: v *= 1.0 / sampleRate; break;
        case milliseconds: v *= 0.001; break;
        case noteNumber: v = 1.0 / juce::jmax (440.0 * std::pow (2.0, (v - 69.0) / 12.0), minimumHz); break;
        case hertz: v = 1.0 / juce::jmax (v, minimumHz); break;
        default: break;
    }

    return clampSeconds (v);
}

void TimeComputer::applyGlide (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (glideTime <= 0.0)
    {
        // No glide: keep the glide memory at the current time (both averages are one
        // sample long now), so that turning the glide on later starts from here
        // instead of from whatever time was set when it was last on.
        for (int ch = 0; ch < 2; ++ch)
        {
            const double last = workBuffer.getSample (ch, numSamples - 1);
            onePoleState[ch] = last;
            glideAverage.process (ch, last);
            cornerAverage.process (ch, last);
        }
        return;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* work = workBuffer.getWritePointer (ch);

        if (linearGlide)
        {
            glideAverage.process (ch, work, numSamples);
            onePoleState[ch] = work[numSamples - 1]; // a switch to exponential continues from here
        }
        else
        {
            const double a = onePoleCoefficient;
            double y = onePoleState[ch];

            for (int i = 0; i < numSamples; ++i)
            {
                y = a * work[i] + (1.0 - a) * y;
                work[i] = y;
            }

            onePoleState[ch] = y;
        }

        cornerAverage.process (ch, work, numSamples);
    }
}

void TimeComputer::applyModulation (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    auto* mod0 = buffer.getWritePointer (0);
    auto* mod1 = buffer.getWritePointer (1);

    if (modAmount.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double amount = modAmount.getNextValue();
            mod0[i] *= amount;
            mod1[i] *= amount;
        }
    }
    else
    {
        const double amount = modAmount.getCurrentValue();
        juce::FloatVectorOperations::multiply (mod0, amount, numSamples);
        juce::FloatVectorOperations::multiply (mod1, amount, numSamples);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* work = workBuffer.getWritePointer (ch);
        auto* mod = buffer.getWritePointer (ch);

        if (proportionalSteps)
        {
            // Per mille of the time at the LFO's peak.
            juce::FloatVectorOperations::multiply (mod, stepSize, numSamples);
            juce::FloatVectorOperations::add (mod, 1.0, numSamples);
            juce::FloatVectorOperations::multiply (work, mod, numSamples);
        }
        else
        {
            juce::FloatVectorOperations::addWithMultiply (work, mod, stepSize, numSamples);
        }
    }
}

void TimeComputer::convertToSeconds (int numSamples) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* work = workBuffer.getWritePointer (ch);

        switch (conversionUnit)
        {
            case metres: juce::FloatVectorOperations::multiply (work, secondsPerMetre, numSamples); break;

            case samples: juce::FloatVectorOperations::multiply (work, 1.0 / sampleRate, numSamples); break;

            case milliseconds: juce::FloatVectorOperations::multiply (work, 0.001, numSamples); break;

            case noteNumber:
                for (int i = 0; i < numSamples; ++i)
                    work[i] = 440.0 * std::pow (2.0, (work[i] - 69.0) / 12.0);
                [[fallthrough]];

            case hertz:
                for (int i = 0; i < numSamples; ++i)
                    work[i] = 1.0 / juce::jmax (work[i], minimumHz);
                break;

            default: break;
        }
    }
}

//==============================================================================
TimeComputerAdapter::TimeComputerAdapter()
    : noteLength (MetricTime::lengthOf (PluginParameters::TimeBPMDefault)),
      syncTimeMs (2000.0 * noteLength)
{
    using TC = TimeComputer;
    computers.add (new TC (TC::metres, 0.1, false, false, PluginParameters::TimeMTDefault));
    computers.add (new TC (TC::samples, 1.0, false, false, 1024.0));
    computers.add (new TC (TC::milliseconds, 1.0, false, false, PluginParameters::TimeMSDefault));
    computers.add (new TC (TC::milliseconds, 0.001, true, false, syncTimeMs));
    computers.add (new TC (TC::hertz, 1.0, false, false, PluginParameters::TimeHZDefault));
    computers.add (new TC (TC::noteNumber, 0.01, false, false, PluginParameters::TimeNNDefault));
    computers.add (new TC (TC::noteNumber, 0.01, false, true, PluginParameters::TimeNNDefault));
    jassert (computers.size() == UnitsOfMeasure::numUnits);
}

void TimeComputerAdapter::sendSharedSettings (TimeComputer& computer)
{
    computer.setParameter (PluginParameters::TimeDeltaName, sharedDelta);
    computer.setParameter (PluginParameters::TimeSmoothName, sharedGlide);
    computer.setParameter (PluginParameters::TimeModAmountName, sharedModAmount);
    computer.setParameter (PluginParameters::TimeLinSmoothName, sharedLinearGlide);
    computer.setParameter (PluginParameters::TimeSmtRatioName, sharedGlideRatio);
}

void TimeComputerAdapter::parameterChanged (const juce::String& id, float value)
{
    settingMoved = true;

    if (id == PluginParameters::TimeUnitName)
    {
        currentUnit = UnitsOfMeasure::unitOf (value);
        sendSharedSettings (computerOf (computers, currentUnit));
    }

    if (id == PluginParameters::TimeBPMName)
        noteLength = MetricTime::lengthOf (juce::roundToInt (value));

    // Every unit keeps its own set value, whichever unit is selected.
    if (id == PluginParameters::TimeMTName)
        computerOf (computers, Unit::meters).setParameter (TimeComputer::anyTimeUnitId, value);
    else if (id == PluginParameters::TimeSSName)
        computerOf (computers, Unit::samples).setParameter (TimeComputer::anyTimeUnitId, value);
    else if (id == PluginParameters::TimeMSName)
        computerOf (computers, Unit::milliseconds).setParameter (TimeComputer::anyTimeUnitId, value);
    else if (id == PluginParameters::TimeHZName)
        computerOf (computers, Unit::hertz).setParameter (TimeComputer::anyTimeUnitId, value);
    else if (id == PluginParameters::TimeNNName)
        computerOf (computers, Unit::noteNumber).setParameter (TimeComputer::anyTimeUnitId, value);

    if (id == PluginParameters::TimeTuneName)
        computerOf (computers, Unit::midi).setParameter (id, value);

    // Shared settings reach the other computers when their unit is selected or prepared.
    float* shared = nullptr;

    if (id == PluginParameters::TimeDeltaName)
        shared = &sharedDelta;
    else if (id == PluginParameters::TimeSmoothName)
        shared = &sharedGlide;
    else if (id == PluginParameters::TimeSmtRatioName)
        shared = &sharedGlideRatio;
    else if (id == PluginParameters::TimeLinSmoothName)
        shared = &sharedLinearGlide;
    else if (id == PluginParameters::TimeModAmountName)
        shared = &sharedModAmount;

    if (shared != nullptr)
    {
        *shared = value;
        computerOf (computers, currentUnit).setParameter (id, value);
    }
}

void TimeComputerAdapter::updateSyncTime (double bpm)
{
    if (currentUnit != Unit::bpm)
        return;

    // A tempo of 0 (or garbage) would give an infinite time that poisons the glide
    // memory for good; keep the last valid time instead.
    if (! (bpm > 0.0) || ! std::isfinite (bpm))
        return;

    if (bpm != lastBpm || noteLength != lastNoteLength)
    {
        const double time = 60.0 / bpm * 1000.0 * noteLength * 4.0; // a whole note is four beats

        // So is a tempo so small that the time overflows, even only as the float passed on.
        if (! std::isfinite ((float) time))
            return;

        syncTimeMs = time;
        computerOf (computers, Unit::bpm).setParameter (TimeComputer::anyTimeUnitId, (float) syncTimeMs);
        lastBpm = bpm;
        lastNoteLength = noteLength;
    }
}

void TimeComputerAdapter::prepare (double sampleRate, int maximumBlockSize)
{
    for (int i = computers.size(); --i >= 0;)
    {
        computers[i]->prepare (sampleRate, maximumBlockSize);
        sendSharedSettings (*computers[i]);
    }
}

void TimeComputerAdapter::release()
{
    for (auto* computer : computers)
        computer->release();
}

void TimeComputerAdapter::processBlock (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& notes, int numSamples)
{
    computerOf (computers, currentUnit).processBlock (buffer, notes, numSamples);
}
