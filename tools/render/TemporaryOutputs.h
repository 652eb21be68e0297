#pragma once

#include <juce_core/juce_core.h>

// Output is written to a hidden temporary file beside its target and renamed when complete.
// The temporary files in use are listed here so that SIGINT, SIGTERM or SIGHUP remove them
// before the program ends: an interrupted render leaves nothing behind.
namespace TemporaryOutputs
{
void installSignalHandlers();

// Slot to pass to forget(), or -1 when every slot is taken (the file is then not cleaned up on a signal).
int remember (const juce::File& temporaryFile);
void forget (int slot);

// While a progress line stands unfinished on standard error, a signal ends it with a newline
// first, so that the shell's prompt starts on a line of its own.
void setProgressLineOpen (bool open);
} // namespace TemporaryOutputs
