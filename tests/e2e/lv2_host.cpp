// A minimal LV2 host on lilv, the reference host library: loads the built bundle by URI,
// sets parameters with patch:Set messages on the atom input (the only way the plugin takes
// them), plays an impulse and checks the echo train that comes back.
//
// usage: gw_lv2_host <plugin URI>   (LV2_PATH must name the folder holding the bundle)

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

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

struct AtomBuffer
{
    explicit AtomBuffer (size_t bytes) : storage (bytes / 8 + 1) {}
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    size_t capacity() const { return storage.size() * 8; }
    std::vector<std::uint64_t> storage; // 8-byte aligned
};

int fail (const char* message)
{
    std::fprintf (stderr, "FAIL: %s\n", message);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: gw_lv2_host <plugin URI>");
    const std::string pluginUri = argv[1];

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, pluginUri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
        return fail ("plugin not found by URI");

    LV2_URID_Map mapData { nullptr, map };
    LV2_URID_Unmap unmapData { nullptr, unmap };
    const std::int32_t maxBlock = blockSize, minBlock = 1;
    const float rate = (float) sampleRate;
    const LV2_URID atomInt = map (nullptr, LV2_ATOM__Int), atomFloat = map (nullptr, LV2_ATOM__Float);
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (minBlock), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (rate), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return fail ("instantiation failed");

    // Ports: audio in (main pair, then side-chain pair), audio out, atom in/out, controls.
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls (numPorts, 0.0f);
    AtomBuffer atomIn (8192), atomOut (8192);
    LV2_Atom_Sequence* outSequence = nullptr;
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
        {
            lilv_instance_connect_port (instance, i, isInput ? atomIn.sequence() : atomOut.sequence());
            if (! isInput)
                outSequence = atomOut.sequence();
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            controls[i] = symbol == "enabled" ? 1.0f : 0.0f;
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }
    std::printf ("ports: %zu audio in, %zu audio out\n", audioIn.size(), audioOut.size());
    if (audioIn.size() < 2 || audioOut.size() < 2)
        return fail ("expected at least two audio inputs and outputs");

    lilv_instance_activate (instance);

    // Parameters by patch:Set: no glide, 100 ms, feedback 0.5, mix 1 (wet only).
    const struct { const char* id; float value; } settings[] = {
        { "timeSmoothing", 0.0f }, { "timeMS", 100.0f }, { "feedback", 0.5f }, { "drywet", 1.0f },
    };
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapData);
    const LV2_URID patchSet = map (nullptr, LV2_PATCH__Set), patchProperty = map (nullptr, LV2_PATCH__property),
                   patchValue = map (nullptr, LV2_PATCH__value), sequenceType = map (nullptr, LV2_ATOM__Sequence),
                   chunkType = map (nullptr, LV2_ATOM__Chunk);

    const int echoSamples = 4800, blocks = (5 * echoSamples) / blockSize + 4, impulseBlock = 2;
    std::vector<float> left;
    for (int block = 0; block < blocks; ++block)
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.sequence()), atomIn.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        if (block == 0)
            for (const auto& s : settings)
            {
                LV2_Atom_Forge_Frame objectFrame;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet);
                lv2_atom_forge_key (&forge, patchProperty);
                lv2_atom_forge_urid (&forge, map (nullptr, (pluginUri + ":" + s.id).c_str()));
                lv2_atom_forge_key (&forge, patchValue);
                lv2_atom_forge_float (&forge, s.value);
                lv2_atom_forge_pop (&forge, &objectFrame);
            }
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        atomIn.sequence()->atom.type = sequenceType;

        outSequence->atom.type = chunkType;
        outSequence->atom.size = (uint32_t) (atomOut.capacity() - sizeof (LV2_Atom));

        for (auto& channel : audioIn)
            std::fill (channel.begin(), channel.end(), 0.0f);
        if (block == impulseBlock)
            audioIn[0][0] = audioIn[1][0] = 1.0f;

        lilv_instance_run (instance, blockSize);
        if (block >= impulseBlock)
            left.insert (left.end(), audioOut[0].begin(), audioOut[0].end());
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_node_free (audioClass);
    lilv_node_free (atomClass);
    lilv_node_free (inputClass);
    lilv_node_free (controlClass);
    lilv_node_free (uriNode);
    lilv_world_free (world);

    // Wet gain at mix 1 is 1: echoes of 1, 0.5, 0.25, ... every 4800 samples, nothing between.
    int failures = 0;
    for (int k = 1; k <= 4; ++k)
    {
        const float expected = std::pow (0.5f, (float) (k - 1));
        const float got = left[(size_t) (k * echoSamples)];
        std::printf ("echo %d at %d samples: %.5f (expected %.5f)\n", k, k * echoSamples, got, expected);
        failures += std::abs (got - expected) > 1e-4f;
    }
    float stray = 0.0f;
    for (size_t i = 0; i < left.size(); ++i)
        if (i % echoSamples != 0)
            stray = std::max (stray, std::abs (left[i]));
    std::printf ("largest sample between echoes: %g\n", stray);
    failures += stray > 1e-4f;

    if (failures != 0)
        return fail ("the echo train does not match the parameters sent");
    std::printf ("PASS\n");
    return 0;
}
