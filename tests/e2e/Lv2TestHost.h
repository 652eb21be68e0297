// Host plumbing shared by the lilv-based test hosts: one URID table for the process, the
// features and options an instance gets, and an instance with every port connected to
// buffers here, run block by block with events forged into its atom input.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lv2test
{
// A URID is its URI's 1-based index in this table.
inline std::vector<std::string>& uriTable()
{
    static std::vector<std::string> uris;
    return uris;
}

inline LV2_URID mapUri (const char* uri)
{
    auto& uris = uriTable();
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

inline const char* unmapUri (LV2_URID urid)
{
    const auto& uris = uriTable();
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

inline LV2_URID_Map* uridMap()
{
    static LV2_URID_Map map { nullptr, [] (LV2_URID_Map_Handle, const char* uri) { return mapUri (uri); } };
    return &map;
}

inline LV2_URID_Unmap* uridUnmap()
{
    static LV2_URID_Unmap unmap { nullptr, [] (LV2_URID_Unmap_Handle, LV2_URID urid) { return unmapUri (urid); } };
    return &unmap;
}

inline int fail (const std::string& message)
{
    std::fprintf (stderr, "FAIL: %s\n", message.c_str());
    return 1;
}

struct AtomBuffer
{
    explicit AtomBuffer (size_t bytes)
        : storage (bytes / 8 + 1)
    {
    }
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
    size_t capacity() const { return storage.size() * 8; }
    std::vector<std::uint64_t> storage; // 8-byte aligned
};

// URID map and unmap, a bounded block length, and the block lengths and sample rate as
// options. The list points into this object, so it is neither copied nor moved.
class HostFeatures
{
public:
    HostFeatures (double sampleRate, int blockSize)
        : maxBlock (blockSize),
          rate ((float) sampleRate)
    {
        const LV2_URID atomInt = mapUri (LV2_ATOM__Int), atomFloat = mapUri (LV2_ATOM__Float);
        options = { {
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__minBlockLength), sizeof (minBlock), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri (LV2_BUF_SIZE__nominalBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, mapUri ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (rate), atomFloat,
              &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        } };
        mapFeature = { LV2_URID__map, uridMap() };
        unmapFeature = { LV2_URID__unmap, uridUnmap() };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
    }

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    const LV2_Feature* const* get() const { return features.data(); }

private:
    std::int32_t maxBlock, minBlock = 1;
    float rate;
    std::array<LV2_Options_Option, 5> options {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::array<const LV2_Feature*, 5> features {};
};

// Every bundle on LV2_PATH, and the plugin with the given URI among them (nullptr if none).
struct PluginWorld
{
    explicit PluginWorld (const std::string& pluginUri)
        : world (lilv_world_new())
    {
        lilv_world_load_all (world);
        uriNode = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    }

    ~PluginWorld()
    {
        lilv_node_free (uriNode);
        lilv_world_free (world);
    }

    PluginWorld (const PluginWorld&) = delete;
    PluginWorld& operator= (const PluginWorld&) = delete;

    LilvWorld* world;
    LilvNode* uriNode = nullptr;
    const LilvPlugin* plugin = nullptr;
};

// One instance (nullptr if instantiation failed) with every port connected: audio ports to a
// block each, in port order, the atom ports to the two sequences, and the control ports to 0
// except "enabled", which is 1. The caller activates it; it is deactivated and freed here.
class PluginInstance
{
public:
    PluginInstance (LilvWorld* world, const LilvPlugin* plugin, double sampleRate, int blockSize, size_t atomBytes)
        : features (sampleRate, blockSize),
          blockLength (blockSize),
          atomIn (atomBytes),
          atomOut (atomBytes)
    {
        instance = lilv_plugin_instantiate (plugin, sampleRate, features.get());
        if (instance == nullptr)
            return;

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        // Reserved up front: the ports keep pointers into these vectors.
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
    }

    ~PluginInstance()
    {
        if (active)
            lilv_instance_deactivate (instance);
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    void activate()
    {
        lilv_instance_activate (instance);
        active = true;
    }

    // Runs one block of `samples` frames (the full block length if negative; never more).
    // addEvents (LV2_Atom_Forge&) writes the events of the input sequence; the output
    // sequence is offered the whole of its buffer.
    template <typename AddEvents>
    void runBlock (AddEvents&& addEvents, int samples = -1)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, uridMap());
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (atomIn.sequence()), atomIn.capacity());
        LV2_Atom_Forge_Frame sequenceFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        addEvents (forge);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        atomIn.sequence()->atom.type = mapUri (LV2_ATOM__Sequence);

        auto* out = atomOut.sequence();
        out->atom.type = mapUri (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (atomOut.capacity() - sizeof (LV2_Atom));

        lilv_instance_run (instance, (uint32_t) (samples < 0 ? blockLength : std::min (samples, blockLength)));
    }

    void fillInputs (float value)
    {
        for (auto& channel : audioIn)
            std::fill (channel.begin(), channel.end(), value);
    }

    HostFeatures features;
    int blockLength;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<float> controls;
    AtomBuffer atomIn, atomOut;

private:
    bool active = false;
};

// A patch:Set of the plugin's parameter `id` (its URI is the plugin's URI, ':' and the id),
// the way the plugin takes parameter changes, at the start of the block.
inline void forgePatchSet (LV2_Atom_Forge& forge, const std::string& pluginUri, const char* id, float value)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, mapUri (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, mapUri (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, mapUri ((pluginUri + ":" + id).c_str()));
    lv2_atom_forge_key (&forge, mapUri (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
}
} // namespace lv2test
