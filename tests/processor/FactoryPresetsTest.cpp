// The factory presets, as the generator wrote them into the build folder: enough of them in
// enough banks, each loading with its own name and description, each making sound, dying away
// after the input stops and sitting at the loudness of the default program.

#include <gtest/gtest.h>

#include "tests/processor/ProcessorFixture.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>
#include <vector>

namespace
{
juce::Array<juce::File> factoryPresetFiles()
{
    return juce::File (GW_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, true, "*.xml");
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}
} // namespace

TEST (FactoryPresets, AtLeastSixteenInFourBanksWithNamesAndDescriptions)
{
    const auto files = factoryPresetFiles();
    EXPECT_GE (files.size(), 16);

    juce::StringArray banks;
    for (const auto& file : files)
    {
        banks.addIfNotAlreadyThere (file.getParentDirectory().getFileName());

        auto xml = readPresetXml (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        EXPECT_EQ (xml->getTagName(), "GloamweaverParameters");
        EXPECT_EQ (xml->getStringAttribute ("ProgramName"), file.getFileNameWithoutExtension());
        EXPECT_GT (xml->getStringAttribute ("ProgramDescription").length(), 60) << file.getFileName();
        EXPECT_FALSE (xml->getStringAttribute ("ProgramDescription").startsWith ("Current settings")) << file.getFileName();
    }
    EXPECT_GE (banks.size(), 4) << banks.joinIntoString (", ");
}

// Each preset is loaded as a host would load a saved session, then plays one second of noise
// bursts ending with a burst (with a held MIDI note for the presets that follow notes) and two seconds of silence.
// The echoes must be finite, inside the output range and audible after the input stops.
TEST (FactoryPresets, EveryPresetLoadsAndMakesSound)
{
    const auto files = factoryPresetFiles();
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto xml = readPresetXml (file);
        ASSERT_NE (xml, nullptr);

        ProcessorRig rig (48000.0, 512);
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        rig.processor.setStateInformation (data.getData(), (int) data.getSize());

        EXPECT_EQ (rig.processor.presetsHandler.programName, xml->getStringAttribute ("ProgramName"));
        EXPECT_EQ (rig.processor.presetsHandler.programDescription, xml->getStringAttribute ("ProgramDescription"));

        juce::Random random (7);
        const int inputBlocks = 88; // eleven bursts of eight blocks, the last one sounding
        const int totalBlocks = 3 * 48000 / 512;
        float tailPeak = 0.0f;
        bool finiteAndInRange = true;

        for (int block = 0; block < totalBlocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

            auto& out = rig.run (
                512,
                [&] (juce::AudioBuffer<float>& b)
                {
                    if (block >= inputBlocks)
                        return;
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < b.getNumSamples(); ++i)
                            b.setSample (ch, i, (block / 8) % 2 == 0 ? 0.3f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
                },
                midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float x = out.getSample (ch, i);
                    finiteAndInRange = finiteAndInRange && std::isfinite (x) && std::abs (x) <= 2.0f;
                    if (block >= inputBlocks)
                        tailPeak = std::max (tailPeak, std::abs (x));
                }
        }

        EXPECT_TRUE (finiteAndInRange);
        EXPECT_GT (tailPeak, 1.0e-3f) << "no echo after the input stopped";
    }
}

//==============================================================================
// How each preset sounds against the default program on two pieces of music made here: a
// plucked phrase and a drum loop, four seconds each, followed by sixteen seconds of silence.
// For each, the whole processor runs block by block as in a host; the figures are the
// integrated loudness (EBU R128, by libebur128) against the default program's on the same
// material, the time from the end of the input until the output stays 60 dB below its
// loudest moment, and the largest sample.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int inputSeconds = 4;
constexpr int tailSeconds = 16;
constexpr int inputLength = inputSeconds * (int) rate;
constexpr int totalLength = (inputSeconds + tailSeconds) * (int) rate;

struct Material
{
    const char* name;
    juce::AudioBuffer<float> audio; // stereo, inputLength samples
    juce::MidiBuffer midi;          // note-ons and note-offs at sample positions
};

// Both pieces peak at -6 dBFS, the headroom a mix leaves for what an effect adds.
void normalise (juce::AudioBuffer<float>& audio)
{
    audio.applyGain (0.5f / audio.getMagnitude (0, audio.getNumSamples()));
}

float noteToHz (int note)
{
    return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f);
}

// Eight plucked notes (a decaying tone of four harmonics each, the upper ones dying sooner),
// each also played as a MIDI note, ending in silence before the input stops.
Material pluckedPhrase()
{
    Material m { "phrase", juce::AudioBuffer<float> (2, inputLength), {} };
    m.audio.clear();
    const int notes[] = { 57, 60, 64, 69, 67, 64, 62, 60 };
    const double spacing = 0.45;

    for (int n = 0; n < 8; ++n)
    {
        const int start = (int) (n * spacing * rate);
        const int end = n < 7 ? (int) ((n + 1) * spacing * rate) : (int) (3.8 * rate);
        const float f = noteToHz (notes[n]);
        m.midi.addEvent (juce::MidiMessage::noteOn (1, notes[n], (juce::uint8) 100), start);
        m.midi.addEvent (juce::MidiMessage::noteOff (1, notes[n]), end - 1);

        for (int i = start; i < (int) (3.8 * rate); ++i)
        {
            const float t = (float) (i - start) / (float) rate;
            float x = 0.0f;
            for (int h = 1; h <= 4; ++h)
                x += std::sin (juce::MathConstants<float>::twoPi * f * (float) h * t) * std::exp (-t * (3.0f + 4.0f * (float) h))
                     / (float) h;
            x *= 0.35f * std::min (1.0f, t * 2000.0f); // 0.5 ms attack
            m.audio.addSample (0, i, x);
            m.audio.addSample (1, i, x);
        }
    }
    // The last note is cut with a short fade well before the input ends.
    for (int i = (int) (3.7 * rate); i < inputLength; ++i)
    {
        const float g = std::max (0.0f, 1.0f - (float) (i - (int) (3.7 * rate)) / (float) (0.1 * rate));
        m.audio.setSample (0, i, m.audio.getSample (0, i) * g);
        m.audio.setSample (1, i, m.audio.getSample (1, i) * g);
    }
    normalise (m.audio);
    return m;
}

// Two bars at 120 BPM: kick (falling sine), snare (noise and tone), closed hi-hat on every
// eighth (differentiated noise); a MIDI note on every beat. Seeded, so every run is the same.
Material drumLoop()
{
    Material m { "drums", juce::AudioBuffer<float> (2, inputLength), {} };
    m.audio.clear();
    juce::Random random (19);
    const int eighth = (int) (0.25 * rate);
    const int lastHit = (int) (3.6 * rate);

    auto addHit = [&] (int start, auto&& voice, int length)
    {
        for (int i = start; i < std::min (start + length, lastHit + eighth); ++i)
        {
            const float x = voice ((float) (i - start) / (float) rate);
            m.audio.addSample (0, i, x);
            m.audio.addSample (1, i, x);
        }
    };

    for (int step = 0; step < 15; ++step)
    {
        const int start = step * eighth;
        if (step % 2 == 0)
        {
            m.midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), start);
            m.midi.addEvent (juce::MidiMessage::noteOff (1, 45), start + eighth);
        }

        if (step % 4 == 0 || step == 11)
        {
            float phase = 0.0f;
            addHit (
                start,
                [&] (float t)
                {
                    phase += juce::MathConstants<float>::twoPi * (50.0f + 90.0f * std::exp (-t * 30.0f)) / (float) rate;
                    return 0.7f * std::sin (phase) * std::exp (-t * 7.0f);
                },
                eighth);
        }
        if (step % 4 == 2)
            addHit (
                start,
                [&] (float t)
                {
                    return (0.3f * (2.0f * random.nextFloat() - 1.0f)
                            + 0.25f * std::sin (juce::MathConstants<float>::twoPi * 185.0f * t))
                           * std::exp (-t * 18.0f);
                },
                eighth);

        float previous = 0.0f;
        addHit (
            start,
            [&] (float t)
            {
                const float noise = 2.0f * random.nextFloat() - 1.0f;
                const float x = 0.5f * (noise - previous);
                previous = noise;
                return 0.2f * x * std::exp (-t * 60.0f);
            },
            eighth);
    }
    normalise (m.audio);
    return m;
}

struct Figures
{
    double loudness = 0.0;    // LUFS
    double tailSeconds = 0.0; // beyond tailSeconds when it never decays within the render
    double peakDb = 0.0;
    bool finite = true;
};

// Runs the processor (already loaded with its program) over the material and the silence after it.
Figures measure (ProcessorRig& rig, const Material& material)
{
    rig.processor.seedRandomSources (1);
    std::vector<float> left ((size_t) totalLength), right ((size_t) totalLength);
    Figures f;

    for (int start = 0; start < totalLength; start += blockSize)
    {
        const int n = std::min (blockSize, totalLength - start);
        juce::MidiBuffer midi;
        for (const auto event : material.midi)
            if (event.samplePosition >= start && event.samplePosition < start + n)
                midi.addEvent (event.getMessage(), event.samplePosition - start);

        auto& out = rig.run (
            n,
            [&] (juce::AudioBuffer<float>& b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n && start + i < inputLength; ++i)
                        b.setSample (ch, i, material.audio.getSample (ch, start + i));
            },
            midi);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) (start + i)] = out.getSample (0, i);
            right[(size_t) (start + i)] = out.getSample (1, i);
        }
    }

    float peak = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
    {
        f.finite = f.finite && std::isfinite (left[i]) && std::isfinite (right[i]);
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    }
    f.peakDb = 20.0 * std::log10 (std::max (peak, 1.0e-9f));

    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> meter (ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I),
                                                                     [] (ebur128_state* s) { ebur128_destroy (&s); });
    std::vector<float> interleaved ((size_t) totalLength * 2);
    for (size_t i = 0; i < left.size(); ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) totalLength);
    ebur128_loudness_global (meter.get(), &f.loudness);

    // Mean power over 50 ms windows every 10 ms; the tail ends with the last window after the
    // input that lies within 60 dB of the loudest one.
    const int window = (int) (0.05 * rate), hop = (int) (0.01 * rate);
    std::vector<double> power;
    for (int s = 0; s + window <= totalLength; s += hop)
    {
        double sum = 0.0;
        for (int i = s; i < s + window; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        power.push_back (sum / (2.0 * window));
    }
    const double loudest = *std::max_element (power.begin(), power.end());
    int lastAudible = -1;
    for (int w = 0; w < (int) power.size(); ++w)
        if (power[(size_t) w] > loudest * 1.0e-6)
            lastAudible = w;
    const double end = (double) (lastAudible * hop + window) / rate;
    f.tailSeconds = lastAudible == (int) power.size() - 1 ? (double) tailSeconds + 1.0 : std::max (0.0, end - inputSeconds);
    return f;
}

// The tail a preset's description allows: "... N seconds ..." where it says so, else 15 s.
double allowedTail (const juce::String& description)
{
    std::smatch match;
    const auto text = description.toStdString();
    if (std::regex_search (text, match, std::regex (R"((\d+) seconds)")))
        return std::stod (match[1].str());
    return 15.0;
}
} // namespace

TEST (FactoryPresets, DecayAndLoudnessMatchTheDefaultProgram)
{
    const auto files = factoryPresetFiles();
    ASSERT_FALSE (files.isEmpty());
    const Material materials[] = { pluckedPhrase(), drumLoop() };

    double reference[2];
    for (int m = 0; m < 2; ++m)
    {
        ProcessorRig rig (rate, blockSize);
        const auto f = measure (rig, materials[m]);
        reference[m] = f.loudness;
        std::cout << "default program, " << materials[m].name << ": " << f.loudness << " LUFS, tail " << f.tailSeconds
                  << " s, peak " << f.peakDb << " dBFS\n";
    }

    std::ostringstream table;
    table << "preset                       | phrase: LU   tail s  peak dBFS | drums: LU   tail s  peak dBFS\n";
    table << std::fixed << std::setprecision (1);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        const auto name = file.getFileNameWithoutExtension();
        table << std::left << std::setw (28) << name.toStdString() << std::right << " |";

        for (int m = 0; m < 2; ++m)
        {
            ProcessorRig rig (rate, blockSize);
            rig.processor.setStateInformation (data.getData(), (int) data.getSize());
            const auto limit = allowedTail (rig.processor.presetsHandler.programDescription);
            const auto f = measure (rig, materials[m]);
            const auto relative = f.loudness - reference[m];

            table << std::setw (10) << relative << std::setw (8);
            if (f.tailSeconds > tailSeconds)
                table << ">16";
            else
                table << f.tailSeconds;
            table << std::setw (10) << f.peakDb << (m == 0 ? " |" : "\n");

            SCOPED_TRACE (materials[m].name);
            EXPECT_TRUE (f.finite);
            EXPECT_NEAR (relative, 0.0, 3.0) << "LU against the default program";
            EXPECT_LE (f.tailSeconds, limit) << "seconds to -60 dB after the input stops";
            EXPECT_LE (f.peakDb, 0.0) << "dBFS";
        }
    }

    std::cout << table.str();
}

namespace
{
// Loads a factory preset by name into a prepared processor.
void loadPreset (ProcessorRig& rig, const juce::String& name)
{
    for (const auto& file : factoryPresetFiles())
    {
        if (file.getFileNameWithoutExtension() != name)
            continue;
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        rig.processor.setStateInformation (data.getData(), (int) data.getSize());
        return;
    }
    FAIL() << "no preset " << name;
}

// Runs the processor for the given length with an input written by fill at absolute positions;
// returns the output's two channels.
template <typename Fill>
std::array<std::vector<float>, 2> runFor (ProcessorRig& rig, int length, Fill&& fill)
{
    std::array<std::vector<float>, 2> out { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        auto& b = rig.run (n, [&] (juce::AudioBuffer<float>& buffer) { fill (buffer, start, n); });
        for (int ch = 0; ch < 2; ++ch)
            std::copy (b.getReadPointer (ch), b.getReadPointer (ch) + n, out[(size_t) ch].begin() + start);
    }
    return out;
}
} // namespace

// The window of "Tremolo Echo" closes on the eighth-note grid, where the quarter-note echoes
// of notes played on the beat land. An impulse on the beat, two seconds after the start of the
// transport (once the delay time has glided to its setting), must still be heard in its first
// echo, on one side at least half as loud as with the window off.
TEST (FactoryPresets, TremoloEchoKeepsTheEchoesOfNotesOnTheBeat)
{
    const int impulseAt = 2 * (int) rate;
    float level[2] = {};
    int echoAt = 0;
    for (int windowed = 0; windowed < 2; ++windowed)
    {
        ProcessorRig rig (rate, blockSize);
        loadPreset (rig, "Tremolo Echo");
        rig.processor.seedRandomSources (1);
        if (windowed == 0)
            rig.set ("amAmount", 0.0f);

        const auto out = runFor (rig, 4 * (int) rate,
                                 [&] (juce::AudioBuffer<float>& b, int start, int n)
                                 {
                                     if (impulseAt >= start && impulseAt < start + n)
                                         for (int ch = 0; ch < 2; ++ch)
                                             b.setSample (ch, impulseAt - start, 1.0f);
                                 });

        // The first echo is the loudest sound after the dry impulse.
        if (windowed == 0)
            for (int i = echoAt = impulseAt + (int) (0.01 * rate); i < (int) out[0].size(); ++i)
                if (std::abs (out[0][(size_t) i]) > std::abs (out[0][(size_t) echoAt]))
                    echoAt = i;

        const int around = (int) (0.005 * rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = echoAt - around; i < echoAt + around; ++i)
                level[windowed] = std::max (level[windowed], std::abs (out[(size_t) ch][(size_t) i]));
    }

    std::cout << "first echo " << echoAt - impulseAt << " samples after the impulse: " << level[0] << " without window, "
              << level[1] << " with\n";
    EXPECT_GT (echoAt - impulseAt, (int) (0.1 * rate));
    EXPECT_GE (level[1], 0.5f * level[0]);
}

// "Tape Loop Drift" promises repeats that drift in the stereo field: its two channels, fed the
// same phrase, must differ in the tail (a correlation clearly below 1).
TEST (FactoryPresets, TapeLoopDriftDriftsApartInStereo)
{
    ProcessorRig rig (rate, blockSize);
    loadPreset (rig, "Tape Loop Drift");
    rig.processor.seedRandomSources (1);
    const auto phrase = pluckedPhrase();

    const auto out = runFor (rig, inputLength + 4 * (int) rate,
                             [&] (juce::AudioBuffer<float>& b, int start, int n)
                             {
                                 for (int ch = 0; ch < 2; ++ch)
                                     for (int i = 0; i < n && start + i < inputLength; ++i)
                                         b.setSample (ch, i, phrase.audio.getSample (ch, start + i));
                             });

    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = (size_t) inputLength; i < out[0].size(); ++i)
    {
        lr += (double) out[0][i] * out[1][i];
        ll += (double) out[0][i] * out[0][i];
        rr += (double) out[1][i] * out[1][i];
    }
    const double correlation = lr / std::sqrt (ll * rr);
    std::cout << "left/right correlation of the tail: " << correlation << "\n";
    EXPECT_LT (correlation, 0.9);
}
