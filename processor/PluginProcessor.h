#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/AMWindow.h"
#include "dsp/Ducker.h"
#include "dsp/KeysHistory.h"
#include "dsp/LFO.h"
#include "dsp/OutputMixer.h"
#include "dsp/Probes.h"
#include "dsp/StereoDelay.h"
#include "dsp/TimeComputer.h"
#include "processor/HostTransportMemory.h"
#include "processor/ParameterHandover.h"
#include "processor/PluginParameters.h"
#include "processor/PresetsHandler.h"

#include <atomic>
#include <cstdint>

namespace ResetType
{
constexpr int none = 0;
constexpr int clearState = 1; // after a state load: clear the audio state
constexpr int panic = 2;      // also "feedback" and "Saturation" back to their defaults
} // namespace ResetType

class GloamweaverAudioProcessor : public juce::AudioProcessor
{
public:
    GloamweaverAudioProcessor();
    ~GloamweaverAudioProcessor() override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Gloamweaver"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    // The programs are the factory presets (processor/FactoryPresets.h), named
    // "Bank: Preset"; choosing one loads it as the menu bar loads a preset file.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // As getStateInformation, under another program name (a preset file carries its own).
    void writeState (juce::MemoryBlock& destData, const juce::String& programName);
    // As setStateInformation; returns whether the data was a state of ours (the menu bar
    // tells the user when a preset file is not).
    bool restoreState (const void* data, int sizeInBytes);

    // Programs: defaults, random programs and the "drywet" lock. Message thread.
    void resetParameters();
    void randomizeParameters();
    void lockParameter (const juce::String& id, bool locked);
    bool isParameterLocked (const juce::String& id) const;

    // Deferred reset, carried out at the start of the next block.
    void scheduleReset (int type) { pendingReset.store (type); }

    // Tap tempo: whether the tap window is open. Any thread.
    bool isTapping() const { return tapping.load (std::memory_order_relaxed); }

    // Sets one parameter as one host gesture, as the program's own changes do.
    void setParameterAsGesture (const juce::String& id, float normalisedValue);

    // Seeds every source of random numbers in the processing (the LFO's sample-and-hold
    // waveforms and the Tape effect's flutter), so that renders repeat. Without a call they
    // are seeded from the clock. Not while the audio thread runs.
    void seedRandomSources (juce::int64 seed);

    // The delay time of every sample and channel of the last block, in seconds. Read it on
    // the thread that runs processBlock, between blocks.
    const juce::AudioBuffer<double>& getDelayTimes() const noexcept { return delayTimeBuffer; }

    // --- Members, in construction order ------------------------------------------------
    // The access labels below change nothing of that order.

    // Requests written by the message thread, read and cleared by the audio thread.
    std::atomic<bool> testImpulseRequested { false };
    std::atomic<bool> tapRequested { false };

    // Probes: written by the audio thread when enabled, read by editor timers.
    EnvProbe outputProbeLeft, outputProbeRight;
    LFOProbe lfoProbeLeft, lfoProbeRight;
    PitchProbe pitchProbe;

    juce::File presetFolder { FS::defaultPresetLocation }; // message thread
    PresetsHandler presetsHandler;                         // message thread, but see its parameterChanged
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState parameters;

private:
    // Tests reach the members below through this seam (tests/support/ProcessorInternals.h).
    friend struct ProcessorInternals;

    void resetParameter (const juce::String& id);
    void randomizeParameter (const juce::String& id, float low, float range);
    void pushLockedParameters();
    void popLockedParameters();

    void resetAll();

    juce::AudioPlayHead::CurrentPositionInfo retriveAudioPositionInfo (juce::AudioPlayHead* playHead) const;
    bool anyMidiTap (juce::MidiBuffer& midi) const;
    void updateTimeMSParam (float milliseconds);

    // One slice of at most preparedBlockSize samples; processBlock cuts larger blocks into these.
    void processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                       const juce::AudioPlayHead::CurrentPositionInfo& position);
    // Steps 15.-18.: the input into the delay line, and the delay line.
    void processDelayPath (const juce::AudioBuffer<float>& main, int inCh, int mainChannels, float monoTarget, int n,
                           bool silentInput);
    // Rest (processor/ProcessorRest.cpp): whether the input stages before the delay line have
    // settled, so that silence passes them as +0 and leaves them as they are.
    bool inputMaySkip (float monoTarget) const noexcept;
    static bool isSilent (const juce::AudioBuffer<float>& main, int numSamples) noexcept;
    void handleTapTempo (juce::MidiBuffer& midi, int numSamples);
    bool tapWindowOpen() const noexcept;
    void connectListeners();
    juce::ValueTree canonicalState (const juce::XmlElement& xml) const;

    std::atomic<int> pendingReset { ResetType::none }; // written by any thread, cleared by the audio thread
    std::atomic<bool> mixLocked { false };             // set by the message thread, read by a state load on any thread
    std::atomic<float> lockedMixValue { 0.5f };        // kept across a state load, on the loading thread
    double sampleRate = 1.0;                           // audio thread (and prepareToPlay)
    std::uint32_t tapCounter = 0xffffffffu;            // audio thread
    std::atomic<bool> tapping { false };               // tap window open: written by the audio thread, read by the editor

    // Processing stages and their buffers: owned by the audio thread once constructed.
    KeysHistory keysHistory;
    juce::MidiBuffer noteMidi;
    OutputMixer outputMixer;
    Phasor phasor;

public:
    // Public for its two probes, which the editor's meters read.
    Ducker ducker;

private:
    AMWindow amWindow;
    LFO lfo;
    TimeComputerAdapter timeComputerAdapter;
    StereoDelay stereoDelay;
    juce::Random random;

    juce::AudioBuffer<float> wetBuffer;
    juce::AudioBuffer<float> sidechainSum;
    juce::AudioBuffer<double> phaseBuffer;
    juce::AudioBuffer<double> delayTimeBuffer;

    std::atomic<float>* midiImpulseValue = nullptr;
    std::atomic<float>* duckSidechainValue = nullptr;
    std::atomic<float>* midiTapValue = nullptr;
    std::atomic<float>* monoInputValue = nullptr;

    // Every stage's parameter changes pass through here (see ParameterHandover).
    ParameterHandover handover { parameters };

    int preparedBlockSize = 0;
    Smoothing::Linear monoBlend;       // 0 stereo input, 1 mono input
    bool audioHasRun = false;          // since the last preparation: until then switches take effect at once
    bool preparedOnce = false;         // the first preparation replays every value to every stage
    bool skipsAtRest = true;           // off, every block runs the whole delay path (tests compare the two)
    bool restedLastBlock = false;      // the last block skipped the delay path
    HostTransportMemory hostTransport; // audio thread
    juce::MidiBuffer sliceMidi;        // MIDI of one slice of an oversized block; reserved in prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GloamweaverAudioProcessor)
};
