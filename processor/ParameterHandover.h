#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The one hand-over of parameter changes to the audio thread.
//
// Parameters may change on any thread: the message thread (editor, undo, state
// loading), a host's automation thread, or the audio thread itself (tap tempo,
// panic). The stages are plain classes that are not safe to touch from two threads,
// so they are never called from the tree directly. Instead the tree calls one small
// relay per parameter, which
//   1. stores the new value in an atomic, then
//   2. sets the parameter's bit in one atomic dirty mask (release order).
// At the start of every block (and of prepareToPlay) the audio thread calls
// dispatchPending(): it exchanges the mask with 0 (acquire order) and, for every set
// bit in parameter creation order, hands the latest value to the stages registered
// for that parameter, in registration order. All stage state is therefore written by
// the audio thread alone, between blocks: no locks, no races, and a change takes
// effect from the next block on. Many writes between two blocks collapse into one
// dispatch of the last value; a block with no change dispatches nothing.
//
// Thread ownership: attach() runs on the message thread during construction, before
// any audio runs. The relays run on whichever thread changes a parameter.
// dispatchPending() runs on the audio thread, or in prepareToPlay while no block runs.
class ParameterHandover
{
public:
    using Stage = juce::AudioProcessorValueTreeState::Listener;

    static constexpr int maxParameters = 64;
    static constexpr int maxStagesPerParameter = 4;

    explicit ParameterHandover (juce::AudioProcessorValueTreeState& tree);
    ~ParameterHandover();

    enum class Delivery
    {
        nextBlock, // the stage is called by dispatchPending() on the audio thread
        immediate  // the stage is called at once on the writer's thread: only for stages whose
                   // parameterChanged does nothing but store atomics (the program-name marker)
    };

    // Registers stage for the parameter id; dispatches to one parameter follow the order of these calls.
    void attach (const juce::String& id, Stage& stage, Delivery delivery = Delivery::nextBlock);

    // Hands every change made since the last call to its stages. Returns the number of
    // parameters dispatched. Never allocates or blocks.
    int dispatchPending();

    // Marks every attached parameter as changed, so that the next dispatch re-sends all current values.
    void markAllDirty();

private:
    struct Relay : public juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float newValue) override;

        ParameterHandover* owner = nullptr;
        juce::String id;
        std::uint64_t bit = 0;
        std::atomic<float> latest { 0.0f };
        std::array<Stage*, maxStagesPerParameter> stages {};
        int numStages = 0;
        std::array<Stage*, maxStagesPerParameter> immediateStages {};
        int numImmediateStages = 0;
        bool listening = false;
    };

    Relay* relayFor (const juce::String& id);

    juce::AudioProcessorValueTreeState& tree;
    std::vector<Relay> relays; // one per parameter, in creation order; sized once in the constructor
    std::atomic<std::uint64_t> dirtyMask { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterHandover)
};
