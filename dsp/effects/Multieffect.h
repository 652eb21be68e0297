#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Crossfade.h"
#include "dsp/Smoothing.h"
#include "dsp/effects/Filters.h"
#include "dsp/effects/Fx.h"

#include <memory>

// The effect slot: one instance of every effect plus the low-pass/high-pass pair.
// The selected effect ("FxType") runs while the amount ("Saturation") is not 0;
// otherwise the last table entry, a NullFx, runs. The filters always run.
// Where the slot sits in the delay loop is decided by the owning StereoDelay.
// Once audio has run, settings move without clicks: the amount ramps over 5 ms, the
// cutoffs glide over 20 ms (coefficients every 4 samples), and a change of the running
// effect or of the filters' arrangement crossfades the old and the new over 10 ms. While
// anything moves the slot runs sample by sample; settled, it runs as before, bit for bit.
// Settings that arrive before the first audio after a preparation take effect at once.
// Threads: owned by the audio thread; parameterChanged arrives there between blocks.
class Multieffect : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numEffectTypes = 9; // "FxType" choices 0..8
    static constexpr int nullFxIndex = numEffectTypes;
    static constexpr int numEffects = numEffectTypes + 1;

    Multieffect();

    void parameterChanged (const juce::String& parameterID,
                           float newValue) override; // "FxType","Saturation","LPF","HPF","Oversampling"
    void prepareToPlay (double sampleRate, int samplesPerBlock);
    void releaseResources();
    void reset();
    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples);
    // processBlock for a block known to hold only finite samples (the delay line's reads):
    // the scan that clears non-finite input is left out.
    void processFiniteBlock (juce::AudioBuffer<float>& buffer, int numSamples);
    void processSample (float& left, float& right);
    // From now on settings move rather than jump. The block form notes it by itself; an owner
    // that drives the per-sample form says so once per block (the per-sample form stays lean).
    void noteAudioRuns() noexcept { audioHasRun = true; }

    // Fades the whole slot towards its own input (0) or back (1) over 5 ms, so that the
    // owner can move it in the loop while it passes its input unchanged.
    void fadeSlotTo (float level) noexcept;
    bool isSlotFadedOut() const noexcept { return slotLevel.getTargetValue() == 0.0f && ! slotLevel.isSmoothing(); }
    bool isMoving() const noexcept { return moving; }
    // Nothing moves and neither the running effect nor the filters hold anything: a block of
    // silence comes out as +0 and leaves the slot as it was.
    bool isAtRest() const noexcept
    {
        return ! moving && pendingOversampling < 0 && filters.isAtRest() && effects.getUnchecked (activeIndex)->isAtRest();
    }

    // Nothing moves, the null effect runs and both filters are off: processBlock then only
    // clears the non-finite samples of its input.
    bool passesInputUnchanged() const noexcept
    {
        return ! moving && activeIndex == nullFxIndex && ! filters.isParallel() && ! filters.isLowPassOn()
               && ! filters.isHighPassOn();
    }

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
    // A setting that steps towards its target at every update, multiplying (cutoffs) or
    // adding (the amount); the last update lands on the target exactly.
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int updatesLeft = 0;
        bool multiplicative = false;

        void jumpTo (float value) noexcept;
        void moveTo (float value, int updates) noexcept;
        bool advance() noexcept; // false once settled
        bool isMoving() const noexcept { return updatesLeft > 0; }
    };

    // Cutoff coefficients switched every 16 samples kinked a tone audibly during a glide.
    static constexpr int samplesPerUpdate = 4;

    void applyAmount();
    void updateActiveIndex() noexcept;
    void recoverFromNonFinite() noexcept;
    void applyCutoffs (float lowPassHz, float highPassHz) noexcept;
    void advanceSettings() noexcept;
    void processSampleWhileMoving (float& left, float& right);
    bool anythingMoves() const noexcept;
    void updateSlotTarget() noexcept;
    void applyPendingOversampling (bool settleFirst);

    float lpfFrequency = 20000.0f;
    float hpfFrequency = 20.0f;
    float saturation = 0.0f;
    int typeIndex = 0;
    int activeIndex = 0; // typeIndex while saturation != 0, else nullFxIndex (from the first preparation on)
    DualFilter filters;
    juce::OwnedArray<Fx> effects;

    bool audioHasRun = false; // since the last preparation: until then settings jump
    bool moving = false;
    int updateCountdown = 0;
    int glideUpdates = 1, rampUpdates = 1; // 20 ms and 5 ms in updates
    Ramp lowPassGlide, highPassGlide, amountRamp;
    Crossfade effectFade, filterFade;
    int fadingEffectIndex = nullFxIndex; // the effect faded out while effectFade runs
    DualFilter fadingFilters;            // the arrangement faded out while filterFade runs
    Smoothing::Linear slotLevel { 1.0f };
    bool ownerHoldsSlotOut = false;        // the owner moves the slot (fadeSlotTo)
    int pendingOversampling = -1;          // a factor waiting for the slot to fade out, or -1
    int settleSamples = 1, settleLeft = 0; // 10 ms out after a new factor
};
