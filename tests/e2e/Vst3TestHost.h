// Host plumbing shared by the test programs that load the built VST3 bundle through JUCE's own
// VST3 host classes (which need JUCE built with JUCE_PLUGINHOST_VST3).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vst3test
{
// The first plugin the bundle at `path` describes, or nullptr.
inline std::unique_ptr<juce::PluginDescription> describeBundle (juce::VST3PluginFormat& format, const juce::String& path)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, juce::File (path).getFullPathName());
    if (descriptions.isEmpty())
        return nullptr;
    return std::make_unique<juce::PluginDescription> (*descriptions[0]);
}

// An instance of the described plugin, or nullptr with the reason in `error`.
inline std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::VST3PluginFormat& format,
                                                               const juce::PluginDescription& description, double sampleRate,
                                                               int blockSize, juce::String& error)
{
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}
} // namespace vst3test
