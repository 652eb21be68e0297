// A minimal VST3 host on JUCE's own VST3 hosting classes: loads the built bundle, checks
// its buses and parameters, sets parameters through the host interface, plays an impulse
// and checks the echo train, then saves and restores the state through the plugin.
//
// usage: gw_vst3_host <path to Gloamweaver.vst3>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.toRawUTF8());
    return 1;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

bool setByText (juce::AudioPluginInstance& plugin, const juce::String& name, float plainValue, float minimum, float maximum)
{
    auto* p = findParameter (plugin, name);
    if (p == nullptr)
        return false;
    // Plain range of a linear parameter: normalised = (v - min) / (max - min).
    p->setValueNotifyingHost ((plainValue - minimum) / (maximum - minimum));
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: gw_vst3_host <path to Gloamweaver.vst3>");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, juce::File (juce::String (argv[1])).getFullPathName());
    if (descriptions.isEmpty())
        return fail ("no plugin found in the bundle");

    const auto& description = *descriptions[0];
    std::printf ("found %s by %s, version %s\n", description.name.toRawUTF8(), description.manufacturerName.toRawUTF8(),
                 description.version.toRawUTF8());
    if (description.name != "Gloamweaver" || description.manufacturerName != "Orvendale")
        return fail ("unexpected name or manufacturer");

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        return fail ("instantiation failed: " + error);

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
    auto second = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (second == nullptr)
        return fail ("second instantiation failed: " + error);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto* feedback = findParameter (*second, "Feedback");
    std::printf ("feedback restored in a second instance: %.4f (expected 0.6250)\n", feedback != nullptr ? feedback->getValue() : -1.0f);
    failures += feedback == nullptr || std::abs (feedback->getValue() - 0.625f) > 1e-4f;

    plugin->releaseResources();
    if (failures != 0)
        return fail ("the plugin did not behave as its parameters say");
    std::printf ("PASS\n");
    return 0;
}
