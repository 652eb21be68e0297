#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/Crossfade.h"
#include "dsp/effects/Multieffect.h"

#include <array>

// Two-channel fractional delay line with feedback and crosstalk, hosting the
// effect slot where "FxRouting" puts it. processBlock turns the input block into
// the wet (delayed) signal.
// Once audio has run, switches do not click: a new interpolation, and a jump of the read
// position that follows a time setting, crossfade the old read and the new one over 10 ms;
// a new routing waits until the effect slot has faded to its input, then fades it back in
// at its new place. Settings that arrive before the first audio take effect at once.
// Threads: every member is owned by the audio thread; the processor's parameter
// hand-over calls parameterChanged there, between blocks.
class StereoDelay : public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum Routing
    {
        before = 0,
        feedback = 1,
        feedbackAndOutput = 2,
        after = 3
    };
    enum Interpolation
    {
        none = 0,
        linear = 1,
        allpass = 2
    };

    static constexpr double maximumDelaySeconds = 10.0;

    StereoDelay() = default;

    void parameterChanged (const juce::String& id,
                           float value) override; // "levelDelta","feedback","xtalk","interpolation","FxRouting"
    void prepareToPlay (double sampleRate, int maximumBlockSize);
    void releaseResources();
    void reset();
    // buffer: input in channels 0 and 1, replaced by the wet output.
    // delayTimes: per-sample delay in seconds (0..10), channel 0 left, channel 1 right.
    void processBlock (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples);
    Multieffect& getMultieffect() { return multieffect; }
    // The next jump of the read position, if one comes in the next block, is crossfaded.
    void crossfadeNextTimeJump() noexcept { jumpArmed = audioHasRun; }

    // Interpolators: read the ring channel at a fractional position (>= 0, in samples).
    float nearestNeighbor (float* data, double position, float& state) const noexcept;
    float linearInterpolation (float* data, double position, float& state) const noexcept;
    float allpassInterpolation (float* data, double position, float& state) const noexcept;

    // Off, every block runs the plain sample-by-sample loop (readAndFeedBack), which defines
    // the numbers; on (the default), linear reads run the vector loops, which give the same
    // numbers bit for bit. Tests switch it to hold the two together.
    void setFastPaths (bool enabled) noexcept { fastPaths = enabled; }

    // Rest: once the ring holds +0 wherever the next block reads or feeds back, and nothing
    // moves, a block of silence comes out as +0 and only writes +0 at the write position, so
    // the owner may skip processBlock for skipSilentBlock, with the same result bit for bit.
    // trackSilence follows how much of the ring behind the write position holds +0; the owner
    // calls it after every processBlock, with whether its input was silent (+0) so that the
    // written samples are worth a look.
    void trackSilence (int writeStart, int numSamples, bool inputSilent) noexcept;
    // Whether the next block, of silence with these delay times, may be skipped.
    bool canSkipSilentBlock (const juce::AudioBuffer<double>& delayTimes, int numSamples) const noexcept;
    void skipSilentBlock (const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept;
    int getSilentSamples() const noexcept { return silentSamples; }

    int getRingLength() const noexcept { return ringLength; }
    int getWritePosition() const noexcept { return writePosition; }
    const juce::AudioBuffer<float>& getRing() const noexcept { return ring; }
    float getCurrentFeedback() const noexcept { return feedbackGain.getCurrentValue(); }

private:
    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Interpolator = float (StereoDelay::*) (float*, double, float&) const noexcept;

    void setLevelTargets() noexcept;
    void writeInput (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    template <int interpolationType>
    void readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept;
    template <int interpolationType, int routing, bool ramping>
    void readAndFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes, int numSamples) noexcept;
    template <int routing, bool ramping>
    void readAndFeedBackLinearPaired (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                      int numSamples) noexcept;

    // Where a frame's feedback goes in the ring: its own write position, or, in "Feedback"
    // with an effect lag, that lag further back.
    struct FeedbackCursor
    {
        int writeIndex, backIndex;
    };
    FeedbackCursor feedbackCursor() const noexcept
    {
        return { writePosition, (writePosition - loopLag + ringLength) % ringLength };
    }
    struct LoopGains
    {
        float feedback, direct, cross;
    };
    template <int routing>
    void feedBackFrame (float* ring0, float* ring1, float y0, float y1, double d0, double d1, LoopGains gains,
                        FeedbackCursor& cursor) const noexcept;

    template <int routing>
    void readAndFeedBackFading (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                                int numSamples) noexcept;
    // A delay time in seconds as a read distance in samples, inside the ring whatever arrives.
    double toSamples (double seconds) const noexcept
    {
        const auto d = seconds * sampleRate;
        return d > 0.0 ? (d < maximumDelaySamples ? d : maximumDelaySamples) : 0.0;
    }

    template <int interpolationType, int routing>
    bool readThenFeedBack (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<double>& delayTimes,
                           int numSamples) noexcept;
    // readThenFeedBack's reads of a block; each says whether every delay outlasts leastDelay.
    template <int interpolationType>
    bool readBlockInterpolated (const double* time0, const double* time1, float* out0, float* out1, int numSamples, double ahead,
                                double leastDelay) noexcept;
    bool readBlockLinear (const double* time0, const double* time1, float* out0, float* out1, int numSamples, double ahead,
                          double leastDelay) noexcept;
    // readThenFeedBack's linear reads for a block whose times hold one value per channel.
    bool readLinearAtHeldTimes (const double* time0, const double* time1, float* out0, float* out1, int numSamples, double ahead,
                                double& shortest0, double& shortest1) const noexcept;

    int ringLength = 0;
    int writePosition = 0;
    double sampleRate = 1.0;
    double maximumDelaySamples = 0.0; // 10 s at the prepared rate; the ring holds one block more
    bool fastPaths = true;
    int routingIndex = before;
    int interpolation = linear;
    Multieffect multieffect;
    Smoothed feedbackGain;
    float crosstalk = 0.0f;
    Smoothed directGain, crossGain;
    float levelDelta = 0.0f;
    Smoothed rightLevel, leftLevel;
    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> effectedFeedback; // the effect's output that feeds back, for "Feedback" routing
    std::array<float, 2> allpassState {};
    bool lastBlockHadShortDelay = false; // a delay not longer than its block, see readThenFeedBack
    // Whole samples by which the effect in the loop delays what it returns (its oversampling):
    // "Fbk+Out" reads that much earlier, "Feedback" writes its feedback that much further
    // back, so that every echo keeps its set time. 0 in the other routings. Set per block.
    int loopLag = 0;

    // Crossfades between reads (see readAndFeedBackFading) and the routing that waits for the
    // slot to fade out.
    bool audioHasRun = false; // since the last preparation
    bool jumpArmed = false;
    Crossfade readFade;
    int fadeInterpolation = linear; // of the read that fades out
    bool fadeHoldsDelay = false;    // the read that fades out keeps the delay it had
    int fadeLag = 0;                // and reads with this lag (see loopLag)
    std::array<double, 2> fadeDelay {}, lastDelay {};
    bool lastDelayKnown = false;
    std::array<float, 2> fadeAllpassState {};
    int pendingRouting = before;

    // How many samples just behind the write position are known to hold +0 in both channels
    // (at most ringLength). See trackSilence.
    int silentSamples = 0;

    static constexpr std::array<Interpolator, 3> interpolators { &StereoDelay::nearestNeighbor, &StereoDelay::linearInterpolation,
                                                                 &StereoDelay::allpassInterpolation };
};
