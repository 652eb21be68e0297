// A JACK client for end-to-end tests: plays a 440 Hz sine into a client's first two input
// ports, records that client's first two output ports, and reports the RMS level of what
// came back over the last second. Exit code 0 when the level lies inside [min, max].
//
// usage: gw_jack_probe <client> <seconds> <min rms> <max rms>

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
jack_port_t* output = nullptr;
jack_port_t* inputs[2] = {};
double phase = 0.0;
double sampleRate = 48000.0;
// Set by main and read by the process callback; true only during the one measured second.
std::atomic<bool> measuring { false };
// Written only by the process callback; main reads it after jack_deactivate.
std::atomic<double> sumOfSquares { 0.0 };
// Counts samples of both channels, so each frame adds 2.
std::atomic<long> measuredSamples { 0 };

int process (jack_nframes_t frames, void*)
{
    auto* out = static_cast<float*> (jack_port_get_buffer (output, frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        // Amplitude 0.25 gives an RMS of 0.25 / √2 ≈ 0.177 per channel if the signal comes back
        // unchanged.
        out[i] = 0.25f * (float) std::sin (phase);
        // The step is 2π · 440 / 48000 ≈ 0.0576 rad at the default rate; main sets sampleRate to
        // the server's rate before activation.
        phase += 2.0 * M_PI * 440.0 / sampleRate;
        // Wrapping keeps the phase small, so the double loses no precision over long runs.
        if (phase > 2.0 * M_PI)
            phase -= 2.0 * M_PI;
    }

    if (measuring.load())
    {
        double sum = 0.0;
        for (auto* port : inputs)
        {
            auto* in = static_cast<const float*> (jack_port_get_buffer (port, frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                sum += (double) in[i] * in[i];
        }
        // The block's sum of squares over both inputs is added to the running total.
        sumOfSquares.store (sumOfSquares.load() + sum);
        measuredSamples.fetch_add (2 * (long) frames);
    }
    return 0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const int result = jack_connect (client, from.c_str(), to.c_str());
    // EEXIST means the connection already exists, which counts as success.
    if (result != 0 && result != EEXIST)
    {
        std::fprintf (stderr, "cannot connect %s -> %s (%d)\n", from.c_str(), to.c_str(), result);
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 means a usage error or no server; 1 means a failed connection or a level outside
    // the range.
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <client> <seconds> <min rms> <max rms>\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    // atof gives 0 for unreadable text; seconds of 0 or less then skip the wait and measure at
    // once.
    const double seconds = std::atof (argv[2]);
    const double minRms = std::atof (argv[3]);
    const double maxRms = std::atof (argv[4]);

    jack_status_t status {};
    // JackNoStartServer makes the open fail instead of starting a server.
    auto* client = jack_client_open ("gw_probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 2;
    }

    sampleRate = jack_get_sample_rate (client);
    output = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    inputs[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, nullptr);

    if (jack_activate (client) != 0)
        return 2;

    // The one output feeds both target inputs; && stops at the first failed connection.
    bool ok = connect (client, "gw_probe:out", target + ":in_1") && connect (client, "gw_probe:out", target + ":in_2")
              && connect (client, target + ":out_1", "gw_probe:in_1") && connect (client, target + ":out_2", "gw_probe:in_2");

    if (ok)
    {
        // Let the signal pass the delay line first, then measure the last second.
        std::this_thread::sleep_for (std::chrono::duration<double> (std::max (0.0, seconds - 1.0)));
        measuring.store (true);
        std::this_thread::sleep_for (std::chrono::seconds (1));
        measuring.store (false);
    }

    // Deactivating first stops the callback before the totals are read.
    jack_deactivate (client);
    jack_client_close (client);

    if (! ok)
        return 1;

    const long n = measuredSamples.load();
    // With no measured samples the RMS is 0 and the exit code is 1.
    const double rms = n > 0 ? std::sqrt (sumOfSquares.load() / (double) n) : 0.0;
    std::printf ("measured %ld samples, rms %.4f (expected %.4f .. %.4f)\n", n, rms, minRms, maxRms);
    return (n > 0 && rms >= minRms && rms <= maxRms) ? 0 : 1;
}
