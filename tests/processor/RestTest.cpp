#include <gtest/gtest.h>

#include "ProcessorFixture.h"
#include "processor/PluginParameters.h"
#include "tests/support/ProcessorInternals.h"

#include <cstring>
#include <functional>
#include <vector>

namespace P = PluginParameters;

// A processor at rest skips its delay path. Each case renders one script twice, skipping on
// and off: an echo that dies away, a long stretch of silence, then something that must wake
// the processor (or something it must ride through), then silence again. The two outputs and
// the two rings must agree bit for bit; where the case expects it, the skip must have been
// taken before the event, and after it once the new tail has died.
namespace
{
constexpr int blockSize = 256;
constexpr int eventBlock = 250;  // 1.33 s at 48 kHz: the first echo train has long died
constexpr int totalBlocks = 520; // and the one the event starts dies before the end

struct RestCase
{
    const char* name;
    std::function<void (ProcessorRig&)> setUp;
    // Called before every block: may write the input, add MIDI or set parameters.
    std::function<void (ProcessorRig&, int block, juce::AudioBuffer<float>&, juce::MidiBuffer&)> atBlock;
    bool restsBeforeEvent = true;
    bool restsAtEnd = true;
};

struct Render
{
    std::vector<float> output;
    std::vector<float> ring;
    bool restedBeforeEvent = false, restedAtEnd = false;
};

Render render (const RestCase& c, bool skipping)
{
    ProcessorRig rig (48000.0, blockSize);
    rig.processor.seedRandomSources (7);
    internals (rig.processor).skipsAtRest = skipping;
    rig.set (P::TimeMSName, 20.0f);
    rig.set (P::feedbackName, 0.5f);
    c.setUp (rig);

    Render r;

    for (int b = 0; b < totalBlocks; ++b)
    {
        juce::MidiBuffer midi;
        auto& out = rig.run (
            blockSize,
            [&] (juce::AudioBuffer<float>& in)
            {
                if (b == 1) // the first echo train
                    for (int ch = 0; ch < in.getNumChannels(); ++ch)
                        in.setSample (ch, 10, 0.8f);

                c.atBlock (rig, b, in, midi);
            },
            midi);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            r.output.insert (r.output.end(), out.getReadPointer (ch), out.getReadPointer (ch) + blockSize);

        if (b == eventBlock - 1)
            r.restedBeforeEvent = internals (rig.processor).restedLastBlock;
    }

    r.restedAtEnd = internals (rig.processor).restedLastBlock;
    const auto& ring = internals (rig.processor).stereoDelay.getRing();
    for (int ch = 0; ch < 2; ++ch)
        r.ring.insert (r.ring.end(), ring.getReadPointer (ch), ring.getReadPointer (ch) + ring.getNumSamples());
    return r;
}

// Bit for bit: -0 against +0 counts as a difference.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b, size_t& firstDifference)
{
    if (a.size() != b.size())
    {
        firstDifference = 0;
        return false;
    }

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            firstDifference = i;
            return false;
        }

    return true;
}

void impulseAt (int block, int at, float value, int b, juce::AudioBuffer<float>& in)
{
    if (b == block)
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            in.setSample (ch, at, value);
}

const auto nothing = [] (ProcessorRig&) {};

const std::vector<RestCase> cases {
    { "first sound after rest", nothing,
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 100, 0.5f, b, in); } },
    { "tiny sound after rest", nothing,
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 255, 1.0e-30f, b, in); } },
    { "negative zero in", nothing,
      [] (ProcessorRig&, int b, auto& in, auto&)
      {
          if (b >= eventBlock && b < eventBlock + 4)
              for (int ch = 0; ch < in.getNumChannels(); ++ch)
                  in.setSample (ch, 3, -0.0f);
      } },
    { "sound in the left channel only", nothing,
      [] (ProcessorRig&, int b, auto& in, auto&)
      {
          if (b == eventBlock)
              in.setSample (0, 40, 0.3f);
      } },
    { "feedback moves at rest", nothing,
      [] (ProcessorRig& rig, int b, auto& in, auto&)
      {
          if (b == eventBlock)
              rig.set (P::feedbackName, -0.6f);
          impulseAt (eventBlock + 1, 0, 0.5f, b, in);
      } },
    { "time moves at rest", nothing,
      [] (ProcessorRig& rig, int b, auto& in, auto&)
      {
          if (b == eventBlock)
              rig.set (P::TimeMSName, 35.0f);
          impulseAt (eventBlock + 30, 0, 0.5f, b, in);
      } },
    { "output settings move at rest", nothing,
      [] (ProcessorRig& rig, int b, auto& in, auto&)
      {
          if (b == eventBlock)
          {
              rig.set (P::polarityName, 1.0f);
              rig.set (P::dryWetName, 0.8f);
              rig.set (P::inputGainName, -6.0f);
              rig.set (P::monoInName, 1.0f);
          }
          impulseAt (eventBlock + 1, 5, 0.5f, b, in);
      } },
    { "test impulse button at rest", nothing,
      [] (ProcessorRig& rig, int b, auto&, auto&)
      {
          if (b == eventBlock)
              rig.processor.testImpulseRequested = true;
      } },
    { "MIDI test impulse at rest", [] (ProcessorRig& rig) { rig.set (P::midiImpulseName, 1.0f); },
      [] (ProcessorRig&, int b, auto&, juce::MidiBuffer& midi)
      {
          if (b == eventBlock)
              midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.7f), 17);
      } },
    { "MIDI note sets the time at rest", [] (ProcessorRig& rig) { rig.set (P::TimeUnitName, 6.0f); },
      [] (ProcessorRig&, int b, auto& in, juce::MidiBuffer& midi)
      {
          if (b == eventBlock)
              midi.addEvent (juce::MidiMessage::noteOn (1, 90, 0.7f), 0);
          if (b == eventBlock + 20)
              midi.addEvent (juce::MidiMessage::noteOff (1, 90), 0);
          impulseAt (eventBlock + 10, 0, 0.5f, b, in);
      } },
    // The LFO moves the delay time all the time: silence read anywhere is still silence.
    { "LFO modulating the time", [] (ProcessorRig& rig) { rig.set (P::TimeModAmountName, 5.0f); },
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 0, 0.5f, b, in); } },
    // The modulation starts and stops at rest, the second echo train comes while it runs.
    { "modulation switched on and off at rest", nothing,
      [] (ProcessorRig& rig, int b, auto& in, auto&)
      {
          if (b == eventBlock)
              rig.set (P::TimeModAmountName, 10.0f);
          if (b == eventBlock + 60)
              rig.set (P::TimeModAmountName, 0.0f);
          impulseAt (eventBlock + 20, 0, 0.5f, b, in);
      } },
    { "amplitude window and sample-and-hold LFO",
      [] (ProcessorRig& rig)
      {
          rig.set (P::amAmountName, 1.0f);
          rig.set (P::lfoShapeName, 9.0f);
      },
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 0, 0.5f, b, in); } },
    // The ducker listens to the side-chain, which is not silent while the main input is.
    { "ducking from a side-chain at rest",
      [] (ProcessorRig& rig)
      {
          rig.set (P::duckAmountName, 1.0f);
          rig.set (P::duckThresholdName, -40.0f);
          rig.set (P::duckSidechainName, 1.0f);
      },
      [] (ProcessorRig&, int b, auto& in, auto&)
      {
          for (int ch = 2; ch < in.getNumChannels(); ++ch)
              for (int i = 0; i < in.getNumSamples(); ++i)
                  in.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (b * blockSize + i)));
          impulseAt (eventBlock + 5, 0, 0.5f, b, in);
      } },
    { "filters, allpass read, Fbk+Out",
      [] (ProcessorRig& rig)
      {
          rig.set (P::FxLPFName, 2000.0f);
          rig.set (P::FxHPFName, 300.0f);
          rig.set (P::interpolationName, 2.0f);
          rig.set (P::FxRoutingyName, 2.0f);
      },
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 7, 0.5f, b, in); } },
    // The tape flutters on its own: never at rest.
    { "tape in the loop",
      [] (ProcessorRig& rig)
      {
          rig.set (P::FxTypeName, 0.0f);
          rig.set (P::FxSaturationName, 0.5f);
          rig.set (P::FxRoutingyName, 1.0f);
      },
      [] (ProcessorRig&, int b, auto& in, auto&) { impulseAt (eventBlock, 0, 0.5f, b, in); }, false, false },
    // The effect fades out over the silence: the slot rests once it has.
    { "effect switched off at rest, oversampled",
      [] (ProcessorRig& rig)
      {
          rig.set (P::FxTypeName, 2.0f);
          rig.set (P::FxSaturationName, 0.7f);
          rig.set (P::FxRoutingyName, 1.0f);
          rig.set (P::oversamplingName, 2.0f);
      },
      [] (ProcessorRig& rig, int b, auto& in, auto&)
      {
          if (b == 120)
              rig.set (P::FxSaturationName, 0.0f);
          impulseAt (eventBlock, 0, 0.5f, b, in);
      } },
};
} // namespace

TEST (Rest, SkippingTheDelayPathChangesNoBit)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto full = render (c, false);
        const auto skipping = render (c, true);

        size_t at = 0;
        EXPECT_TRUE (sameBits (full.output, skipping.output, at)) << "output differs at " << at;
        EXPECT_TRUE (sameBits (full.ring, skipping.ring, at)) << "ring differs at " << at;
        EXPECT_FALSE (full.restedBeforeEvent || full.restedAtEnd);
        EXPECT_EQ (skipping.restedBeforeEvent, c.restsBeforeEvent);
        EXPECT_EQ (skipping.restedAtEnd, c.restsAtEnd);
    }
}
