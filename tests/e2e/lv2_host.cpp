// A minimal LV2 host on lilv, the reference host library: loads the built bundle by URI,
// sets parameters with patch:Set messages on the atom input (the only way the plugin takes
// them), plays an impulse and checks the echo train that comes back.
//
// usage: gw_lv2_host <plugin URI>   (LV2_PATH must name the folder holding the bundle)

#include "tests/e2e/Lv2TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace lv2test;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int echoSamples = 4800;

// Sets no glide, 100 ms, feedback 0.5 and mix 1 (wet only), then plays an impulse into the
// main pair and appends the left output from the impulse's block on to `left`.
int playImpulse (const std::string& pluginUri, std::vector<float>& left)
{
    const PluginWorld lv2 (pluginUri);
    if (lv2.plugin == nullptr)
        return fail ("plugin not found by URI");

    PluginInstance host (lv2.world, lv2.plugin, sampleRate, blockSize, 8192);
    if (host.instance == nullptr)
        return fail ("instantiation failed");

    // Audio in is the main pair, then the side-chain pair.
    std::printf ("ports: %zu audio in, %zu audio out\n", host.audioIn.size(), host.audioOut.size());
    if (host.audioIn.size() < 2 || host.audioOut.size() < 2)
        return fail ("expected at least two audio inputs and outputs");

    host.activate();

    const struct
    {
        const char* id;
        float value;
    } settings[] = {
        { "timeSmoothing", 0.0f },
        { "timeMS", 100.0f },
        { "feedback", 0.5f },
        { "drywet", 1.0f },
    };
    const int blocks = (5 * echoSamples) / blockSize + 4, impulseBlock = 2;
    for (int block = 0; block < blocks; ++block)
    {
        host.fillInputs (0.0f);
        if (block == impulseBlock)
            host.audioIn[0][0] = host.audioIn[1][0] = 1.0f;

        host.runBlock (
            [&] (LV2_Atom_Forge& forge)
            {
                if (block == 0)
                    for (const auto& s : settings)
                        forgePatchSet (forge, pluginUri, s.id, s.value);
            });
        if (block >= impulseBlock)
            left.insert (left.end(), host.audioOut[0].begin(), host.audioOut[0].end());
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: gw_lv2_host <plugin URI>");

    std::vector<float> left;
    if (const int result = playImpulse (argv[1], left); result != 0)
        return result;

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
