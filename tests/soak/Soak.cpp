// An hour of 48 kHz audio, rendered faster than real time by two processors side by side:
//
//  - the stressed one plays a steady program for its first two minutes, then a new random
//    program every 30 s, each one pushed further: feedback 0.99 through the Tape in the
//    feedback path, the LFO at full depth on the delay time, the time following MIDI notes,
//    or all three at once; for its last two minutes the steady program again;
//  - the steady one plays the steady program all hour long.
//
// Both hear an impulse every 2 s (the stressed one also a tone, noise bursts, a pulsing
// side-chain and notes while its programs change). Checks, each printed with its figures:
//  - the wet signal (before the final clip, which would hide a runaway or a NaN) stays finite
//    and below wetLimit throughout;
//  - the echo level of the steady program in minute 1 and minute 59 agrees within 0.1 dB, in
//    both processors (the stressed one has been through 56 minutes of programs in between);
//  - the processing cost per block, in thread CPU time, of minute 59 is within 10 % of that of
//    minute 1, in both processors;
//  - the whole hour renders faster than real time.
//
// Usage: gloamweaver_soak [minutes]   (default 60, at least 5). Exit code 0 when every check holds.

#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorInternals.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace P = PluginParameters;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int samplesPerMinute = 48000 * 60;
constexpr int impulseEvery = 2 * 48000;
constexpr float wetLimit = 1000.0f;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void set (GloamweaverAudioProcessor& processor, const juce::String& id, float value)
{
    auto* param = processor.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Tape in the feedback path, a gentle sine on the time, the wet signal alone at the output.
juce::MemoryBlock steadyProgram()
{
    GloamweaverAudioProcessor processor;
    set (processor, P::dryWetName, 1.0f);
    set (processor, P::TimeMSName, 300.0f);
    set (processor, P::feedbackName, 0.6f);
    set (processor, P::FxTypeName, 0.0f);     // Tape
    set (processor, P::FxRoutingyName, 1.0f); // in the feedback path
    set (processor, P::FxSaturationName, 0.5f);
    set (processor, P::lfoSpeedHzName, 0.5f);
    set (processor, P::TimeModAmountName, 3.0f); // ms
    // The allpass read: a linear read weighs each echo by where between two samples it falls,
    // and with the LFO's period a multiple of the impulse train's, a rounding of the LFO rate
    // shifts those places slowly over the hour (0.2 dB), which would hide a drift of our own.
    set (processor, P::interpolationName, 2.0f);
    juce::MemoryBlock state;
    processor.writeState (state, "Soak steady program");
    return state;
}

// What one processor measured in one minute.
struct Minute
{
    double energy = 0.0; // sum of squares of the output, both channels
    double cpu = 0.0;    // thread CPU seconds spent in processBlock
    int blocks = 0;
    float wetPeak = 0.0f; // before the final clip
    float outPeak = 0.0f;
    bool finite = true;

    double echoDb() const { return 10.0 * std::log10 (energy / (2.0 * samplesPerMinute) + 1.0e-30); }
    double microsecondsPerBlock() const { return 1.0e6 * cpu / juce::jmax (1, blocks); }
};

struct Player
{
    explicit Player (juce::int64 seed)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.seedRandomSources (seed);
        internals (processor).random.setSeed (seed);
        buffer.setSize (4, blockSize);
        midi.ensureSize (256);
    }

    void load (const juce::MemoryBlock& state) { processor.setStateInformation (state.getData(), (int) state.getSize()); }

    void process (Minute& minute)
    {
        const double before = threadSeconds();
        processor.processBlock (buffer, midi);
        minute.cpu += threadSeconds() - before;
        ++minute.blocks;

        auto& wet = internals (processor).wetBuffer;
        blockWetPeak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float w = wet.getSample (ch, i), y = buffer.getSample (ch, i);
                minute.finite = minute.finite && std::isfinite (w) && std::isfinite (y);
                blockWetPeak = juce::jmax (blockWetPeak, std::abs (w));
                minute.outPeak = juce::jmax (minute.outPeak, std::abs (y));
                minute.energy += (double) y * (double) y;
            }
        }
        minute.wetPeak = juce::jmax (minute.wetPeak, blockWetPeak);
    }

    // The settings that decide how the delay loop behaves, for the log.
    juce::String describeLoop()
    {
        juce::String text;
        for (const auto* id :
             { &P::feedbackName, &P::crosstalkName, &P::FxTypeName, &P::FxRoutingyName, &P::FxSaturationName, &P::FxLPFName,
               &P::FxHPFName, &P::TimeUnitName, &P::TimeModAmountName, &P::interpolationName, &P::oversamplingName })
            text << *id << "=" << processor.parameters.getParameter (*id)->getCurrentValueAsText() << " ";
        return text;
    }

    GloamweaverAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float blockWetPeak = 0.0f;
};

// One of the stressed processor's programs: a random one, pushed in one of four ways.
void pushedRandomProgram (GloamweaverAudioProcessor& processor, int index, juce::Random& random)
{
    processor.randomizeParameters();
    const int way = index % 4;

    if (way == 0 || way == 3)
    {
        set (processor, P::FxTypeName, 0.0f);
        set (processor, P::FxRoutingyName, 1.0f);
        set (processor, P::feedbackName, 0.99f);
    }
    if (way == 1 || way == 3)
    {
        set (processor, P::lfoShapeName, (float) random.nextInt (Waveforms::waveformChoices.size()));
        set (processor, P::TimeModAmountName, 12000.0f);
    }
    if (way == 2 || way == 3)
        set (processor, P::TimeUnitName, (float) UnitsOfMeasure::UnitChoices.indexOf ("MIDI"));
}

bool check (bool holds, const char* what)
{
    std::printf ("%s: %s\n", holds ? "ok  " : "FAIL", what);
    return holds;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const int minutes = argc > 1 ? std::atoi (argv[1]) : 60;
    if (minutes < 5)
    {
        std::fprintf (stderr, "usage: %s [minutes, at least 5]\n", argv[0]);
        return 2;
    }

    const auto steady = steadyProgram();
    Player stressed (1), calm (2);
    stressed.load (steady);
    calm.load (steady);

    juce::Random random (3);
    std::vector<Minute> stressMinutes ((size_t) minutes), calmMinutes ((size_t) minutes);
    const juce::int64 totalSamples = (juce::int64) minutes * samplesPerMinute;
    const juce::int64 changesFrom = 2 * (juce::int64) samplesPerMinute;
    const juce::int64 changesUntil = totalSamples - changesFrom;
    int programs = 0;
    float programWetPeak = 0.0f; // of the stressed processor's current program
    juce::String program = "steady";
    juce::int64 nextNoteOff = -1;
    int heldNote = 60;

    std::printf ("minute  echo dB (stressed, steady)  us/block (stressed, steady)  wet peak  out peak\n");
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 start = 0; start < totalSamples; start += blockSize)
    {
        const auto minute = (size_t) (start / samplesPerMinute);
        const bool changing = start >= changesFrom && start < changesUntil;

        const bool newProgram = changing && (start - changesFrom) % (30 * 48000) < blockSize;
        const bool backToSteady = start >= changesUntil && start - changesUntil < blockSize;
        if ((newProgram || backToSteady) && programWetPeak > wetLimit)
            std::printf ("wet peak %.4g in the program before %.1f s: %s\n", programWetPeak, (double) start / sampleRate,
                         program.toRawUTF8());
        if (newProgram || backToSteady)
            programWetPeak = 0.0f;

        if (newProgram)
        {
            pushedRandomProgram (stressed.processor, programs++, random);
            program = stressed.describeLoop();
        }
        else if (backToSteady)
        {
            stressed.load (steady);
            program = "steady";
        }

        stressed.buffer.clear();
        calm.buffer.clear();
        stressed.midi.clear();
        calm.midi.clear();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = start + i;
            const float impulse = t % impulseEvery == 0 ? 0.5f : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                calm.buffer.setSample (ch, i, impulse);
                stressed.buffer.setSample (ch, i, impulse);
            }

            if (! changing)
                continue;

            // Music of a sort: a tone, noise bursts, a pulsing side-chain, notes.
            const float tone = 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) t / sampleRate);
            const float burst = (t % 144000) < 4800 ? 0.25f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f;
            stressed.buffer.setSample (0, i, impulse + tone + burst);
            stressed.buffer.setSample (1, i, impulse - tone + burst);
            const float pulse = (t / 12000) % 2 == 0 ? 0.6f : 0.0f;
            stressed.buffer.setSample (2, i, pulse * random.nextFloat());
            stressed.buffer.setSample (3, i, pulse);

            if (t % 17760 == 0)
            {
                heldNote = 36 + random.nextInt (48);
                stressed.midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, (juce::uint8) (20 + random.nextInt (100))), i);
                nextNoteOff = t + 4000 + random.nextInt (20000);
            }
            if (t == nextNoteOff)
                stressed.midi.addEvent (juce::MidiMessage::noteOff (1, heldNote), i);
            if (t % 1440000 == 1000)
                stressed.midi.addEvent (juce::MidiMessage::allNotesOff (1), i);
        }

        stressed.process (stressMinutes[minute]);
        programWetPeak = juce::jmax (programWetPeak, stressed.blockWetPeak);
        calm.process (calmMinutes[minute]);

        if ((start + blockSize) % samplesPerMinute < blockSize)
        {
            const auto& s = stressMinutes[minute];
            const auto& c = calmMinutes[minute];
            std::printf ("%6d  %8.3f %8.3f              %8.2f %8.2f               %8.3f  %8.3f%s\n", (int) minute, s.echoDb(),
                         c.echoDb(), s.microsecondsPerBlock(), c.microsecondsPerBlock(), juce::jmax (s.wetPeak, c.wetPeak),
                         juce::jmax (s.outPeak, c.outPeak), s.finite && c.finite ? "" : "  NON-FINITE");
            std::fflush (stdout);
        }
    }

    const double wallSeconds = 0.001 * (juce::Time::getMillisecondCounterHiRes() - wallStart);
    const double audioSeconds = (double) totalSamples / sampleRate;

    bool finite = true;
    float wetPeak = 0.0f, outPeak = 0.0f;
    double cpu = 0.0;
    for (const auto* list : { &stressMinutes, &calmMinutes })
        for (const auto& m : *list)
        {
            finite = finite && m.finite;
            wetPeak = juce::jmax (wetPeak, m.wetPeak);
            outPeak = juce::jmax (outPeak, m.outPeak);
            cpu += m.cpu;
        }

    const auto first = (size_t) 1, last = (size_t) minutes - 1;
    std::printf ("\n%d min of audio (x2 processors, %d programs) in %.1f s wall, %.1f s CPU in processBlock: %.1fx real time\n",
                 minutes, programs, wallSeconds, cpu, audioSeconds / wallSeconds);
    std::printf ("echo of the impulse train, minute %d / minute %d: stressed %.3f / %.3f dB, steady %.3f / %.3f dB\n",
                 (int) first, (int) last, stressMinutes[first].echoDb(), stressMinutes[last].echoDb(),
                 calmMinutes[first].echoDb(), calmMinutes[last].echoDb());
    std::printf ("cost per block, minute %d / minute %d: stressed %.2f / %.2f us, steady %.2f / %.2f us\n", (int) first,
                 (int) last, stressMinutes[first].microsecondsPerBlock(), stressMinutes[last].microsecondsPerBlock(),
                 calmMinutes[first].microsecondsPerBlock(), calmMinutes[last].microsecondsPerBlock());
    std::printf ("peak level: wet (before the final clip) %.3f, output %.3f\n\n", wetPeak, outPeak);

    auto costRatio = [&] (const std::vector<Minute>& m)
    { return m[last].microsecondsPerBlock() / m[first].microsecondsPerBlock(); };

    bool ok = true;
    ok &= check (finite, "wet signal and output finite throughout");
    ok &= check (wetPeak <= wetLimit, "wet signal bounded throughout");
    ok &= check (std::abs (stressMinutes[last].echoDb() - stressMinutes[first].echoDb()) <= 0.1,
                 "stressed: echo level steady within 0.1 dB");
    ok &= check (std::abs (calmMinutes[last].echoDb() - calmMinutes[first].echoDb()) <= 0.1,
                 "steady: echo level steady within 0.1 dB");
    ok &= check (std::abs (costRatio (stressMinutes) - 1.0) <= 0.1,
                 "stressed: cost per block of the last minute within 10 % of the first's");
    ok &= check (std::abs (costRatio (calmMinutes) - 1.0) <= 0.1,
                 "steady: cost per block of the last minute within 10 % of the first's");
    ok &= check (wallSeconds < audioSeconds, "faster than real time");
    return ok ? 0 : 1;
}
