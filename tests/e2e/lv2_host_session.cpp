// The built LV2 bundle in lilv, driven as real hosts drive it: transport positions sent
// only when the transport changes, and parameter values that the host reads back from the
// plugin's atom output (the only way an LV2 host learns them from this plugin).
//
// usage: gw_lv2_host_session <plugin URI> tempo|lfo-tempo|lfo-bars|partial-position|values|midi|hostile-values
//        (LV2_PATH names the bundle's folder)
//        gw_lv2_host_session <plugin URI> presets <preset folder> <label of a preset in ms>
//
//   tempo      one time:Position (100 bpm, rolling) in the first block, none after it: the
//              "BPM" unit at "1/8d " gives 450 ms, not the 375 ms of the 120 bpm fallback.
//   lfo-tempo  the same position, and the amplitude window on an LFO synchronised to "1/4":
//              its cycle lasts 0.6 s, not 0.5 s.
//   lfo-bars   the same window, with a position in every block given as Ardour gives it:
//              bar and beat in the bar, no time:beat. The LFO follows that position.
//   partial-position  after the same position, positions as hosts may send them: partial
//              (no tempo, no time signature), with numbers no field can hold (a tempo and a
//              beat unit of 1e300, NaN, infinities), and patch:Set messages without a value or
//              property. The echo keeps the 450 ms of 100 bpm; a position that carries only a
//              tempo of 80 bpm then moves it to 562.5 ms. The output stays finite.
//   values     every parameter's value arrives on the atom output after instantiation, and
//              after a state restore into a second instance.
//   midi       a note-on on the "in" port fires the MIDI test impulse: its echo comes 100 ms
//              later (MIDI still reaches the plugin beside the time-only port).
//   hostile-values  every parameter gets values no parameter can take, as a careless host
//              may send them: NaN, +-inf, a value far below and one far above its range, and
//              a switch 0.7. After each, the state the plugin saves holds a finite value that
//              is the one the nearest legal value gives (or the value before, for the
//              non-finite ones), the output is finite, and the last state restored into a
//              second instance saves the same values.
//   presets    the bundle's presets are the generator's preset files, labelled "Bank: Preset";
//              the chosen one, applied as hosts apply presets (lilv_state_restore), sets the
//              echo time its file stores. The program name the plugin saves is "Default
//              program" in a new instance and the preset's name after it, without the "*" of
//              a modified program: telling the host the values changes nothing.

#include "tests/e2e/Lv2TestHost.h"
#include "tests/e2e/PresetFiles.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace lv2test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Where the transport is, 4/4 from sample 0 on, for a time:Position.
struct Position
{
    double tempo = 0.0;
    std::int64_t frame = 0;
    bool withBeat = true; // time:beat beside bar and barBeat (Ardour sends none)
};

// One activated plugin instance that also collects the parameter values the plugin reports.
struct Host : PluginInstance
{
    Host (LilvWorld* world, const LilvPlugin* plugin, const std::string& uri)
        : PluginInstance (world, plugin, sampleRate, blockSize, 16384),
          pluginUri (uri)
    {
        if (instance != nullptr)
            activate();
    }

    struct Setting
    {
        const char* id;
        float value;
    };

    // Runs one block. Settings go out as patch:Set messages, a position with a tempo > 0 as
    // one time:Position (rolling) at the start of the block.
    void run (const std::vector<Setting>& settings = {}, Position position = {})
    {
        runBlock (
            [&] (LV2_Atom_Forge& forge)
            {
                if (position.tempo > 0.0)
                    forgePosition (forge, position);
                for (const auto& s : settings)
                    forgePatchSet (forge, pluginUri, s.id, s.value);
            });
        collectReportedValues();
    }

    static void forgePosition (LV2_Atom_Forge& forge, const Position& position)
    {
        const double beats = (double) position.frame / sampleRate * position.tempo / 60.0;
        const auto bar = (std::int64_t) std::floor (beats / 4.0);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &frame, 0, mapUri (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, position.frame);
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, bar);
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, (float) (beats - 4.0 * (double) bar));
        if (position.withBeat)
        {
            lv2_atom_forge_key (&forge, mapUri (LV2_TIME__beat));
            lv2_atom_forge_double (&forge, beats);
        }
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, 4.0f);
        lv2_atom_forge_key (&forge, mapUri (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) position.tempo);
        lv2_atom_forge_pop (&forge, &frame);
    }

    // The patch:Set messages of the last block, by parameter id.
    void collectReportedValues()
    {
        const LV2_URID patchSet = mapUri (LV2_PATCH__Set), property = mapUri (LV2_PATCH__property),
                       value = mapUri (LV2_PATCH__value), objectType = mapUri (LV2_ATOM__Object),
                       floatType = mapUri (LV2_ATOM__Float);
        auto* out = atomOut.sequence();
        if (out->atom.type != mapUri (LV2_ATOM__Sequence))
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
            const std::string uri = unmapUri (reinterpret_cast<const LV2_Atom_URID*> (key)->body);
            reported[uri.substr (uri.rfind (':') + 1)] = reinterpret_cast<const LV2_Atom_Float*> (val)->body;
        }
    }

    std::string pluginUri;
    std::map<std::string, float> reported;
};

// An impulse four blocks after the one position; the first echo must come 450 ms later.
int tempoScenario (Host& host)
{
    host.run ({ { "timeUnit", 3.0f }, { "timeBPM", 11.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }, { "feedback", 0.0f } },
              { 100.0 });
    std::vector<float> left;
    for (int block = 1; block < 60; ++block)
    {
        host.fillInputs (0.0f);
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

// One time:Position (or other object) holding only the given fields, each as the atom type
// given, at the start of the block.
struct Field
{
    const char* key;
    enum Kind
    {
        Long,
        Int,
        Float,
        Double,
        Urid
    } kind;
    double value; // Long, Int and Urid values are small whole numbers
};

void forgeObject (LV2_Atom_Forge& forge, const char* type, const std::vector<Field>& fields)
{
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &frame, 0, mapUri (type));
    for (const auto& f : fields)
    {
        lv2_atom_forge_key (&forge, mapUri (f.key));
        switch (f.kind)
        {
            case Field::Long: lv2_atom_forge_long (&forge, (std::int64_t) f.value); break;
            case Field::Int: lv2_atom_forge_int (&forge, (std::int32_t) f.value); break;
            case Field::Float: lv2_atom_forge_float (&forge, (float) f.value); break;
            case Field::Double: lv2_atom_forge_double (&forge, f.value); break;
            case Field::Urid: lv2_atom_forge_urid (&forge, (LV2_URID) f.value); break;
        }
    }
    lv2_atom_forge_pop (&forge, &frame);
}

// The largest |sample| of the left output at or after `from`, over `blocks` blocks of silence
// that follow an impulse in the first of them. Clears *outputFinite when any output sample is
// not finite.
long echoAfterImpulse (Host& host, int blocks, long from, bool* outputFinite = nullptr)
{
    std::vector<float> left;
    for (int block = 0; block < blocks; ++block)
    {
        host.fillInputs (0.0f);
        if (block == 0)
            host.audioIn[0][0] = host.audioIn[1][0] = 1.0f;
        host.run();
        for (const auto& channel : host.audioOut)
            for (float sample : channel)
                if (outputFinite != nullptr && ! std::isfinite (sample))
                    *outputFinite = false;
        left.insert (left.end(), host.audioOut[0].begin(), host.audioOut[0].end());
    }
    const auto peak =
        std::max_element (left.begin() + from, left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return (long) (peak - left.begin());
}

int partialPositionScenario (Host& host)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    host.run ({ { "timeUnit", 3.0f }, { "timeBPM", 11.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }, { "feedback", 0.0f } },
              { 100.0 });

    const LV2_URID timeBpm = mapUri ((host.pluginUri + ":timeBPM").c_str());
    const std::vector<std::vector<Field>> positions {
        // the transport only: no tempo, no time signature, no musical position
        { { LV2_TIME__frame, Field::Long, 512 }, { LV2_TIME__speed, Field::Float, 1 } },
        // numbers that the fields' types cannot hold
        { { LV2_TIME__frame, Field::Double, 1e300 },
          { LV2_TIME__speed, Field::Double, nan },
          { LV2_TIME__bar, Field::Double, -1e30 },
          { LV2_TIME__barBeat, Field::Float, inf },
          { LV2_TIME__beat, Field::Double, inf },
          { LV2_TIME__beatUnit, Field::Double, 1e300 },
          { LV2_TIME__beatsPerBar, Field::Float, 3e9 },
          { LV2_TIME__beatsPerMinute, Field::Double, 1e300 } },
        { { LV2_TIME__beatUnit, Field::Float, -inf },
          { LV2_TIME__beatsPerBar, Field::Double, nan },
          { LV2_TIME__beatsPerMinute, Field::Float, nan } },
        { { LV2_TIME__beatsPerMinute, Field::Float, inf } },
        // a bar and beat without the time signature to count them in
        { { LV2_TIME__bar, Field::Long, 3 }, { LV2_TIME__barBeat, Field::Float, 1.5 } },
        {},
    };
    bool outputFinite = true;
    for (const auto& fields : positions)
    {
        host.fillInputs (0.0f);
        host.runBlock (
            [&] (LV2_Atom_Forge& forge)
            {
                forgeObject (forge, LV2_TIME__Position, fields);
                // a patch:Set without its value, and one without its property
                forgeObject (forge, LV2_PATCH__Set, { { LV2_PATCH__property, Field::Urid, (double) timeBpm } });
                forgeObject (forge, LV2_PATCH__Set, { { LV2_PATCH__value, Field::Float, 3 } });
            });
    }
    // 1/8 dotted = 0.75 beats; at 100 bpm 0.45 s = 21600 samples.
    const long kept = echoAfterImpulse (host, 50, 64, &outputFinite);
    std::printf ("after partial and unreadable positions: echo at %ld samples, expected 21600 (100 bpm)\n", kept);

    // A position with nothing but a new tempo: 0.75 beats at 80 bpm are 0.5625 s = 27000 samples.
    // Silence follows until the longer delay no longer reaches back to the first impulse.
    host.fillInputs (0.0f);
    host.runBlock (
        [&] (LV2_Atom_Forge& forge) {
            forgeObject (forge, LV2_TIME__Position, { { LV2_TIME__beatsPerMinute, Field::Float, 80 } });
        });
    for (int block = 0; block < 60; ++block)
        host.run();
    const long moved = echoAfterImpulse (host, 60, 64, &outputFinite);
    std::printf ("after a position with only 80 bpm: echo at %ld samples, expected 27000; output finite: %s\n", moved,
                 outputFinite ? "yes" : "NO");
    if (kept != 21600)
        return fail ("a partial or unreadable position changed the tempo");
    return moved == 27000 && outputFinite ? 0 : fail ("the tempo of a partial position did not reach the delay time");
}

// Constant input through the amplitude window on a tempo-synchronised LFO: the output falls
// to silence once per LFO cycle; the spacing of those dips is the cycle length.
// everyBlock: a position in every block, as Ardour gives it (no time:beat); otherwise one
// position in the first block only.
int lfoTempoScenario (Host& host, bool everyBlock)
{
    host.run ({ { "timeMS", 0.0f },
                { "timeSmoothing", 0.0f },
                { "drywet", 1.0f },
                { "feedback", 0.0f },
                { "lfoSync", 1.0f },
                { "speedSync", 13.0f },
                { "amAmount", 1.0f },
                { "amLen", 1.0f } },
              { 100.0, 0, ! everyBlock });
    std::vector<float> left;
    for (int block = 1; block < 400; ++block)
    {
        host.fillInputs (0.5f);
        host.run ({}, everyBlock ? Position { 100.0, (std::int64_t) block * blockSize, false } : Position {});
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
    constexpr size_t numParameters = 47;
    Host first (world, plugin, uri);
    first.run();
    if (checkReported (first, { { "timeMS", 500.0f }, { "width", 1.0f }, { "drywet", 0.5f }, { "LPF", 20000.0f } }, numParameters)
        != 0)
        return fail ("a new instance does not tell the host its parameter values");
    // Exactly the defaults of the parameter catalogue, not their trip through the normalised
    // range of a skewed parameter (0.9999999, 0.10000001).
    if (first.reported["speedHz"] != 1.0f || first.reported["duckRel"] != 0.1f)
        return fail ("values reported inexactly: speedHz " + std::to_string (first.reported["speedHz"]) + ", duckRel "
                     + std::to_string (first.reported["duckRel"]));

    // A host asking with patch:Get hears every value again.
    first.reported.clear();
    first.runBlock (
        [] (LV2_Atom_Forge& forge)
        {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &frame, 0, mapUri (LV2_PATCH__Get));
            lv2_atom_forge_pop (&forge, &frame);
        });
    first.collectReportedValues();
    if (checkReported (first, { { "width", 1.0f } }, numParameters) != 0)
        return fail ("a patch:Get is not answered with every value");

    first.run ({ { "timeMS", 123.5f }, { "feedback", 0.25f } });
    LilvState* state = lilv_state_new_from_instance (plugin, first.instance, uridMap(), nullptr, nullptr, nullptr, nullptr,
                                                     noPortValue, nullptr, 0, first.features.get());
    if (state == nullptr)
        return fail ("no state from the first instance");

    Host second (world, plugin, uri);
    second.run();
    second.reported.clear();
    lilv_state_restore (state, second.instance, nullptr, nullptr, 0, second.features.get());
    second.run();
    lilv_state_free (state);
    if (checkReported (second, { { "timeMS", 123.5f }, { "feedback", 0.25f }, { "width", 1.0f } }, numParameters) != 0)
        return fail ("after a state restore the host is not told the restored values");
    return 0;
}
int midiScenario (Host& host)
{
    host.run ({ { "midiImp", 1.0f }, { "timeMS", 100.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }, { "feedback", 0.0f } });
    const LV2_URID midiEvent = mapUri (LV2_MIDI__MidiEvent);
    std::vector<float> left;
    for (int block = 1; block < 20; ++block)
    {
        host.fillInputs (0.0f);
        host.runBlock (
            [&] (LV2_Atom_Forge& forge)
            {
                if (block != 2)
                    return;
                const std::uint8_t noteOn[] = { 0x90, 60, 127 };
                lv2_atom_forge_frame_time (&forge, 10);
                lv2_atom_forge_atom (&forge, sizeof (noteOn), midiEvent);
                lv2_atom_forge_write (&forge, noteOn, sizeof (noteOn));
            });
        if (block >= 2)
            left.insert (left.end(), host.audioOut[0].begin(), host.audioOut[0].end());
    }
    const auto peak = std::max_element (left.begin(), left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const long at = (long) (peak - left.begin());
    std::printf ("echo of the note's impulse at %ld samples, expected 4810 (10 + 100 ms), level %.3f\n", at, *peak);
    return at == 4810 && std::abs (*peak) > 0.9f ? 0 : fail ("the MIDI note did not reach the plugin");
}

// The inverse of juce::MemoryBlock::toBase64Encoding: "<size>." then six bits per character,
// least significant bits first.
std::string fromJuceBase64 (const std::string& text)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    std::string bytes (std::stoul (text.substr (0, dot)), '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = alphabet.find (text[i]);
        for (int b = 0; b < 6 && value != std::string::npos; ++b, ++bit)
            if (((value >> b) & 1) != 0 && bit / 8 < bytes.size())
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

// The XML of the state the plugin saves through its state interface (empty if it has none).
std::string savedStateXml (Host& host)
{
    const auto* state =
        static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (host.instance, LV2_STATE__interface));
    if (state == nullptr)
        return {};
    std::string text;
    state->save (
        lilv_instance_get_handle (host.instance),
        [] (LV2_State_Handle handle, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
        {
            static_cast<std::string*> (handle)->assign (static_cast<const char*> (value),
                                                        strnlen (static_cast<const char*> (value), size));
            return LV2_STATE_SUCCESS;
        },
        &text, 0, host.features.get());
    return fromJuceBase64 (text);
}

// The "ProgramName" of the state the plugin saves, once the plugin's message thread has had
// time to apply a pending "*".
std::string savedProgramName (Host& host)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    host.run();
    const std::string xml = savedStateXml (host);
    const auto start = xml.find ("ProgramName=\"");
    if (start == std::string::npos)
        return "(no ProgramName)";
    const auto end = xml.find ('"', start + 13);
    return xml.substr (start + 13, end - start - 13);
}

// The stored values of the saved state, by parameter id, read as strtod reads them (so that
// "nan" or "inf" shows as what it is).
std::map<std::string, double> storedValues (Host& host)
{
    const std::string xml = savedStateXml (host);
    std::map<std::string, double> values;
    for (size_t at = xml.find ("<PARAM id=\""); at != std::string::npos; at = xml.find ("<PARAM id=\"", at + 1))
    {
        const auto idStart = at + 11, idEnd = xml.find ('"', idStart);
        const auto valueStart = xml.find ("value=\"", idEnd);
        if (idEnd == std::string::npos || valueStart == std::string::npos)
            break;
        values[xml.substr (idStart, idEnd - idStart)] = std::strtod (xml.c_str() + valueStart + 7, nullptr);
    }
    return values;
}

float parameterBound (LilvWorld* world, const std::string& uri, const std::string& id, const char* property)
{
    LilvNode* subject = lilv_new_uri (world, (uri + ":" + id).c_str());
    LilvNode* predicate = lilv_new_uri (world, property);
    LilvNode* bound = lilv_world_get (world, subject, predicate, nullptr);
    const float value = bound != nullptr ? lilv_node_as_float (bound) : std::numeric_limits<float>::quiet_NaN();
    lilv_node_free (bound);
    lilv_node_free (predicate);
    lilv_node_free (subject);
    return value;
}

// A switch is described with two scale points ("Off", "On"), a choice with one per choice.
size_t scalePointCount (LilvWorld* world, const std::string& uri, const std::string& id)
{
    LilvNode* subject = lilv_new_uri (world, (uri + ":" + id).c_str());
    LilvNode* predicate = lilv_new_uri (world, LV2_CORE__scalePoint);
    LilvNodes* points = lilv_world_find_nodes (world, subject, predicate, nullptr);
    const size_t count = points != nullptr ? lilv_nodes_size (points) : 0;
    lilv_nodes_free (points);
    lilv_node_free (predicate);
    lilv_node_free (subject);
    return count;
}

int hostileValuesScenario (LilvWorld* world, const LilvPlugin* plugin, const std::string& uri)
{
    constexpr size_t numParameters = 47;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Host host (world, plugin, uri);
    if (host.instance == nullptr)
        return fail ("instantiation failed");

    bool outputFinite = true;
    std::uint32_t seed = 1; // noise in, from a linear congruential generator
    auto run = [&] (std::vector<Host::Setting> settings)
    {
        for (int block = 0; block < 2; ++block)
        {
            for (auto& channel : host.audioIn)
                for (auto& sample : channel)
                    sample = (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / (float) (1u << 24) - 0.5f;
            host.run (block == 0 ? settings : std::vector<Host::Setting> {});
            for (const auto& channel : host.audioOut)
                for (float sample : channel)
                    outputFinite = outputFinite && std::isfinite (sample);
        }
    };

    run ({});
    const auto ids = host.reported; // every parameter, by id, with its value
    if (ids.size() != numParameters || storedValues (host).size() != numParameters)
        return fail ("the plugin does not report and store its parameters");

    int failures = 0, checks = 0;
    for (const auto& [id, defaultValue] : ids)
    {
        const float minimum = parameterBound (world, uri, id, LV2_CORE__minimum);
        const float maximum = parameterBound (world, uri, id, LV2_CORE__maximum);
        const bool isSwitch = minimum == 0.0f && maximum == 1.0f && scalePointCount (world, uri, id) == 2;
        auto write = [&] (float value)
        {
            run ({ { id.c_str(), value } });
            const auto values = storedValues (host);
            const auto it = values.find (id);
            return it != values.end() ? it->second : (double) nan;
        };
        auto expect = [&] (const char* written, double stored, double wanted)
        {
            ++checks;
            if (std::isfinite (stored) && stored == wanted)
                return;
            ++failures;
            std::printf ("  %s = %s: stored %g, expected %g\n", id.c_str(), written, stored, wanted);
        };

        const double low = write (minimum), high = write (maximum), middle = write (minimum + 0.25f * (maximum - minimum));
        expect ("NaN", write (nan), middle);
        expect ("+inf", write (inf), middle);
        expect ("-inf", write (-inf), middle);
        expect ("far below", write (minimum - 2.0f * (maximum - minimum) - 1.0f), low);
        write (minimum + 0.25f * (maximum - minimum));
        expect ("far above", write (maximum + 2.0f * (maximum - minimum) + 1.0f), high);
        if (isSwitch)
        {
            write (0.0f);
            expect ("0.7", write (0.7f), high);
        }
        write (defaultValue);
    }
    std::printf ("%d stored values checked after hostile patch:Set messages to %zu parameters: %d wrong\n", checks, ids.size(),
                 failures);

    // A NaN for one half of the parameters, and far too much for the other, then the state
    // goes to a second instance, which must save the same values.
    std::vector<Host::Setting> last;
    bool odd = false;
    for (const auto& [id, value] : ids)
        last.push_back ({ id.c_str(), (odd = ! odd) ? nan : 1e30f });
    run (last);
    LilvState* state = lilv_state_new_from_instance (plugin, host.instance, uridMap(), nullptr, nullptr, nullptr, nullptr,
                                                     noPortValue, nullptr, 0, host.features.get());
    if (state == nullptr)
        return fail ("no state from the first instance");
    Host second (world, plugin, uri);
    second.run();
    lilv_state_restore (state, second.instance, nullptr, nullptr, 0, second.features.get());
    lilv_state_free (state);
    second.run();
    const auto firstValues = storedValues (host), secondValues = storedValues (second);
    bool allFinite = firstValues.size() == numParameters;
    for (const auto& [id, value] : firstValues)
        allFinite = allFinite && std::isfinite (value);
    const bool same = allFinite && firstValues == secondValues;
    std::printf ("state restored into a second instance: %s; output finite throughout: %s\n", same ? "same" : "DIFFERENT",
                 outputFinite ? "yes" : "NO");
    return failures == 0 && same && outputFinite ? 0 : fail ("hostile parameter values got into the plugin");
}

int presetsScenario (LilvWorld* world, const LilvPlugin* plugin, const std::string& uri, const std::string& presetFolder,
                     const std::string& chosen)
{
    const auto files = presetfiles::readAll (presetFolder);
    std::vector<std::string> expected;
    for (const auto& f : files)
        expected.push_back (f.label());

    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNode* labelProperty = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    std::vector<std::string> labels;
    LilvState* chosenState = nullptr;
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (world, preset);
        LilvNode* label = lilv_world_get (world, preset, labelProperty, nullptr);
        labels.push_back (label != nullptr ? lilv_node_as_string (label) : "");
        if (labels.back() == chosen && chosenState == nullptr)
            chosenState = lilv_state_new_from_world (world, uridMap(), preset);
        lilv_node_free (label);
    }
    lilv_nodes_free (related);
    lilv_node_free (labelProperty);
    lilv_node_free (presetClass);

    std::sort (labels.begin(), labels.end());
    std::printf ("%zu presets in the bundle, %zu preset files\n", labels.size(), expected.size());
    for (const auto& label : labels)
        std::printf ("  \"%s\"\n", label.c_str());
    if (expected.empty() || labels != expected)
        return fail ("the bundle's preset labels are not the preset files' \"Bank: Preset\"");

    const auto file = std::find_if (files.begin(), files.end(), [&] (const auto& f) { return f.label() == chosen; });
    if (chosenState == nullptr || file == files.end())
        return fail ("no preset labelled " + chosen);
    if (file->value ("timeUnit", -1.0) != 2.0)
        return fail (chosen + " does not set its time in milliseconds");
    const double milliseconds = file->value ("timeMS", -1.0);

    Host host (world, plugin, uri);
    host.run();
    const auto freshName = savedProgramName (host);
    lilv_state_restore (chosenState, host.instance, nullptr, nullptr, 0, host.features.get());
    lilv_state_free (chosenState);
    for (int block = 0; block < 100; ++block) // any glide to the new time settles
        host.run();
    const auto presetName = savedProgramName (host);
    std::printf ("program name: \"%s\" when new, \"%s\" after the preset\n", freshName.c_str(), presetName.c_str());
    if (freshName != "Default program" || presetName != file->name)
        return fail ("the program name is not the one loaded");

    const long at = echoAfterImpulse (host, (int) (milliseconds * 48.0 / blockSize) + 8, 64);
    const long want = std::lround (milliseconds * sampleRate / 1000.0);
    std::printf ("\"%s\": echo at %ld samples (%.2f ms), its file says %.2f ms\n", chosen.c_str(), at, at * 1000.0 / sampleRate,
                 milliseconds);
    return std::abs (at - want) <= 1 ? 0 : fail ("the applied preset did not set its echo time");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && ! (argc == 5 && std::string (argv[2]) == "presets"))
        return fail ("usage: gw_lv2_host_session <plugin URI> <scenario>, or presets <folder> <label>");
    const std::string pluginUri = argv[1], scenario = argv[2];

    int result = 1;
    {
        const PluginWorld lv2 (pluginUri);
        if (lv2.plugin == nullptr)
            return fail ("plugin not found by URI");

        if (scenario == "values")
            result = valuesScenario (lv2.world, lv2.plugin, pluginUri);
        else if (scenario == "hostile-values")
            result = hostileValuesScenario (lv2.world, lv2.plugin, pluginUri);
        else if (scenario == "presets")
            result = presetsScenario (lv2.world, lv2.plugin, pluginUri, argv[3], argv[4]);
        else
        {
            Host host (lv2.world, lv2.plugin, pluginUri);
            if (host.instance == nullptr)
                return fail ("instantiation failed");
            result = scenario == "tempo"              ? tempoScenario (host)
                     : scenario == "lfo-tempo"        ? lfoTempoScenario (host, false)
                     : scenario == "lfo-bars"         ? lfoTempoScenario (host, true)
                     : scenario == "partial-position" ? partialPositionScenario (host)
                     : scenario == "midi"             ? midiScenario (host)
                                                      : fail ("unknown scenario");
        }
    }
    if (result == 0)
        std::printf ("PASS\n");
    return result;
}
