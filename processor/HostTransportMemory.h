#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Keeps the host's transport between the blocks in which the host reports it.
//
// Some hosts report a position only when the transport changes (start, stop, relocation, a
// new tempo), and JUCE's LV2 wrapper forgets it at the start of every block, so from the
// second block on the processor would see no position and fall back to 120 bpm. Once a host
// has reported a position, blocks without one continue from it: the tempo and time signature
// stay, and while playing the sample, second and ppq counters advance by each block. A host
// that never reports a position is unaffected.
//
// Audio thread only.
class HostTransportMemory
{
public:
    using Position = juce::AudioPlayHead::CurrentPositionInfo;

    // What the host's play head reported for this block, asked once: a play head may answer
    // differently on a second call within the same block.
    struct Snapshot : juce::AudioPlayHead
    {
        explicit Snapshot (juce::AudioPlayHead* hostPlayHead)
        {
            if (hostPlayHead != nullptr)
                position = hostPlayHead->getPosition();
        }

        juce::Optional<PositionInfo> getPosition() const override { return position; }
        bool hasPosition() const { return position.hasValue(); }

        juce::Optional<PositionInfo> position;
    };

    // The position for a block of numSamples: `reported` when the host supplied one (which is
    // then remembered), otherwise the remembered one moved on, or `reported` (the defaults)
    // when the host never supplied any.
    Position resolve (const Position& reported, bool hostSupplied, int numSamples, double sampleRate)
    {
        if (hostSupplied)
        {
            known = true;
            next = reported;
        }
        else if (! known)
        {
            return reported;
        }

        const Position current = next;
        if (next.isPlaying && sampleRate > 0.0)
        {
            const double seconds = numSamples / sampleRate;
            next.timeInSamples += numSamples;
            next.timeInSeconds += seconds;
            next.ppqPosition += seconds * next.bpm / 60.0;
        }
        return current;
    }

    void forget() { known = false; }

private:
    bool known = false;
    Position next; // where the following block starts when the host says nothing
};
