#include "processor/PresetsHandler.h"

PresetsHandler::PresetsHandler (GloamweaverAudioProcessor& owner) : processor (owner)
{
    startTimerHz (10);
}

PresetsHandler::~PresetsHandler()
{
    stopTimer();
}

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        modifiedPending.store (true);
        return;
    }

    if (programChangesInProgress.load() > 0)
        return;

    modifiedPending.store (true);
    if (applyModifiedMark())
        tellListener();
}

bool PresetsHandler::applyModifiedMark()
{
    if (! modifiedPending.exchange (false))
        return false;

    if (programName.endsWith ("*"))
        return false;

    programName << "*";
    return true;
}

void PresetsHandler::setProgramName (const juce::String& name)
{
    modifiedPending.store (false);
    programName = name;
}

void PresetsHandler::tellListener()
{
    if (listener != nullptr)
        listener->presetNameChanged (programName);
}

void PresetsHandler::updateNameInEditor()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        nameChangePending.store (false);
        tellListener();
        return;
    }

    nameChangePending.store (true);
}

void PresetsHandler::timerCallback()
{
    const bool marked = applyModifiedMark();
    if (marked || nameChangePending.exchange (false))
        tellListener();
}
