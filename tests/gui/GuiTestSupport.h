#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/EditorLayout.h"
#include "gui/MySlider.h"
#include "gui/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <memory>

namespace gwtest
{
// Lets timers, async updates and posted clicks run.
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The first component of that name below root (depth first), or null.
inline juce::Component* find (juce::Component& root, const juce::String& name)
{
    for (auto* child : root.getChildren())
    {
        if (child->getName() == name)
            return child;

        if (auto* below = find (*child, name))
            return below;
    }

    return nullptr;
}

template <typename Type>
Type& get (juce::Component& root, const juce::String& name)
{
    auto* type = dynamic_cast<Type*> (find (root, name));

    if (type == nullptr)
        throw std::runtime_error (("no component of the expected type named " + name).toStdString());

    return *type;
}

inline const EditorLayout::KnobSpec& knobSpec (const char* name)
{
    for (const auto& spec : EditorLayout::knobs)
        if (std::strcmp (spec.name, name) == 0)
            return spec;

    throw std::runtime_error (std::string ("no knob named ") + name);
}

// Sets a parameter in its own units, as the host or an undo would.
inline void setParameter (GloamweaverAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::Colour pixel (juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

// A processor with its main panel, as the host shell holds them (without the shell).
struct PanelFixture : public ::testing::Test
{
    GloamweaverAudioProcessor processor;
    std::unique_ptr<PluginEditor> panel = std::make_unique<PluginEditor> (processor, processor.parameters);

    MySlider& knob (const char* name) { return get<MySlider> (*panel, name); }
    juce::Component& component (const char* name) { return get<juce::Component> (*panel, name); }

    // Painting brings the activation state up to date, as every redraw of the panel does.
    void repaintPanel() { panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }
};
} // namespace gwtest
