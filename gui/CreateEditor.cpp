// The one place where the processor meets the editor: the host asks it for one. It lives
// with the editor so that the processor's files include no editor header.

#include "gui/ResizableEditorWrapper.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* GloamweaverAudioProcessor::createEditor()
{
    return new ResizableEditorWrapper (*this, parameters);
}
