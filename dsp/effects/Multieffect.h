#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"

#include <memory>

// The effect slot: one instance of every effect plus the low-pass/high-pass pair.
// The selected effect ("FxType") runs while the amount ("Saturation") is not 0;
// otherwise the last table entry, a NullFx, runs. The filters always run.
// Where the slot sits in the delay loop is decided by the owning StereoDelay.
// Threads: owned by the audio thread; parameterChanged arrives there between blocks.
class Multieffect : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numEffectTypes = 9;     // "FxType" choices 0..8
    static constexpr int nullFxIndex = numEffectTypes;
    static constexpr int numEffects = numEffectTypes + 1;

    Multieffect();

    void parameterChanged (const juce::String& parameterID, float newValue) override; // "FxType","Saturation","LPF","HPF","Oversampling"
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void releaseResources();
    void reset();
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples);
    void processSample (float& left, float& right);

    // Oversampling of the saturating effects' nonlinear stages: 0 off, 1 twice, 2 four times.
    void setOversampling (int factorIndex);
    // Whole samples by which the running effect's oversampling delays the slot's output.
    int getLatencySamples() const noexcept;

    int getActiveIndex() const noexcept { return activeIndex; }
    int getTypeIndex() const noexcept { return typeIndex; }
    float getSaturation() const noexcept { return saturation; }
    const DualFilter& getFilters() const noexcept { return filters; }
    Fx& getEffect (int index) noexcept { return *effects.getUnchecked (index); }

    // Puts another effect at a table index (tests use this to plug in probe effects).
    // Not to be called while audio runs.
    void replaceEffect (int index, std::unique_ptr<Fx> effect);

private:
    void applyAmount();
    void updateActiveIndex() noexcept;
    void recoverFromNonFinite() noexcept;

    float lpfFrequency = 20000.0f;
    float hpfFrequency = 20.0f;
    float saturation = 0.0f;
    int typeIndex = 0;
    int activeIndex = 0; // typeIndex while saturation != 0, else nullFxIndex (from the first preparation on)
    DualFilter filters;
    juce::OwnedArray<Fx> effects;
};
