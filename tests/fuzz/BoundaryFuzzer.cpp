// libFuzzer target at the plugins' boundary: the input is a stream of operations that a host
// sends to one fresh instance of the built LV2 plugin (through lilv) or the built VST3 plugin
// (through JUCE's VST3 host classes); both plugins are built with the same sanitizers as this
// program. Its first byte picks the format.
//
// LV2: atom sequences (patch:Set of known, unknown and mistyped properties, value atoms whose
// declared size is not the size of their body, events out of time order, time:Position with
// garbage fields, MIDI of any length), control-port values, blocks of any length up to the
// announced maximum, state restores of arbitrary bytes or program numbers, saves, restarts.
// VST3: normalised values including NaN, infinities and values out of range, blocks of any
// length up to the prepared maximum, preparations at other rates, arbitrary component state,
// program changes, saves.
//
// Any crash, sanitizer report or hang (libFuzzer's -timeout) fails, and so does any output
// sample that is not finite or beyond the output clip, any value the plugin reports to the host
// that is not finite, and any parameter that is left outside 0..1 or saved non-finite.

#include "tests/e2e/Lv2TestHost.h"
#include "tests/e2e/Vst3TestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float outputClip = 2.0f;
constexpr int maxOperations = 48;
constexpr size_t atomBytes = 1 << 16;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "boundary fuzzer: %s\n", what.c_str());
    std::abort();
}

// Values hosts send, right and wrong: in range most of the time, then NaN, infinities, just
// outside the range, any bit pattern, and the sizes of the parameters' own units.
float hostileValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 11))
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return -1.0f;
        case 4: return 2.0f;
        case 5:
        {
            const auto bits = in.ConsumeIntegral<std::uint32_t>();
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }
        case 6: return in.ConsumeFloatingPoint<float>();
        case 7: return in.ConsumeFloatingPointInRange (-20000.0f, 20000.0f);
        case 8: return (float) in.ConsumeIntegralInRange (-3, 12);
        default: return in.ConsumeProbability<float>();
    }
}

double announcedRate (FuzzedDataProvider& in)
{
    static const double rates[] { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 22050.0, 8000.0, 384000.0 };
    return in.ConsumeBool() ? in.PickValueInArray (rates) : (double) in.ConsumeIntegralInRange (8000, 384000);
}

int announcedBlock (FuzzedDataProvider& in)
{
    static const int sizes[] { 1, 32, 64, 128, 256, 512, 1024, 4096 };
    return in.ConsumeBool() ? in.PickValueInArray (sizes) : in.ConsumeIntegralInRange (1, 4096);
}

// Input audio: a noise burst, silence or full-scale DC, all finite.
void fillInput (FuzzedDataProvider& in, float* samples, int count)
{
    const int kind = in.ConsumeIntegralInRange (0, 2);
    juce::Random random (in.ConsumeIntegral<std::int64_t>());
    for (int i = 0; i < count; ++i)
        samples[i] = kind == 0 ? random.nextFloat() * 2.0f - 1.0f : kind == 1 ? 0.0f : 1.0f;
}

void checkOutput (const char* format, const float* samples, int count, int channel)
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (samples[i]) || std::abs (samples[i]) > outputClip)
            fail (std::string (format) + " output " + std::to_string (samples[i]) + " at channel " + std::to_string (channel)
                  + " sample " + std::to_string (i));
}

//==============================================================================
// LV2

struct Lv2Target
{
    Lv2Target()
    {
        if (world.plugin == nullptr)
            fail ("no LV2 plugin " GW_FUZZ_LV2_URI " on " GW_FUZZ_LV2_PATH);

        // The parameters the plugin announces as properties a host may set.
        LilvNode* writable = lilv_new_uri (world.world, LV2_PATCH__writable);
        LilvNodes* properties = lilv_plugin_get_value (world.plugin, writable);
        LILV_FOREACH (nodes, i, properties)
        parameters.emplace_back (lilv_node_as_uri (lilv_nodes_get (properties, i)));
        lilv_nodes_free (properties);
        lilv_node_free (writable);
        if (parameters.empty())
            fail ("the LV2 plugin announces no parameters");

        // lilv unloads the plugin's library with its last instance, and libFuzzer keeps reading
        // the coverage counters of every library it has seen: one instance stays for the run.
        keeper = std::make_unique<lv2test::PluginInstance> (world.world, world.plugin, 48000.0, 256, 1024);
        if (keeper->instance == nullptr)
            fail ("LV2 instantiation failed");
    }

    static bool setPath()
    {
        setenv ("LV2_PATH", GW_FUZZ_LV2_PATH, 1);
        return true;
    }

    bool pathSet = setPath();
    lv2test::PluginWorld world { GW_FUZZ_LV2_URI };
    std::vector<std::string> parameters;
    std::unique_ptr<lv2test::PluginInstance> keeper;

    const LV2_URID atomFloat = lv2test::mapUri (LV2_ATOM__Float), atomDouble = lv2test::mapUri (LV2_ATOM__Double),
                   atomInt = lv2test::mapUri (LV2_ATOM__Int), atomLong = lv2test::mapUri (LV2_ATOM__Long),
                   atomBool = lv2test::mapUri (LV2_ATOM__Bool), atomString = lv2test::mapUri (LV2_ATOM__String),
                   atomUrid = lv2test::mapUri (LV2_ATOM__URID), atomChunk = lv2test::mapUri (LV2_ATOM__Chunk),
                   atomObject = lv2test::mapUri (LV2_ATOM__Object), atomBlank = lv2test::mapUri (LV2_ATOM__Blank),
                   atomSequence = lv2test::mapUri (LV2_ATOM__Sequence), midiEvent = lv2test::mapUri (LV2_MIDI__MidiEvent),
                   patchSet = lv2test::mapUri (LV2_PATCH__Set), patchGet = lv2test::mapUri (LV2_PATCH__Get),
                   patchProperty = lv2test::mapUri (LV2_PATCH__property), patchValue = lv2test::mapUri (LV2_PATCH__value),
                   timePosition = lv2test::mapUri (LV2_TIME__Position);
    const LV2_URID timeFields[8] { lv2test::mapUri (LV2_TIME__frame),       lv2test::mapUri (LV2_TIME__speed),
                                   lv2test::mapUri (LV2_TIME__bar),         lv2test::mapUri (LV2_TIME__beat),
                                   lv2test::mapUri (LV2_TIME__barBeat),     lv2test::mapUri (LV2_TIME__beatUnit),
                                   lv2test::mapUri (LV2_TIME__beatsPerBar), lv2test::mapUri (LV2_TIME__beatsPerMinute) };
    const LV2_URID stateString = lv2test::mapUri (GW_FUZZ_LV2_URI ":StateString"),
                   stateProgram = lv2test::mapUri (GW_FUZZ_LV2_URI ":Program");
};

Lv2Target& lv2Target()
{
    static Lv2Target target;
    return target;
}

// A numeric or other atom with a hostile value; its declared size is sometimes not the size
// of the body that follows (the enclosing object's size stays right).
void forgeValue (LV2_Atom_Forge& forge, FuzzedDataProvider& in, const Lv2Target& t)
{
    const LV2_URID types[] { t.atomFloat, t.atomFloat,  t.atomFloat, t.atomDouble, t.atomInt,    t.atomLong,
                             t.atomBool,  t.atomString, t.atomUrid,  t.atomChunk,  t.atomObject, t.atomSequence };
    const LV2_URID type = in.ConsumeBool() ? in.PickValueInArray (types) : in.ConsumeIntegral<std::uint16_t>();

    const float value = hostileValue (in);
    std::uint8_t body[16] {};
    std::uint32_t natural = 4;
    if (type == t.atomDouble)
    {
        const double d = value;
        std::memcpy (body, &d, sizeof (d));
        natural = 8;
    }
    else if (type == t.atomLong)
    {
        const auto l = (std::int64_t) in.ConsumeIntegral<std::int64_t>();
        std::memcpy (body, &l, sizeof (l));
        natural = 8;
    }
    else if (type == t.atomInt || type == t.atomBool || type == t.atomUrid)
    {
        const auto i = in.ConsumeIntegral<std::int32_t>();
        std::memcpy (body, &i, sizeof (i));
    }
    else
        std::memcpy (body, &value, sizeof (value));

    std::uint32_t declared = natural, actual = natural;
    switch (in.ConsumeIntegralInRange (0, 5))
    {
        case 0: declared = in.ConsumeIntegralInRange<std::uint32_t> (0, 64); break; // truncated or oversized
        case 1: declared = actual = in.ConsumeIntegralInRange<std::uint32_t> (0, 16); break;
        default: break;
    }
    lv2_atom_forge_atom (&forge, declared, type);
    lv2_atom_forge_write (&forge, body, actual);
}

void forgeEvent (LV2_Atom_Forge& forge, FuzzedDataProvider& in, const Lv2Target& t, int blockLength)
{
    std::int64_t frames = 0;
    switch (in.ConsumeIntegralInRange (0, 5))
    {
        case 0: frames = in.ConsumeIntegral<std::int64_t>(); break;
        case 1: frames = blockLength + in.ConsumeIntegralInRange (0, 4096); break;
        case 2: frames = -in.ConsumeIntegralInRange (1, 4096); break;
        default: frames = blockLength > 0 ? in.ConsumeIntegralInRange (0, blockLength - 1) : 0; break;
    }
    lv2_atom_forge_frame_time (&forge, frames);

    LV2_Atom_Forge_Frame frame;
    switch (in.ConsumeIntegralInRange (0, 5))
    {
        case 0:
        case 1: // patch:Set of a parameter, of an unknown property or with no property
        {
            lv2_atom_forge_object (&forge, &frame, 0, t.patchSet);
            const int which = in.ConsumeIntegralInRange (0, 5);
            if (which > 0)
            {
                lv2_atom_forge_key (&forge, t.patchProperty);
                if (which < 4)
                    lv2_atom_forge_urid (
                        &forge,
                        lv2test::mapUri (t.parameters[in.ConsumeIntegralInRange<size_t> (0, t.parameters.size() - 1)].c_str()));
                else if (which == 4)
                    lv2_atom_forge_urid (&forge, in.ConsumeIntegral<std::uint16_t>());
                else
                    forgeValue (forge, in, t); // the property itself mistyped
            }
            if (in.ConsumeIntegralInRange (0, 7) > 0)
            {
                lv2_atom_forge_key (&forge, t.patchValue);
                forgeValue (forge, in, t);
            }
            lv2_atom_forge_pop (&forge, &frame);
            break;
        }
        case 2: // time:Position with any subset of its fields, of any type and value
        {
            if (in.ConsumeBool())
                lv2_atom_forge_object (&forge, &frame, 0, t.timePosition);
            else
            {
                // The same as a Blank object, as older hosts send it.
                const LV2_Atom_Object blank { { (std::uint32_t) sizeof (LV2_Atom_Object_Body), t.atomBlank },
                                              { 0, t.timePosition } };
                lv2_atom_forge_push (&forge, &frame, lv2_atom_forge_write (&forge, &blank, sizeof (blank)));
            }
            for (const auto field : t.timeFields)
                if (in.ConsumeBool())
                {
                    lv2_atom_forge_key (&forge, field);
                    forgeValue (forge, in, t);
                }
            lv2_atom_forge_pop (&forge, &frame);
            break;
        }
        case 3: // MIDI of any length, running status and system messages included
        {
            const auto bytes = in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange (0, 12));
            lv2_atom_forge_atom (&forge, (std::uint32_t) bytes.size(), t.midiEvent);
            if (! bytes.empty())
                lv2_atom_forge_write (&forge, bytes.data(), (std::uint32_t) bytes.size());
            break;
        }
        case 4: // patch:Get, or another object type
        {
            lv2_atom_forge_object (&forge, &frame, 0, in.ConsumeBool() ? t.patchGet : in.ConsumeIntegral<std::uint16_t>());
            if (in.ConsumeBool())
            {
                lv2_atom_forge_key (&forge, t.patchProperty);
                lv2_atom_forge_urid (
                    &forge,
                    lv2test::mapUri (t.parameters[in.ConsumeIntegralInRange<size_t> (0, t.parameters.size() - 1)].c_str()));
            }
            lv2_atom_forge_pop (&forge, &frame);
            break;
        }
        default: // any atom
            forgeValue (forge, in, t);
            break;
    }
}

// LV2 state retrieval with answers chosen by the input.
struct StateAnswers
{
    std::int32_t program = 0;
    bool withProgram = false;
    std::uint32_t programType = 0, programSize = 4;
    std::string text;
    std::uint32_t textType = 0;
    bool withText = false;
    const Lv2Target* target = nullptr;

    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        const auto& self = *static_cast<const StateAnswers*> (handle);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        if (key == self.target->stateProgram && self.withProgram)
        {
            *size = self.programSize;
            *type = self.programType;
            return &self.program;
        }
        if (key == self.target->stateString && self.withText)
        {
            *size = self.text.size();
            *type = self.textType;
            return self.text.data();
        }
        return nullptr;
    }
};

struct SavedState
{
    std::string text;
    const Lv2Target* target = nullptr;
    bool seen = false;

    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size, std::uint32_t type,
                                   std::uint32_t)
    {
        auto& self = *static_cast<SavedState*> (handle);
        if (key == self.target->stateString && type == self.target->atomString)
        {
            self.text.assign (static_cast<const char*> (value), size);
            self.seen = true;
        }
        return LV2_STATE_SUCCESS;
    }
};

void restoreLv2 (FuzzedDataProvider& in, const Lv2Target& t, const LV2_State_Interface& state, LilvInstance* instance,
                 const std::string* saved)
{
    StateAnswers answers;
    answers.target = &t;
    answers.withProgram = in.ConsumeIntegralInRange (0, 3) == 0;
    answers.program = in.ConsumeBool() ? in.ConsumeIntegralInRange (-2, 40) : in.ConsumeIntegral<std::int32_t>();
    answers.programType = in.ConsumeIntegralInRange (0, 7) > 0 ? t.atomInt : t.atomFloat;
    answers.programSize = in.ConsumeIntegralInRange (0, 7) > 0 ? 4 : in.ConsumeIntegralInRange (0, 4);
    answers.withText = in.ConsumeIntegralInRange (0, 7) > 0;
    answers.textType = in.ConsumeIntegralInRange (0, 7) > 0 ? t.atomString : t.atomChunk;
    if (saved != nullptr)
        answers.text = *saved;
    else
    {
        const auto bytes = in.ConsumeBytes<char> (in.ConsumeIntegralInRange (0, 3000));
        const std::string raw (bytes.begin(), bytes.end());
        // Mostly what the plugin would decode (base64 of any bytes), sometimes any text.
        answers.text = in.ConsumeIntegralInRange (0, 3) > 0 ? juce::Base64::toBase64 (raw.data(), raw.size()).toStdString() : raw;
    }
    state.restore (lilv_instance_get_handle (instance), StateAnswers::retrieve, &answers, 0, nullptr);
}

std::string saveLv2 (const Lv2Target& t, const LV2_State_Interface& state, LilvInstance* instance)
{
    SavedState saved;
    saved.target = &t;
    state.save (lilv_instance_get_handle (instance), SavedState::store, &saved, 0, nullptr);
    if (! saved.seen)
        fail ("LV2 state save stored no state");
    return saved.text;
}

// Every patch:Set the plugin reports must carry a finite value.
void checkLv2Reports (lv2test::PluginInstance& host, const Lv2Target& t)
{
    const auto* sequence = host.atomOut.sequence();
    if (sequence->atom.type != t.atomSequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != t.atomObject && event->body.type != t.atomBlank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != t.patchSet)
            continue;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, t.patchValue, &value, 0);
        if (value != nullptr && value->type == t.atomFloat && ! std::isfinite (((const LV2_Atom_Float*) value)->body))
            fail ("LV2 plugin reported a non-finite parameter value");
    }
}

void runLv2Block (FuzzedDataProvider& in, lv2test::PluginInstance& host, const Lv2Target& t, int samples, bool events)
{
    for (auto& channel : host.audioIn)
        fillInput (in, channel.data(), samples);
    const int count = events ? in.ConsumeIntegralInRange (0, 12) : 0;
    host.runBlock (
        [&] (LV2_Atom_Forge& forge)
        {
            for (int e = 0; e < count; ++e)
                forgeEvent (forge, in, t, samples);
        },
        samples);
    for (size_t ch = 0; ch < host.audioOut.size(); ++ch)
        checkOutput ("LV2", host.audioOut[ch].data(), samples, (int) ch);
    checkLv2Reports (host, t);
}

void fuzzLv2 (FuzzedDataProvider& in)
{
    auto& t = lv2Target();
    const double rate = announcedRate (in);
    const int maxBlock = announcedBlock (in);
    lv2test::PluginInstance host (t.world.world, t.world.plugin, rate, maxBlock, atomBytes);
    if (host.instance == nullptr)
        fail ("LV2 instantiation failed");
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.instance, LV2_STATE__interface));
    if (state == nullptr)
        fail ("the LV2 plugin has no state interface");
    host.activate();

    for (int op = 0; op < maxOperations && in.remaining_bytes() > 0; ++op)
    {
        switch (in.ConsumeIntegralInRange (0, 9))
        {
            case 0: // control ports: enabled, free-wheeling (latency is the plugin's own output)
                for (auto& value : host.controls)
                    value = hostileValue (in);
                break;
            case 1: restoreLv2 (in, t, *state, host.instance, nullptr); break;
            case 2:
            {
                const auto saved = saveLv2 (t, *state, host.instance);
                if (in.ConsumeBool())
                    restoreLv2 (in, t, *state, host.instance, &saved);
                break;
            }
            case 3: // stopped and started again
                lilv_instance_deactivate (host.instance);
                lilv_instance_activate (host.instance);
                break;
            default: runLv2Block (in, host, t, in.ConsumeIntegralInRange (0, maxBlock), true); break;
        }
    }
    saveLv2 (t, *state, host.instance);
    runLv2Block (in, host, t, maxBlock, false);
}

//==============================================================================
// VST3

struct Vst3Target
{
    Vst3Target()
    {
        description = vst3test::describeBundle (format, GW_FUZZ_VST3_BUNDLE);
        if (description == nullptr)
            fail ("no VST3 plugin in " GW_FUZZ_VST3_BUNDLE);
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::PluginDescription> description;
};

Vst3Target& vst3Target()
{
    static Vst3Target target;
    return target;
}

// The values as the plugin holds them: the host's copies are read back from the plugin after a
// state round trip. The wrapper's own MIDI controller parameters hold what a host sends and
// are not part of the state.
void checkVst3Parameters (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    for (auto* p : plugin.getParameters())
    {
        if (p->getName (64).startsWith ("MIDI CC"))
            continue;
        const float v = p->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            fail ("VST3 parameter " + p->getName (64).toStdString() + " holds " + std::to_string (v));
    }
}

// The bytes as the plugin's component state (and sometimes its controller's), in the form
// JUCE's host keeps a VST3 plugin's state, so that they reach the plugin.
juce::MemoryBlock hostStateAround (const void* data, size_t size, bool forController)
{
    juce::XmlElement state ("VST3PluginState");
    const auto text = juce::MemoryBlock (data, size).toBase64Encoding();
    state.createNewChildElement ("IComponent")->addTextElement (text);
    if (forController)
        state.createNewChildElement ("IEditController")->addTextElement (text);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

void processVst3 (FuzzedDataProvider& in, juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, int samples)
{
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), samples);
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        fillInput (in, block.getWritePointer (ch), samples);
    juce::MidiBuffer midi;
    for (int e = in.ConsumeIntegralInRange (0, 4); e > 0 && samples > 0; --e)
    {
        // Any status, data bytes of 7 bits: JUCE's host side indexes its controller table with
        // them unchecked (a host-side fault, not the plugin's).
        auto bytes = in.ConsumeBytes<std::uint8_t> (3);
        if (bytes.size() == 3)
        {
            bytes[0] |= 0x80;
            bytes[1] &= 0x7f;
            bytes[2] &= 0x7f;
            midi.addEvent (bytes.data(), 3, in.ConsumeIntegralInRange (0, samples - 1));
        }
    }
    plugin.processBlock (block, midi);
    for (int ch = 0; ch < juce::jmin (2, block.getNumChannels()); ++ch)
        checkOutput ("VST3", block.getReadPointer (ch), samples, ch);
}

void fuzzVst3 (FuzzedDataProvider& in)
{
    auto& t = vst3Target();
    double rate = announcedRate (in);
    int maxBlock = announcedBlock (in);
    juce::String error;
    auto plugin = vst3test::instantiate (t.format, *t.description, rate, maxBlock, error);
    if (plugin == nullptr)
        fail ("VST3 instantiation failed: " + error.toStdString());
    plugin->enableAllBuses();
    plugin->prepareToPlay (rate, maxBlock);
    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 4096);
    const auto parameters = plugin->getParameters();
    if (parameters.isEmpty())
        fail ("the VST3 plugin has no parameters");

    for (int op = 0; op < maxOperations && in.remaining_bytes() > 0; ++op)
    {
        switch (in.ConsumeIntegralInRange (0, 9))
        {
            case 0:
            case 1: // a host writes a normalised value, with or without telling anyone
            {
                auto* p = parameters[in.ConsumeIntegralInRange (0, parameters.size() - 1)];
                const float value = hostileValue (in);
                if (in.ConsumeBool())
                    p->setValueNotifyingHost (value);
                else
                    p->setValue (value);
                break;
            }
            case 2: // arbitrary state bytes
            {
                const auto bytes = in.ConsumeBytes<std::uint8_t> (in.ConsumeIntegralInRange (0, 3000));
                if (in.ConsumeIntegralInRange (0, 3) > 0)
                {
                    const auto wrapped = hostStateAround (bytes.data(), bytes.size(), in.ConsumeBool());
                    plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
                }
                else
                    plugin->setStateInformation (bytes.data(), (int) bytes.size());
                break;
            }
            case 3: // saved, and sometimes loaded again
            {
                juce::MemoryBlock state;
                plugin->getStateInformation (state);
                if (in.ConsumeBool())
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
            case 4: // prepared again at another rate and block size
                plugin->releaseResources();
                rate = announcedRate (in);
                maxBlock = announcedBlock (in);
                plugin->prepareToPlay (rate, maxBlock);
                break;
            case 5:
                plugin->setCurrentProgram (in.ConsumeBool() ? in.ConsumeIntegralInRange (-2, plugin->getNumPrograms() + 2)
                                                            : in.ConsumeIntegral<int>());
                break;
            case 6: plugin->setNonRealtime (in.ConsumeBool()); break;
            default: processVst3 (in, *plugin, buffer, in.ConsumeIntegralInRange (0, maxBlock)); break;
        }
    }
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    processVst3 (in, *plugin, buffer, maxBlock);
    checkVst3Parameters (*plugin);
    plugin->releaseResources();
}

juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    lv2Target();
    vst3Target();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    FuzzedDataProvider in (data + 1, size - 1);
    if ((data[0] & 1) == 0)
        fuzzLv2 (in);
    else
        fuzzVst3 (in);
    return 0;
}
