#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// The factory presets built into the program: each one exactly the preset file the preset
// generator (tools/presets) wrote, so loading one is loading that file. Listed as the menu
// bar lists preset folders: banks by name, presets by name within a bank.
//
// The table is compiled from the generator's output (tools/presets/EmbedFactoryPresets.cmake)
// into an object library that the plugins, the standalone application and the tests link;
// it registers itself here when the program starts. The generator itself, which makes the
// presets, links no table and sees an empty list.
namespace FactoryPresets
{
struct Preset
{
    const char* bank; // the bank's folder, e.g. "Tape"
    const char* name; // the preset's name, also its "ProgramName", e.g. "Tape Echo"
    const void* data; // the preset file's bytes: a state blob as getStateInformation writes it
    size_t size;

    // "Bank: Preset", the name hosts without folders list.
    juce::String getHostName() const;
    // The state blob's XML text, as the preset file holds it after its binary header.
    juce::String getXmlText() const;
};

int count();
// The preset at index, or nullptr when out of range.
const Preset* get (int index);
// The index of the preset whose name is name, or -1.
int indexOf (const juce::String& name);

// Called once, before main, by the compiled table.
void install (const Preset* presets, int numPresets);
} // namespace FactoryPresets
