// The processor's spine: construction and parameter wiring, preparation and release, and
// block processing in signal order. State, programs and transport live in their own files
// (ProcessorState.cpp, ProcessorPrograms.cpp, ProcessorTransport.cpp).

#include "processor/PluginProcessor.h"
#include "processor/ParameterLayout.h"
#include "dsp/Simd.h"
#include "dsp/effects/Tape.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace P = PluginParameters;

namespace
{
// -2 .. 2, and 0 for infinities and NaN; four samples at a time, then the scalar form, which
// gives the same. min and max return their second operand for a NaN, here a finite bound,
// which the finite mask then clears.
void safetyClip (float* data, int numSamples) noexcept
{
    using namespace Simd;

    const Float4 low = splat4 (-2.0f), high = splat4 (2.0f);
    const Float4 largest = splat4 (std::numeric_limits<float>::max());
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        const Float4 x = load4 (data + i);
        store4 (keepWhere (Simd::abs (x) <= largest, max (min (x, high), low)), data + i);
    }

    for (; i < numSamples; ++i)
    {
        const float x = data[i];
        data[i] = std::abs (x) <= std::numeric_limits<float>::max() ? juce::jlimit (-2.0f, 2.0f, x) : 0.0f;
    }
}
} // namespace

GloamweaverAudioProcessor::GloamweaverAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, juce::Identifier ("GloamweaverParameters"), createParameterLayout())
{
    midiImpulseValue = parameters.getRawParameterValue (P::midiImpulseName);
    duckSidechainValue = parameters.getRawParameterValue (P::duckSidechainName);
    midiTapValue = parameters.getRawParameterValue (P::MidiTapName);
    monoInputValue = parameters.getRawParameterValue (P::monoInName);

    connectListeners();
}

GloamweaverAudioProcessor::~GloamweaverAudioProcessor() = default;

void GloamweaverAudioProcessor::connectListeners()
{
    // The program-name handler listens to every parameter of the tree. It is called on the
    // writer's thread without waiting for a block: on the message thread it marks the name at
    // once, on any other it only raises an atomic flag.
    const auto state = parameters.copyState();
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            handover.attach (child.getProperty ("id").toString(), presetsHandler, ParameterHandover::Delivery::immediate);

    for (const auto* id :
         { &P::muteName, &P::dryWetName, &P::polarityName, &P::widthName, &P::inputGainName, &P::outputGainName })
        handover.attach (*id, outputMixer);

    for (const auto* id : { &P::lfoSpeedHzName, &P::lfoSpeedSyncName, &P::lfoSyncName, &P::lfoPhaseDeltaName })
        handover.attach (*id, phasor);

    handover.attach (P::lfoNumStepsName, lfo);
    handover.attach (P::amWindowLenName, amWindow);
    handover.attach (P::amAmountName, amWindow);
    handover.attach (P::lfoShapeName, lfo);
    handover.attach (P::rectSCName, lfo);

    for (const auto* id : { &P::LevelDeltaName, &P::feedbackName, &P::crosstalkName, &P::interpolationName })
        handover.attach (*id, stereoDelay);

    for (const auto* id : { &P::TimeUnitName, &P::TimeMTName, &P::TimeSSName, &P::TimeMSName, &P::TimeHZName, &P::TimeNNName,
                            &P::TimeTuneName, &P::TimeBPMName, &P::TimeSmoothName, &P::TimeLinSmoothName, &P::TimeModAmountName,
                            &P::TimeDeltaName, &P::TimeSmtRatioName })
        handover.attach (*id, timeComputerAdapter);

    handover.attach (P::FxRoutingyName, stereoDelay);

    for (const auto* id : { &P::FxTypeName, &P::FxSaturationName, &P::FxLPFName, &P::FxHPFName })
        handover.attach (*id, stereoDelay.getMultieffect());

    handover.attach (P::oversamplingName, stereoDelay.getMultieffect());

    for (const auto* id : { &P::duckThresholdName, &P::duckAmountName, &P::duckReleaseName, &P::duckKneeName })
        handover.attach (*id, ducker);

    for (const auto* id : { &P::TimeSmoothName, &P::TimeUnitName, &P::midiImpulseName, &P::stealName })
        handover.attach (*id, keysHistory);
}

//==============================================================================
bool GloamweaverAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    if (layout.inputBuses.size() < 1 || layout.outputBuses.size() < 1)
        return false;

    if (layout.inputBuses.size() > 1)
    {
        const auto& sidechain = layout.inputBuses[1];
        if (! (sidechain.isDisabled() || monoOrStereo (sidechain)))
            return false;
    }

    const auto& mainIn = layout.getMainInputChannelSet();
    const auto& mainOut = layout.getMainOutputChannelSet();
    return monoOrStereo (mainIn) && monoOrStereo (mainOut) && mainIn == mainOut;
}

void GloamweaverAudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    const int blockSize = juce::jmax (1, maximumBlockSize);
    preparedBlockSize = blockSize;

    // Changes made while no audio ran reach the stages before they are prepared, so that
    // they are taken at once rather than ramped to.
    handover.dispatchPending();

    wetBuffer.setSize (2, blockSize);
    sidechainSum.setSize (1, blockSize);
    phaseBuffer.setSize (2, blockSize);
    delayTimeBuffer.setSize (2, blockSize);

    // Room for the note stream and for one slice of an oversized block's MIDI.
    noteMidi.ensureSize (8192);
    sliceMidi.ensureSize (8192);

    outputMixer.prepareToPlay (newSampleRate);
    phasor.prepareToPlay (newSampleRate);
    ducker.prepareToPlay (newSampleRate);
    amWindow.prepareToPlay (blockSize, newSampleRate);
    lfo.prepareToPlay (newSampleRate);
    timeComputerAdapter.prepare (newSampleRate, blockSize);
    stereoDelay.prepareToPlay (newSampleRate, blockSize);

    outputProbeLeft.prepareToPlay (newSampleRate, blockSize);
    outputProbeRight.prepareToPlay (newSampleRate, blockSize);
    lfoProbeLeft.prepareToPlay (newSampleRate);
    lfoProbeRight.prepareToPlay (newSampleRate);
    pitchProbe.prepareToPlay (newSampleRate);

    sampleRate = newSampleRate;
    monoBlend.reset (newSampleRate, (double) Crossfade::defaultSeconds);
    audioHasRun = false;
    tapping.store (tapWindowOpen()); // the window's length in samples follows the rate

    // Every stage hears every current value once, at the first preparation, so that no stage
    // starts out of step with its parameters (the note history's legato flag, for one, would
    // otherwise stay off under the default glide until the glide is touched). This comes after
    // the stages are prepared: a value a stage already holds then changes nothing, and the
    // gains that start at 0 keep their fade-in from silence instead of jumping to full level.
    if (! preparedOnce)
    {
        preparedOnce = true;
        handover.markAllDirty();
        handover.dispatchPending();
    }

    hostTransport.forget();
}

void GloamweaverAudioProcessor::releaseResources()
{
    wetBuffer.setSize (0, 0);
    sidechainSum.setSize (0, 0);
    phaseBuffer.setSize (0, 0);
    delayTimeBuffer.setSize (0, 0);
    timeComputerAdapter.release();
    stereoDelay.releaseResources();
    amWindow.releaseResources();
    preparedBlockSize = 0;
}

//==============================================================================
void GloamweaverAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Parameter changes since the last block reach the stages now, before anything runs.
    handover.dispatchPending();

    // A time or waveform setting that moved may make the delay time jump in this block. Both
    // flags are taken (and so cleared) every block.
    const auto timeSettingMoved = timeComputerAdapter.takeSettingMoved();
    const auto waveformMoved = lfo.takeSettingMoved();

    if (timeSettingMoved || waveformMoved)
        stereoDelay.crossfadeNextTimeJump();

    const int numSamples = buffer.getNumSamples();
    HostTransportMemory::Snapshot reported (getPlayHead());
    const auto position =
        hostTransport.resolve (retriveAudioPositionInfo (&reported), reported.hasPosition(), numSamples, sampleRate);

    // The work buffers hold preparedBlockSize samples. Hosts do not always keep their
    // promise of smaller blocks (a JACK server whose buffer grows, for one), so a larger
    // block is processed in slices that fit.
    if (numSamples <= preparedBlockSize || preparedBlockSize == 0)
    {
        processSlice (buffer, midi, position);
        return;
    }

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const int length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        sliceMidi.clear();
        sliceMidi.addEvents (midi, start, length, -start);

        auto slicePosition = position;
        const auto seconds = start / sampleRate;
        slicePosition.ppqPosition += seconds * position.bpm / 60.0;
        slicePosition.timeInSamples += start;
        slicePosition.timeInSeconds += seconds;

        processSlice (slice, sliceMidi, slicePosition);
    }
}

void GloamweaverAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                              const juce::AudioPlayHead::CurrentPositionInfo& position)
{
    const int n = buffer.getNumSamples();

    // 1. A pending reset runs first.
    if (pendingReset.load() != ResetType::none)
        resetAll();

    // The sizes of the work buffers are only valid after preparation.
    if (preparedBlockSize == 0)
        return;

    // 2. The main bus buffer.
    const int inCh = getChannelCountOfBus (true, 0);
    const int outCh = getChannelCountOfBus (false, 0);
    auto main = getBusBuffer (buffer, inCh > outCh, 0);
    const int mainChannels = main.getNumChannels();

    // 3. Transport: bpm, ppqPosition and isPlaying are used below.
    // 4. Incoming MIDI becomes the note stream.
    keysHistory.renderNewMidiMessages (midi, noteMidi);

    // 5. Tap tempo.
    handleTapTempo (midi, n);

    // Whether the LFO's values are read this block (see 7.-10.).
    const bool lfoRead = timeComputerAdapter.readsModulation() || lfoProbeLeft.enabled.load (std::memory_order_relaxed)
                         || lfoProbeRight.enabled.load (std::memory_order_relaxed) || ! lfo.isStateless();

    // 6. Side-chain source, summed to mono; read by the side-chain waveform and by the ducker only.
    if ((lfoRead && lfo.readsSideChain()) || ducker.isActive())
    {
        sidechainSum.clear();
        // Views only: copying an AudioBuffer would allocate.
        juce::AudioBuffer<float> sidechain;
        const juce::AudioBuffer<float>* source = &main;
        if (getBusCount (true) > 1)
        {
            sidechain = getBusBuffer (buffer, true, 1);
            if (sidechain.getNumChannels() > 0 && duckSidechainValue->load() > 0.5f)
                source = &sidechain;
        }

        auto* sum = sidechainSum.getWritePointer (0);
        const int last = source->getNumChannels() - 1;
        for (int ch = last; ch >= 0; --ch)
        {
            if (ch == last)
                juce::FloatVectorOperations::copy (sum, source->getReadPointer (ch), n);
            else
                juce::FloatVectorOperations::add (sum, source->getReadPointer (ch), n);
        }
    }

    // 7.-10. Phasor, LFO on a copy of the phases, LFO probes. The LFO's values are read by
    // the delay-time computer only while the modulation amount is not 0, and by the LFO probes
    // only while an editor shows them; the phases also by the amplitude window. A block that
    // nobody reads is skipped, keeping the state that later blocks start from: the phasor
    // still advances, and waveforms with a memory (sample and hold, side-chain) always run.
    if (lfoRead || amWindow.isActive())
    {
        // Without the window, the phases go straight where the LFO turns them into its values.
        const bool phasesRead = amWindow.isActive();
        auto& phases = phasesRead ? phaseBuffer : delayTimeBuffer;
        const double lfoRate = phasor.renderPhases (phases, n, position.bpm, position.ppqPosition, position.isPlaying);

        if (lfoRead)
        {
            if (phasesRead)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::copy (delayTimeBuffer.getWritePointer (ch), phaseBuffer.getReadPointer (ch), n);

            lfo.render (delayTimeBuffer, sidechainSum.getReadPointer (0), n, lfoRate, phasor.phasesAlike());

            lfoProbeLeft.update (delayTimeBuffer.getReadPointer (0), n);
            lfoProbeRight.update (delayTimeBuffer.getReadPointer (1), n);
        }
    }
    else
    {
        phasor.advance (n, position.bpm, position.ppqPosition, position.isPlaying);
    }

    // 11. Delay time, per sample and channel, in seconds.
    if (timeComputerAdapter.currentUnit == UnitsOfMeasure::Unit::bpm)
        timeComputerAdapter.updateSyncTime (position.bpm);
    timeComputerAdapter.processBlock (delayTimeBuffer, noteMidi, n);

    // 12. Pitch probe.
    if (n != 0)
        pitchProbe.update (delayTimeBuffer.getReadPointer (0), n);

    // 13. MIDI test impulse. Hosts send events before and after the block too: each lands on
    // the nearest sample inside it.
    if (midiImpulseValue->load() > 0.5f && n > 0)
    {
        for (const auto metadata : noteMidi)
        {
            const auto message = metadata.getMessage();
            if (message.isNoteOn())
            {
                const int at = juce::jlimit (0, n - 1, metadata.samplePosition);
                for (int ch = 0; ch < mainChannels; ++ch)
                    main.getWritePointer (ch)[at] += message.getFloatVelocity();
            }
        }
    }

    // 14. Manual test impulse; an empty block leaves the request pending.
    if (n != 0 && testImpulseRequested.exchange (false))
        for (int ch = 0; ch < mainChannels; ++ch)
            main.getWritePointer (ch)[0] += 0.9f;

    // Mono input needs more than one input channel (see 16.).
    const auto monoTarget = monoInputValue->load() > 0.5f && inCh > 1 ? 1.0f : 0.0f;

    // At rest (silence in, nothing moving, no tail left in the delay line) steps 15.-18. would
    // give +0 throughout: the delay line only writes +0 and moves on. The steps after run as
    // ever, on that silence.
    const bool silentInput = inputMaySkip (monoTarget) && isSilent (main, n);

    if (silentInput && stereoDelay.canSkipSilentBlock (delayTimeBuffer, n))
    {
        wetBuffer.clear();
        stereoDelay.skipSilentBlock (delayTimeBuffer, n);
        restedLastBlock = true;
    }
    else
    {
        restedLastBlock = false;
        processDelayPath (main, inCh, mainChannels, monoTarget, n, silentInput);
    }

    // 19. Amplitude window.
    amWindow.processBlock (phaseBuffer, wetBuffer, n);

    // 20. Ducking.
    ducker.processBlock (sidechainSum.getWritePointer (0), wetBuffer, n);

    // 21. Output mix.
    if (mainChannels > 0)
        outputMixer.mixOutput (main, wetBuffer, n);

    // 22. Safety clip. A non-finite sample would pass a plain clip, so it becomes silence.
    // At rest the mix is of zeros under finite gains: zeros, which the clip leaves alone.
    if (! restedLastBlock)
        for (int ch = 0; ch < mainChannels; ++ch)
            safetyClip (main.getWritePointer (ch), n);

    // 23. Output probes.
    if (mainChannels > 0)
    {
        outputProbeLeft.update (main.getReadPointer (0), n);
        outputProbeRight.update (main.getReadPointer (mainChannels - 1), n);
    }

    audioHasRun = true;
}

void GloamweaverAudioProcessor::processDelayPath (const juce::AudioBuffer<float>& main, int inCh, int mainChannels,
                                                  float monoTarget, int n, bool silentInput)
{
    // 15. Delay input: both delay channels from one input channel for a mono input.
    if (mainChannels > 0)
    {
        wetBuffer.copyFrom (0, 0, main, 0, 0, n);
        wetBuffer.copyFrom (1, 0, main, inCh > 0 ? juce::jmin (inCh, mainChannels) - 1 : 0, 0, n);
    }
    else
    {
        wetBuffer.clear (0, n);
    }

    // 16. Once audio has run, switching to a mono input crossfades the stereo and the mono
    // input over 10 ms.
    if (! audioHasRun)
        monoBlend.setCurrentAndTargetValue (monoTarget);
    else if (monoTarget != monoBlend.getTargetValue())
        monoBlend.setTargetValue (monoTarget);

    if (monoBlend.isSmoothing())
    {
        auto* left = wetBuffer.getWritePointer (0);
        auto* right = wetBuffer.getWritePointer (1);

        for (int i = 0; i < n; ++i)
        {
            const auto blend = monoBlend.getNextValue();
            const auto mono = (left[i] + right[i]) * 0.70710677f;
            left[i] += blend * (mono - left[i]);
            right[i] += blend * (mono - right[i]);
        }
    }
    else if (monoTarget != 0.0f)
    {
        wetBuffer.addFrom (0, 0, wetBuffer, 1, 0, n);
        wetBuffer.copyFrom (1, 0, wetBuffer, 0, 0, n);
        wetBuffer.applyGain (0, n, 0.70710677f);
    }

    // 17. Input level, on the delay path only.
    outputMixer.applyInputGain (wetBuffer, n);

    // 18. Delay line with the effect slot. After silence in, the delay line looks at what
    // it wrote, to learn when it is at rest.
    const int writeStart = stereoDelay.getWritePosition();
    stereoDelay.processBlock (wetBuffer, delayTimeBuffer, n);
    stereoDelay.trackSilence (writeStart, n, silentInput);
}

//==============================================================================
void GloamweaverAudioProcessor::seedRandomSources (juce::int64 seed)
{
    lfo.setSeed (seed);
    auto& slot = stereoDelay.getMultieffect();
    for (int i = 0; i < Multieffect::numEffects; ++i)
        if (auto* tape = dynamic_cast<Tape*> (&slot.getEffect (i)))
            tape->setSeed (seed);
}

void GloamweaverAudioProcessor::resetAll()
{
    if (pendingReset.load() == ResetType::panic)
    {
        setParameterAsGesture (P::feedbackName, parameters.getParameter (P::feedbackName)->getDefaultValue());
        setParameterAsGesture (P::FxSaturationName, parameters.getParameter (P::FxSaturationName)->getDefaultValue());
        // The new values reach the delay line before this block runs.
        handover.dispatchPending();
    }

    keysHistory.reset();
    stereoDelay.reset();
    ducker.reset();
    phasor.resetPhase();
    outputProbeLeft.resetEnvelope();
    outputProbeRight.resetEnvelope();
    pendingReset.store (ResetType::none);
}

void GloamweaverAudioProcessor::setParameterAsGesture (const juce::String& id, float normalisedValue)
{
    if (auto* parameter = parameters.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GloamweaverAudioProcessor();
}
