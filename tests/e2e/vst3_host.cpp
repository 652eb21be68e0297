// A minimal VST3 host on JUCE's own VST3 hosting classes: loads the built bundle, checks
// its buses and parameters, sets parameters through the host interface, plays an impulse
// and checks the echo train, then saves and restores the state through the plugin.
//
// With a preset folder, also checks that the plugin's program list is the generator's preset
// files, named "Bank: Preset", and that choosing the named program sets its echo time.
//
// With "hostile-values", writes values no parameter can take into every parameter, as a
// careless host may (NaN, +-inf, -1, 2, a switch at 0.7), and checks after each that the
// state the host saves holds a finite value that is the one a legal write gives, that the
// output stays finite, and that the last state loads into a second instance unchanged.
//
// With "wrapper-parameters", writes values outside 0..1 into the parameters the VST3 wrapper
// adds of its own. Those for MIDI CC must send nothing for NaN and +-inf, so an all-notes-off
// (CC 123) written as +inf does not release the notes the delay time follows; 1.5 is limited
// and then does. The program-change parameter ignores NaN, infinities and values below 0, and
// takes any value above 1 as the last program.
//
// usage: gw_vst3_host <path to Gloamweaver.vst3> [<preset folder> <program name>]
//        gw_vst3_host <path to Gloamweaver.vst3> hostile-values|wrapper-parameters

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "tests/e2e/PresetFiles.h"
#include "tests/e2e/Vst3TestHost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.toRawUTF8());
    return 1;
}

using vst3test::findParameter;

bool setByText (juce::AudioPluginInstance& plugin, const juce::String& name, float plainValue, float minimum, float maximum)
{
    auto* p = findParameter (plugin, name);
    if (p == nullptr)
        return false;
    // Plain range of a linear parameter: normalised = (v - min) / (max - min).
    p->setValueNotifyingHost ((plainValue - minimum) / (maximum - minimum));
    return true;
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// An instance of the bundle's plugin, or nullptr (reported) when it cannot be made.
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::VST3PluginFormat& format,
                                                        const juce::PluginDescription& description)
{
    juce::String error;
    auto plugin = vst3test::instantiate (format, description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        fail ("instantiation failed: " + error);
    return plugin;
}

// The programs against the preset files; then the chosen program, picked as a host picks a
// program, plays an impulse whose first echo must come at the time its file stores.
int checkPrograms (juce::VST3PluginFormat& format, const juce::PluginDescription& description, const std::string& folder,
                   const juce::String& chosen)
{
    const auto files = presetfiles::readAll (folder);
    auto plugin = instantiate (format, description);
    if (plugin == nullptr)
        return 1;

    std::printf ("%d programs, %zu preset files\n", plugin->getNumPrograms(), files.size());
    int chosenIndex = -1;
    bool same = ! files.empty() && plugin->getNumPrograms() == (int) files.size();
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
    {
        const auto name = plugin->getProgramName (i);
        std::printf ("  %d \"%s\"\n", i, name.toRawUTF8());
        same = same && i < (int) files.size() && name == juce::String (files[(size_t) i].label());
        if (name == chosen)
            chosenIndex = i;
    }
    if (! same)
        return fail ("the programs are not the preset files' \"Bank: Preset\" in order");
    if (chosenIndex < 0 || files[(size_t) chosenIndex].value ("timeUnit", -1.0) != 2.0)
        return fail ("no program " + chosen + " with a time in milliseconds");
    const double milliseconds = files[(size_t) chosenIndex].value ("timeMS", -1.0);

    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    plugin->setCurrentProgram (chosenIndex);

    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block) // the change reaches the processor; any glide settles
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }
    std::vector<float> left;
    const int blocks = (int) (milliseconds * 48.0 / blockSize) + 8;
    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        if (block == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            left.push_back (buffer.getSample (0, i));
    }
    plugin->releaseResources();

    const auto peak =
        std::max_element (left.begin() + 64, left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const long at = (long) (peak - left.begin()), want = std::lround (milliseconds * sampleRate / 1000.0);
    std::printf ("program \"%s\" (current %d): echo at %ld samples (%.2f ms), its file says %.2f ms\n", chosen.toRawUTF8(),
                 plugin->getCurrentProgram(), at, at * 1000.0 / sampleRate, milliseconds);
    return std::abs (at - want) <= 1 && plugin->getCurrentProgram() == chosenIndex ? 0 : fail ("the chosen program did not load");
}
// The plugin's parameter values in the state the host saves, in creation order. The host's
// blob holds the plugin's component state in base64, and that is the plugin's own blob.
std::vector<double> storedValues (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    std::vector<double> values;
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock blob;
    if (component == nullptr || ! blob.fromBase64Encoding (component->getAllSubText()))
        return values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()))
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            values.push_back (std::strtod (param->getStringAttribute ("value").toRawUTF8(), nullptr));
    return values;
}

int hostileValues (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    constexpr size_t numParameters = 47;

    auto plugin = instantiate (format, description);
    auto second = instantiate (format, description);
    if (plugin == nullptr || second == nullptr)
        return 1;
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);

    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise (11);
    bool outputFinite = true;
    // Two blocks of noise: the values the host queued reach the plugin in the first.
    auto process = [&]
    {
        for (int block = 0; block < 2; ++block)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, noise.nextFloat() - 0.5f);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    outputFinite = outputFinite && std::isfinite (buffer.getSample (c, i));
        }
    };

    process();
    if (storedValues (*plugin).size() != numParameters)
        return fail ("the saved state does not hold the plugin's parameters");

    int failures = 0, checks = 0;
    for (size_t index = 0; index < numParameters; ++index)
    {
        auto* param = plugin->getParameters()[(int) index];
        const bool isSwitch = param->getNumSteps() == 2;
        auto write = [&] (float value)
        {
            param->setValue (value);
            process();
            const auto values = storedValues (*plugin);
            return values.size() == numParameters ? values[index] : nan;
        };
        auto expect =
            [&] (const char* written, double stored, double wanted, double alternative = std::numeric_limits<double>::quiet_NaN())
        {
            ++checks;
            if (std::isfinite (stored) && (stored == wanted || stored == alternative))
                return;
            ++failures;
            std::printf ("  %s = %s: stored %g, expected %g\n", param->getName (64).toRawUTF8(), written, stored, wanted);
        };

        const double low = write (0.0f), high = write (1.0f), middle = write (0.25f);
        expect ("NaN", write (nan), middle);
        // The framework's VST3 edit controller limits an infinity to 0..1 before it reaches
        // the parameter (its limiting lets only NaN through), so either value is right.
        expect ("+inf", write (inf), middle, high);
        expect ("-inf", write (-inf), middle, low);
        expect ("-1", write (-1.0f), low);
        write (0.25f);
        expect ("2", write (2.0f), high);
        if (isSwitch)
        {
            write (0.0f);
            expect ("0.7", write (0.7f), high);
        }
        write (param->getDefaultValue());
    }
    std::printf ("%d stored values checked after hostile writes into %zu parameters: %d wrong\n", checks, numParameters,
                 failures);

    // The last state, saved after all of that, loads into a second instance unchanged.
    for (size_t index = 0; index < numParameters; ++index)
        plugin->getParameters()[(int) index]->setValue (index % 2 == 0 ? nan : 1.5f);
    process();
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const bool reloaded = storedValues (*second) == storedValues (*plugin);
    std::printf ("state loaded into a second instance: %s; output finite throughout: %s\n", reloaded ? "same" : "DIFFERENT",
                 outputFinite ? "yes" : "NO");
    plugin->releaseResources();
    return failures == 0 && reloaded && outputFinite ? 0 : fail ("hostile parameter values got into the plugin");
}
// The delay time in the "MIDI" unit with note priority "Lowest": note 60 is held, then 72 is
// pressed, which only counts while 60 is held; an all-notes-off in between empties the list,
// and 72 becomes the note. The first echo of an impulse shows which note the time follows.
int midiControllers (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto plugin = instantiate (format, description);
    if (plugin == nullptr)
        return 1;
    auto* allNotesOff = findParameter (*plugin, "MIDI CC 0|123");
    auto* allSoundOff = findParameter (*plugin, "MIDI CC 0|120");
    auto* aftertouch = findParameter (*plugin, "MIDI CC 0|128");
    auto* pitchBend = findParameter (*plugin, "MIDI CC 0|129");
    if (allNotesOff == nullptr || allSoundOff == nullptr || aftertouch == nullptr || pitchBend == nullptr)
        return fail ("no MIDI controller parameters");
    // "Time unit" 6 of 0..6 ("MIDI"), "Note priority" 0 of 0..3 ("Lowest").
    if (! (setByText (*plugin, "Time unit", 6.0f, 0.0f, 6.0f) && setByText (*plugin, "Note priority", 0.0f, 0.0f, 3.0f)
           && setByText (*plugin, "Time glide", 0.0f, 0.0f, 2.0f) && setByText (*plugin, "Feedback", 0.0f, -2.0f, 2.0f)
           && setByText (*plugin, "Mix", 1.0f, 0.0f, 1.0f)))
        return fail ("parameters not found by name");

    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);
    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    bool outputFinite = true;
    std::vector<float> left;
    auto process = [&] (int blocks, int note = -1, bool impulse = false)
    {
        left.clear();
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            juce::MidiBuffer midi;
            if (block == 0 && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            if (block == 0 && impulse)
                buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    outputFinite = outputFinite && std::isfinite (buffer.getSample (c, i));
            for (int i = 0; i < blockSize; ++i)
                left.push_back (buffer.getSample (0, i));
        }
    };
    // The first echo of an impulse, in samples, and the note whose period that is.
    auto echo = [&] (const char* what, int note)
    {
        process (8, -1, true);
        const auto peak =
            std::max_element (left.begin() + 16, left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const long at = (long) (peak - left.begin());
        const double period = sampleRate / (440.0 * std::pow (2.0, (note - 69) / 12.0));
        std::printf ("%s: echo at %ld samples (%.3f), the period of note %d is %.2f samples\n", what, at, *peak, note, period);
        return std::abs ((double) at - period) < 1.0 && std::abs (*peak) > 0.3f;
    };

    process (10);
    process (10, 60);
    int failures = ! echo ("note 60 held", 60);

    // Not numbers, on the controllers the plugin listens to and on the other two kinds.
    for (auto [param, value] : { std::pair { allNotesOff, inf },
                                 { allSoundOff, nan },
                                 { aftertouch, inf },
                                 { pitchBend, nan },
                                 { allNotesOff, -inf },
                                 { allSoundOff, inf } })
    {
        param->setValue (value);
        process (2);
    }
    process (10, 72);
    failures += ! echo ("72 pressed after NaN and infinities on CC 120 and 123", 60);

    // A value beyond the range is limited, and an all-notes-off it stays.
    allNotesOff->setValue (1.5f);
    process (2);
    process (10, 72);
    failures += ! echo ("72 pressed after 1.5 on CC 123", 72);
    std::printf ("output finite throughout: %s\n", outputFinite ? "yes" : "NO");
    plugin->releaseResources();
    return failures == 0 && outputFinite ? 0 : fail ("the MIDI controller parameters sent what they should not");
}
// The "ProgramName" of the state the host saves (the plugin's own blob inside the host's).
juce::String savedProgramName (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, blob;
    plugin.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr || ! blob.fromBase64Encoding (component->getAllSubText()))
        return "(no state)";
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->getStringAttribute ("ProgramName", "(no ProgramName)") : "(no XML)";
}

// The program-change parameter, written as a host may write it.
int programParameter (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    auto plugin = instantiate (format, description);
    if (plugin == nullptr)
        return 1;
    auto* program = findParameter (*plugin, "Program");
    const int numPrograms = plugin->getNumPrograms();
    if (program == nullptr || numPrograms < 2)
        return fail ("no program-change parameter");
    // The program list names programs "Bank: Preset", the state the preset's own name.
    const auto fresh = savedProgramName (*plugin),
               last = plugin->getProgramName (numPrograms - 1).fromFirstOccurrenceOf (": ", false, false);

    int failures = 0;
    for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -1e9f, -0.5f })
    {
        program->setValue (value);
        const auto name = savedProgramName (*plugin);
        std::printf ("program parameter at %g: program \"%s\" (expected \"%s\")\n", value, name.toRawUTF8(), fresh.toRawUTF8());
        failures += name != fresh;
    }
    program->setValue (1e9f);
    const auto name = savedProgramName (*plugin);
    std::printf ("program parameter at 1e9: program \"%s\" (expected the last, \"%s\")\n", name.toRawUTF8(), last.toRawUTF8());
    failures += name != last;
    return failures == 0 ? 0 : fail ("the program-change parameter took a value it should not");
}

int wrapperParameters (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    const int midi = midiControllers (format, description);
    return programParameter (format, description) + midi;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc == 3 ? juce::String (argv[2]) : juce::String();
    if (argc != 2 && argc != 4 && ! (mode == "hostile-values" || mode == "wrapper-parameters"))
        return fail ("usage: gw_vst3_host <path to Gloamweaver.vst3> [<preset folder> <program name> | hostile-values | "
                     "wrapper-parameters]");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;

    const auto found = vst3test::describeBundle (format, juce::String (argv[1]));
    if (found == nullptr)
        return fail ("no plugin found in the bundle");

    const auto& description = *found;
    std::printf ("found %s by %s, version %s\n", description.name.toRawUTF8(), description.manufacturerName.toRawUTF8(),
                 description.version.toRawUTF8());
    if (description.name != "Gloamweaver" || description.manufacturerName != "Orvendale")
        return fail ("unexpected name or manufacturer");

    if (argc == 3)
    {
        const int result =
            mode == "hostile-values" ? hostileValues (format, description) : wrapperParameters (format, description);
        if (result == 0)
            std::printf ("PASS\n");
        return result;
    }

    auto plugin = instantiate (format, description);
    if (plugin == nullptr)
        return 1;

    std::printf ("parameters: %d, inputs %d, outputs %d\n", plugin->getParameters().size(), plugin->getTotalNumInputChannels(),
                 plugin->getTotalNumOutputChannels());
    // The VST3 wrapper may add a bypass parameter of its own after ours.
    if (plugin->getParameters().size() < 46)
        return fail ("fewer than 46 parameters");

    if (! (setByText (*plugin, "Time glide", 0.0f, 0.0f, 2.0f) && setByText (*plugin, "Feedback", 0.5f, -2.0f, 2.0f)
           && setByText (*plugin, "Mix", 1.0f, 0.0f, 1.0f)))
        return fail ("parameters not found by name");
    auto* timeMs = findParameter (*plugin, "Time (ms)");
    if (timeMs == nullptr)
        return fail ("no \"Time (ms)\" parameter");
    timeMs->setValueNotifyingHost (std::sqrt (100.0f / 5000.0f)); // skew 0.5: p = sqrt (v / max)

    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);

    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> left;
    const int impulseBlock = 2, echo = 4800, blocks = impulseBlock + (5 * echo) / blockSize + 2;

    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        if (block == impulseBlock)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        plugin->processBlock (buffer, midi);
        if (block >= impulseBlock)
            for (int i = 0; i < blockSize; ++i)
                left.push_back (buffer.getSample (0, i));
    }

    int failures = 0;
    for (int k = 1; k <= 4; ++k)
    {
        const float expected = std::pow (0.5f, (float) (k - 1));
        std::printf ("echo %d at %d samples: %.5f (expected %.5f)\n", k, k * echo, left[(size_t) (k * echo)], expected);
        failures += std::abs (left[(size_t) (k * echo)] - expected) > 1e-3f;
    }

    // The state travels through the plugin: a second instance takes it over.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto second = instantiate (format, description);
    if (second == nullptr)
        return 1;
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto* feedback = findParameter (*second, "Feedback");
    std::printf ("feedback restored in a second instance: %.4f (expected 0.6250)\n",
                 feedback != nullptr ? feedback->getValue() : -1.0f);
    failures += feedback == nullptr || std::abs (feedback->getValue() - 0.625f) > 1e-4f;

    plugin->releaseResources();
    if (failures != 0)
        return fail ("the plugin did not behave as its parameters say");
    if (argc == 4 && checkPrograms (format, description, argv[2], juce::String::fromUTF8 (argv[3])) != 0)
        return 1;
    std::printf ("PASS\n");
    return 0;
}
