#pragma once

#include <utility>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/effects/MovingAverage.h"
#include "processor/PluginParameters.h"

// One delay-time pipeline for one unit: base value (+ time delta, fine tune,
// followed MIDI notes) -> glide -> modulation -> seconds -> clamp to 0..10 s.
class TimeComputer
{
public:
    // Conversion units for the final step to seconds.
    enum ConversionUnit
    {
        metres = 0,
        samples = 1,
        milliseconds = 2,
        hertz = 4,
        noteNumber = 5
    };

    // Id under which each unit's own value (metres, samples, ms, Hz, note number) arrives.
    inline static const juce::String anyTimeUnitId { "AnyTimeUnit" };

    TimeComputer (int conversionUnit, double stepSize, bool proportionalSteps, bool followsMidi, double initialValue);

    // ids: "AnyTimeUnit", "timeTune", "timeDelta", "timeSmtRatio", "timeSmoothing",
    // "timeLinSmoothing", "timeModAmt". Anything else is ignored. Never allocates.
    void setParameter (const juce::String& id, float value);

    // buffer holds the modulation (0..1 per channel) on entry and the delay
    // times in seconds on return. numSamples must not exceed the prepared block size.
    void processBlock (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& notes, int numSamples);

    void prepare (double newSampleRate, int maximumBlockSize);
    void release();

    double getChannelValue (int channel) const noexcept { return channelValue[channel]; }

    // Whether the next processBlock reads the modulation it is handed.
    bool readsModulation() const noexcept { return modAmount.getCurrentValue() > 0.0 || modAmount.isSmoothing(); }
    double getUnitValue() const noexcept { return unitValue; }

    // Off, every block runs the stages one after the other (fill, glide, modulation, seconds,
    // clamp), which define the numbers; on (the default), a settled glide gives its one value
    // for the block and the usual glide runs in one vector pass, with the same numbers bit for
    // bit. Tests switch it to hold the two together.
    void setFastPaths (bool enabled) noexcept { fastPaths = enabled; }

private:
    void updateChannelValues() noexcept;
    void updateGlide();
    void applyGlide (int numSamples) noexcept;
    bool glideSettled (int channel) const noexcept;
    double processSettledGlide (int channel, int numSamples) noexcept;
    bool glidesInOnePass() const noexcept;
    template <int modulation>
    void glideToSeconds (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void glideToSeconds (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    double toSeconds (double value) const noexcept;
    void applyModulation (juce::AudioBuffer<double>& buffer, int numSamples) noexcept;
    void convertToSeconds (int numSamples) noexcept;
    static void clampToLegalTimes (double* times, int numSamples) noexcept;

    double unitValue;
    double channelValue[2];
    const double stepSize;
    double timeDelta = 0.0;
    double modAmountRaw = 0.0;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> modAmount;
    double glideTime = 0.5;
    double glideRatio = 0.25;
    double fineTune = 0.0;
    const int conversionUnit;
    double sampleRate = 1.0;
    bool linearGlide = false;
    bool fastPaths = true;
    const bool proportionalSteps;
    const bool followsMidi;
    juce::AudioBuffer<double> workBuffer;
    MovingAverage glideAverage, cornerAverage;
    double onePoleCoefficient = 1.0;
    double onePoleState[2] = { 0.0, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeComputer)
};

// Owns one TimeComputer per delay-time unit, routes the time parameters and keeps
// the tempo-synchronised time up to date. Called on the audio thread only
// (parameter changes are dispatched by the processor between blocks).
class TimeComputerAdapter : public juce::AudioProcessorValueTreeState::Listener
{
public:
    TimeComputerAdapter();
    ~TimeComputerAdapter() override = default;

    void parameterChanged (const juce::String& id, float value) override;
    void updateSyncTime (double bpm);
    void prepare (double sampleRate, int maximumBlockSize);
    void release();
    void processBlock (juce::AudioBuffer<double>& buffer, const juce::MidiBuffer& notes, int numSamples);
    bool readsModulation() const noexcept
    {
        return computers.getUnchecked (UnitsOfMeasure::indexOf (currentUnit))->readsModulation();
    }
    // Whether a time setting changed since the last call: the delay line then crossfades a
    // jump of the read position that follows (with no glide the time jumps at once).
    bool takeSettingMoved() noexcept { return std::exchange (settingMoved, false); }
    // See TimeComputer::setFastPaths.
    void setFastPaths (bool enabled) noexcept
    {
        for (auto* computer : computers)
            computer->setFastPaths (enabled);
    }

    UnitsOfMeasure::Unit currentUnit = UnitsOfMeasure::Unit::milliseconds;
    juce::OwnedArray<TimeComputer> computers;

private:
    void sendSharedSettings (TimeComputer& computer);

    float sharedDelta = 0.0f;
    float sharedGlide = 0.5f;
    float sharedGlideRatio = 0.25f;
    float sharedModAmount = 0.0f;
    float sharedLinearGlide = 0.0f;
    double noteLength;
    double syncTimeMs;
    double lastBpm = -1.0;
    double lastNoteLength = 0.0;
    bool settingMoved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeComputerAdapter)
};
