#include "tools/render/TemporaryOutputs.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int maxSlots = 256;
constexpr size_t maxPath = 4096;

struct Slot
{
    std::atomic<bool> used { false };
    char path[maxPath] {};
};

Slot slots[maxSlots];
std::atomic<bool> claimed[maxSlots]; // taken by a writer thread; used is what the handler reads
std::atomic<bool> progressLineOpen { false };

// Only async-signal-safe calls here: write, unlink, then the default action of the signal.
void removeAndExit (int signalNumber)
{
    if (progressLineOpen.exchange (false))
    {
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, "\n", 1);
    }

    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void TemporaryOutputs::installSignalHandlers()
{
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, removeAndExit);
}

int TemporaryOutputs::remember (const juce::File& temporaryFile)
{
    const auto path = temporaryFile.getFullPathName().toStdString();
    if (path.size() >= maxPath)
        return -1;

    for (int i = 0; i < maxSlots; ++i)
    {
        // The path is written while the slot is still marked free to the handler.
        bool expected = false;
        if (! claimed[i].compare_exchange_strong (expected, true))
            continue;

        std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used.store (true);
        return i;
    }
    return -1;
}

void TemporaryOutputs::forget (int slot)
{
    if (slot < 0 || slot >= maxSlots)
        return;
    slots[slot].used.store (false);
    claimed[slot].store (false);
}

void TemporaryOutputs::setProgressLineOpen (bool open)
{
    progressLineOpen.store (open);
}
