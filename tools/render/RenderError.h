#pragma once

#include <juce_core/juce_core.h>

// Exit codes of gloamweaver-render. Scripts tell failures apart by these, so the numbers
// are fixed once published.
namespace ExitCode
{
constexpr int ok = 0;
constexpr int failed = 1;           // the render itself failed (an internal error)
constexpr int usage = 2;            // malformed command line
constexpr int unknownParameter = 3; // --set names no parameter
constexpr int badValue = 4;         // --set value outside the parameter's range or choices
constexpr int unreadableFile = 5;   // input, side-chain or preset missing, unreadable or unsupported
constexpr int badMidiFile = 6;      // --midi file does not parse
constexpr int outputExists = 7;     // output present and no --force
constexpr int cannotWrite = 8;      // output folder or file cannot be written
} // namespace ExitCode

// An error to report on standard error, with the exit code it ends the program with.
struct RenderError
{
    int code = ExitCode::ok;
    juce::String message;

    bool failed() const noexcept { return code != ExitCode::ok; }
    static RenderError none() { return {}; }
};
