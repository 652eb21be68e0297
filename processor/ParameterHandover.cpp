/*
 * The constructor gives parameter i the relay at index i with bit i. attach() fills a relay's
 * stage lists and subscribes it to the tree once. Each relay's callback publishes its value and
 * bit, and dispatchPending() and markAllDirty() take and set bits in the shared mask.
 */
#include "processor/ParameterHandover.h"

ParameterHandover::ParameterHandover (juce::AudioProcessorValueTreeState& t)
    : tree (t),
      relays (static_cast<size_t> (t.processor.getParameters().size()))
{
    const auto& params = tree.processor.getParameters();
    jassert (params.size() <= maxParameters);

    for (int i = 0; i < params.size(); ++i)
    {
        auto& relay = relays[(size_t) i];
        relay.owner = this;
        relay.bit = std::uint64_t { 1 } << i;

        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]))
            relay.id = withId->getParameterID();
    }
}

ParameterHandover::~ParameterHandover()
{
    for (auto& relay : relays)
        if (relay.listening)
            tree.removeParameterListener (relay.id, &relay);
}

ParameterHandover::Relay* ParameterHandover::relayFor (const juce::String& id)
{
    for (auto& relay : relays)
        if (relay.id == id)
            return &relay;

    return nullptr;
}

void ParameterHandover::attach (const juce::String& id, Stage& stage, Delivery delivery)
{
    auto* relay = relayFor (id);
    jassert (relay != nullptr);
    if (relay == nullptr)
        return;

    auto& list = delivery == Delivery::immediate ? relay->immediateStages : relay->stages;
    auto& count = delivery == Delivery::immediate ? relay->numImmediateStages : relay->numStages;
    jassert (count < maxStagesPerParameter);
    if (count >= maxStagesPerParameter)
        return;

    list[(size_t) count++] = &stage;

    if (! relay->listening)
    {
        // Seeding latest with the current value means a markAllDirty() before any change re-sends
        // the real value, not 0.
        if (auto* raw = tree.getRawParameterValue (id))
            relay->latest.store (raw->load());

        tree.addParameterListener (id, relay);
        relay->listening = true;
    }
}

void ParameterHandover::Relay::parameterChanged (const juce::String&, float newValue)
{
    latest.store (newValue, std::memory_order_relaxed);
    // The value is stored before the bit is released, so a dispatch that acquires the bit reads
    // this value or a later one.
    owner->dirtyMask.fetch_or (bit, std::memory_order_release);

    for (int s = 0; s < numImmediateStages; ++s)
        immediateStages[(size_t) s]->parameterChanged (id, newValue);
}

int ParameterHandover::dispatchPending()
{
    // Clearing the mask in the same step means a change made during this dispatch sets its bit
    // afresh and is sent in the next block.
    auto mask = dirtyMask.exchange (0, std::memory_order_acquire);
    int dispatched = 0;

    for (auto& relay : relays)
    {
        if ((mask & relay.bit) == 0)
            continue;

        const auto value = relay.latest.load (std::memory_order_relaxed);

        for (int s = 0; s < relay.numStages; ++s)
            relay.stages[(size_t) s]->parameterChanged (relay.id, value);

        ++dispatched;
    }

    return dispatched;
}

void ParameterHandover::markAllDirty()
{
    std::uint64_t all = 0;
    // Parameters with only immediate stages get no bit, since dispatchPending() would have no
    // stage to call for them.
    for (auto& relay : relays)
        if (relay.numStages > 0)
            all |= relay.bit;

    dirtyMask.fetch_or (all, std::memory_order_release);
}
