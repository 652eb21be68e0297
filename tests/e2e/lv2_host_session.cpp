// The built LV2 bundle in lilv, driven as real hosts drive it: transport positions sent
// only when the transport changes, and parameter values that the host reads back from the
// plugin's atom output (the only way an LV2 host learns them from this plugin).
//
// usage: gw_lv2_host_session <plugin URI> tempo|lfo-tempo|values   (LV2_PATH names the bundle's folder)
//
//   tempo      one time:Position (100 bpm, rolling) in the first block, none after it: the
//              "BPM" unit at "1/8d " gives 450 ms, not the 375 ms of the 120 bpm fallback.
//   lfo-tempo  the same position, and the amplitude window on an LFO synchronised to "1/4":
//              its cycle lasts 0.6 s, not 0.5 s.
//   values     every parameter's value arrives on the atom output after instantiation, and
//              after a state restore into a second instance.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<std::string> uris;

LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* unmap (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

LV2_URID_Map mapData { nullptr, map };
LV2_URID_Unmap unmapData { nullptr, unmap };

int fail (const std::string& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.c_str());
    return 1;
}

struct AtomBuffer
{
    explicit AtomBuffer (size_t bytes) : storage (bytes / 8 + 1) {}
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    size_t capacity() const { return storage.size() * 8; }
    std::vector<std::uint64_t> storage; // 8-byte aligned
};

// One plugin instance with its ports connected, run block by block.
struct Host
{
    Host (LilvWorld* w, const LilvPlugin* p, const std::string& uri) : world (w), plugin (p), pluginUri (uri)
    {
        static const std::int32_t maxBlock = blockSize, minBlock = 1;
        static const float rate = (float) sampleRate;
        const LV2_URID atomInt = map (nullptr, LV2_ATOM__Int), atomFloat = map (nullptr, LV2_ATOM__Float);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (minBlock), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (rate), atomFloat, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &mapData };
        unmapFeature = { LV2_URID__unmap, &unmapData };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        audioIn.reserve (numPorts);
        audioOut.reserve (numPorts);
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            const bool isInput = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                auto& list = isInput ? audioIn : audioOut;
                list.emplace_back (blockSize, 0.0f);
                lilv_instance_connect_port (instance, i, list.back().data());
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
                lilv_instance_connect_port (instance, i, isInput ? atomIn.sequence() : atomOut.sequence());
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                controls[i] = symbol == "enabled" ? 1.0f : 0.0f;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (atomClass);
        lilv_node_free (inputClass);
        lilv_node_free (controlClass);
        lilv_instance_activate (instance);
    }

    ~Host()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    struct Setting
    {
        const char* id;
        float value;
    };

    // Runs one block. Settings go out as patch:Set messages, a tempo > 0 as one
    // time:Position (rolling, bar 0, beat 0) at the start of the block.
    void run (const std::vector<Setting>& settings = {}, double tempo = 0.0)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.sequence()), atomIn.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        if (tempo > 0.0)
        {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &frame, 0, map (nullptr, LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__frame));
            lv2_atom_forge_long (&forge, 0);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__bar));
            lv2_atom_forge_long (&forge, 0);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, 0.0f);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beat));
            lv2_atom_forge_double (&forge, 0.0);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, (float) tempo);
            lv2_atom_forge_pop (&forge, &frame);
        }
        for (const auto& s : settings)
        {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &frame, 0, map (nullptr, LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, map (nullptr, LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, map (nullptr, (pluginUri + ":" + s.id).c_str()));
            lv2_atom_forge_key (&forge, map (nullptr, LV2_PATCH__value));
            lv2_atom_forge_float (&forge, s.value);
            lv2_atom_forge_pop (&forge, &frame);
        }
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        atomIn.sequence()->atom.type = map (nullptr, LV2_ATOM__Sequence);

        auto* out = atomOut.sequence();
        out->atom.type = map (nullptr, LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomOut.capacity() - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);
        collectReportedValues();
    }

    // The patch:Set messages of the last block, by parameter id.
    void collectReportedValues()
    {
        const LV2_URID patchSet = map (nullptr, LV2_PATCH__Set), property = map (nullptr, LV2_PATCH__property),
                       value = map (nullptr, LV2_PATCH__value), objectType = map (nullptr, LV2_ATOM__Object),
                       floatType = map (nullptr, LV2_ATOM__Float);
        auto* out = atomOut.sequence();
        if (out->atom.type != map (nullptr, LV2_ATOM__Sequence))
            return;
        LV2_ATOM_SEQUENCE_FOREACH (out, event)
        {
            if (event->body.type != objectType)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* key = nullptr;
            const LV2_Atom* val = nullptr;
            lv2_atom_object_get (object, property, &key, value, &val, 0);
            if (key == nullptr || val == nullptr || val->type != floatType)
                continue;
            const std::string uri = unmap (nullptr, reinterpret_cast<const LV2_Atom_URID*> (key)->body);
            reported[uri.substr (uri.rfind (':') + 1)] = reinterpret_cast<const LV2_Atom_Float*> (val)->body;
        }
    }

    LilvWorld* world;
    const LilvPlugin* plugin;
    std::string pluginUri;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    AtomBuffer atomIn { 16384 }, atomOut { 16384 };
    std::map<std::string, float> reported;
};

// An impulse four blocks after the one position; the first echo must come 450 ms later.
int tempoScenario (Host& host)
{
    host.run ({ { "timeUnit", 3.0f }, { "timeBPM", 11.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }, { "feedback", 0.0f } }, 100.0);
    std::vector<float> left;
    for (int block = 1; block < 60; ++block)
    {
        for (auto& channel : host.audioIn)
            std::fill (channel.begin(), channel.end(), 0.0f);
        if (block == 4)
            host.audioIn[0][0] = host.audioIn[1][0] = 1.0f;
        host.run();
        if (block >= 4)
            left.insert (left.end(), host.audioOut[0].begin(), host.audioOut[0].end());
    }
    const auto peak = std::max_element (left.begin(), left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const long at = (long) (peak - left.begin());
    // 1/8 dotted = 3/16 of a whole note = 0.75 beats; at 100 bpm 0.45 s = 21600 samples.
    std::printf ("echo at %ld samples (%.1f ms), expected 21600 (450 ms)\n", at, at * 1000.0 / sampleRate);
    return at == 21600 && std::abs (*peak) > 0.5f ? 0 : fail ("the host tempo did not reach the delay time");
}

// Constant input through the amplitude window on a tempo-synchronised LFO: the output falls
// to silence once per LFO cycle; the spacing of those dips is the cycle length.
int lfoTempoScenario (Host& host)
{
    host.run ({ { "timeMS", 0.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }, { "feedback", 0.0f }, { "lfoSync", 1.0f },
                { "speedSync", 13.0f }, { "amAmount", 1.0f }, { "amLen", 1.0f } },
              100.0);
    std::vector<float> left;
    for (int block = 1; block < 400; ++block)
    {
        for (auto& channel : host.audioIn)
            std::fill (channel.begin(), channel.end(), 0.5f);
        host.run();
        if (block >= 20)
            left.insert (left.end(), host.audioOut[0].begin(), host.audioOut[0].end());
    }
    // Centres of the runs where the output is below 2 % of the input.
    std::vector<double> dips;
    for (size_t i = 0; i < left.size();)
    {
        if (std::abs (left[i]) >= 0.01f)
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < left.size() && std::abs (left[end]) < 0.01f)
            ++end;
        dips.push_back (0.5 * (double) (i + end - 1));
        i = end;
    }
    if (dips.size() < 3)
        return fail ("the amplitude window did not cycle");
    const double period = (dips.back() - dips.front()) / (double) (dips.size() - 1);
    // A quarter note at 100 bpm lasts 0.6 s = 28800 samples.
    std::printf ("%zu window cycles, %.1f samples each, expected 28800\n", dips.size() - 1, period);
    return std::abs (period - 28800.0) < 50.0 ? 0 : fail ("the synchronised LFO does not follow the host tempo");
}

int checkReported (const Host& host, const std::map<std::string, float>& expected, size_t minimumCount)
{
    std::printf ("%zu parameter values reported\n", host.reported.size());
    int failures = host.reported.size() < minimumCount;
    for (const auto& [id, value] : expected)
    {
        const auto it = host.reported.find (id);
        if (it == host.reported.end())
        {
            std::printf ("  %s: not reported\n", id.c_str());
            ++failures;
            continue;
        }
        std::printf ("  %s = %g (expected %g)\n", id.c_str(), it->second, value);
        failures += std::abs (it->second - value) > 1e-4f * std::max (1.0f, std::abs (value));
    }
    return failures;
}

const void* noPortValue (const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}

int valuesScenario (LilvWorld* world, const LilvPlugin* plugin, const std::string& uri)
{
    constexpr size_t numParameters = 46;
    Host first (world, plugin, uri);
    first.run();
    if (checkReported (first, { { "timeMS", 500.0f }, { "width", 1.0f }, { "drywet", 0.5f }, { "LPF", 20000.0f } }, numParameters) != 0)
        return fail ("a new instance does not tell the host its parameter values");

    first.run ({ { "timeMS", 123.5f }, { "feedback", 0.25f } });
    LilvState* state = lilv_state_new_from_instance (plugin, first.instance, &mapData, nullptr, nullptr, nullptr, nullptr,
                                                     noPortValue, nullptr, 0, first.features.data());
    if (state == nullptr)
        return fail ("no state from the first instance");

    Host second (world, plugin, uri);
    second.run();
    second.reported.clear();
    lilv_state_restore (state, second.instance, nullptr, nullptr, 0, second.features.data());
    second.run();
    lilv_state_free (state);
    if (checkReported (second, { { "timeMS", 123.5f }, { "feedback", 0.25f }, { "width", 1.0f } }, numParameters) != 0)
        return fail ("after a state restore the host is not told the restored values");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: gw_lv2_host_session <plugin URI> tempo|lfo-tempo|values");
    const std::string pluginUri = argv[1], scenario = argv[2];

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        return fail ("plugin not found by URI");

    int result = 1;
    if (scenario == "values")
        result = valuesScenario (world, plugin, pluginUri);
    else
    {
        Host host (world, plugin, pluginUri);
        if (host.instance == nullptr)
            return fail ("instantiation failed");
        result = scenario == "tempo" ? tempoScenario (host) : scenario == "lfo-tempo" ? lfoTempoScenario (host) : fail ("unknown scenario");
    }

    lilv_node_free (uriNode);
    lilv_world_free (world);
    if (result == 0)
        std::printf ("PASS\n");
    return result;
}
