// Host transport and tap tempo: the play head's position made safe to use, the tap window
// and the delay time that taps set.

#include "processor/PluginProcessor.h"

#include <cmath>

namespace P = PluginParameters;

namespace
{
double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

// Hosts have reported tempos and positions that are not finite numbers. Those would make the
// synchronised LFO's phase, and with it the delay time, NaN for good, so they never leave
// here: a tempo that is not a finite positive number is the 120 beats per minute used when a
// host gives none; a position that is not finite is 0; and without a finite musical position
// the transport counts as stopped, so that the LFO runs on at the tempo instead of locking to
// a position nobody knows.
juce::AudioPlayHead::CurrentPositionInfo GloamweaverAudioProcessor::retriveAudioPositionInfo (juce::AudioPlayHead* playHead) const
{
    juce::AudioPlayHead::CurrentPositionInfo info;
    info.resetToDefault();
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.frameRate = juce::AudioPlayHead::fps23976;

    if (playHead == nullptr)
        return info;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return info;

    if (const auto sig = position->getTimeSignature())
    {
        info.timeSigNumerator = sig->numerator;
        info.timeSigDenominator = sig->denominator;
    }
    if (const auto loop = position->getLoopPoints())
    {
        info.ppqLoopStart = finiteOr (loop->ppqStart, 0.0);
        info.ppqLoopEnd = finiteOr (loop->ppqEnd, 0.0);
    }
    if (const auto rate = position->getFrameRate())
        info.frameRate = *rate;
    if (const auto seconds = position->getTimeInSeconds())
        info.timeInSeconds = finiteOr (*seconds, 0.0);
    if (const auto barStart = position->getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = finiteOr (*barStart, 0.0);

    bool positionKnown = true;
    if (const auto ppq = position->getPpqPosition())
    {
        positionKnown = std::isfinite (*ppq);
        info.ppqPosition = finiteOr (*ppq, 0.0);
    }
    if (const auto origin = position->getEditOriginTime())
        info.editOriginTime = finiteOr (*origin, 0.0);
    if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
        info.bpm = *bpm;
    if (const auto samples = position->getTimeInSamples())
        info.timeInSamples = *samples;

    info.isPlaying = position->getIsPlaying() && positionKnown;
    info.isRecording = position->getIsRecording();
    info.isLooping = position->getIsLooping();
    return info;
}

namespace
{
std::uint32_t tapWindowLength (double sampleRate)
{
    return (std::uint32_t) (int) (10.0 * sampleRate * 0.5);
}
} // namespace

bool GloamweaverAudioProcessor::tapWindowOpen() const noexcept
{
    return tapCounter < tapWindowLength (sampleRate);
}

bool GloamweaverAudioProcessor::anyMidiTap (juce::MidiBuffer& midi) const
{
    if (midiTapValue->load() <= 0.5f)
        return false;

    for (const auto metadata : midi)
        if (metadata.getMessage().isNoteOn (false))
            return true;

    return false;
}

void GloamweaverAudioProcessor::handleTapTempo (juce::MidiBuffer& midi, int n)
{
    if (tapWindowOpen())
    {
        if (midiTapValue->load() > 0.5f)
        {
            if (midi.isEmpty())
            {
                tapCounter += (std::uint32_t) n;
            }
            else
            {
                int last = 0;
                for (const auto metadata : midi)
                {
                    if (! metadata.getMessage().isNoteOn (false))
                        continue;

                    // An event outside the block counts from the nearest end of it.
                    const int p = juce::jlimit (0, n, metadata.samplePosition);
                    tapCounter = tapCounter + (std::uint32_t) (p - last);
                    updateTimeMSParam ((float) (tapCounter * 1000.0 / sampleRate));
                    tapCounter = 0;
                    last = p;
                }
                tapCounter += (std::uint32_t) (n - last);
            }
        }
        else
        {
            if (tapCounter != 0 && tapRequested.load())
            {
                updateTimeMSParam ((float) (tapCounter * 1000.0 / sampleRate));
                tapCounter = 0;
            }
            tapCounter += (std::uint32_t) n;
        }
    }
    else if (tapRequested.load() || anyMidiTap (midi))
    {
        tapCounter = 0;
    }

    tapRequested.store (false);
    tapping.store (tapWindowOpen());
}

void GloamweaverAudioProcessor::updateTimeMSParam (float milliseconds)
{
    using UnitsOfMeasure::Unit;
    auto* unit = parameters.getParameter (P::TimeUnitName);
    if (UnitsOfMeasure::unitOf (unit->convertFrom0to1 (unit->getValue())) != Unit::milliseconds)
        setParameterAsGesture (P::TimeUnitName, unit->convertTo0to1 (UnitsOfMeasure::valueOf (Unit::milliseconds)));

    auto* time = parameters.getParameter (P::TimeMSName);
    setParameterAsGesture (P::TimeMSName, time->convertTo0to1 (milliseconds));
}
