#pragma once

#include <juce_core/juce_core.h>

#include <ostream>
#include <utility>

// A string that the message thread and a host's own threads both read and write: the
// program's name and description, which a state load on a host thread replaces while the
// editor's timers read them. Every access copies the string under a spin lock held only for
// the copy (a reference count, no allocation), and an old text is released outside it.
// Never used on the audio thread.
class LockedString
{
public:
    LockedString() = default;
    LockedString (const char* initial)
        : text (initial)
    {
    }
    LockedString (const juce::String& initial)
        : text (initial)
    {
    }

    LockedString& operator= (const juce::String& newText)
    {
        set (newText);
        return *this;
    }

    LockedString& operator= (const char* newText) { return operator= (juce::String (newText)); }

    operator juce::String() const { return get(); }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        return text;
    }

    void set (juce::String newText)
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        std::swap (text, newText);
    }

    // Appends suffix unless the text already ends with it, as one step; returns whether it did.
    bool appendUnlessEndsWith (const char* suffix)
    {
        auto current = get();
        if (current.endsWith (suffix))
            return false;

        auto marked = current + suffix;
        const juce::SpinLock::ScopedLockType hold (lock);
        if (text != current)
            return false; // replaced meanwhile: the new text is a new program, not a modified one

        std::swap (text, marked);
        return true;
    }

    friend bool operator== (const LockedString& a, const juce::String& b) { return a.get() == b; }
    friend bool operator== (const juce::String& a, const LockedString& b) { return a == b.get(); }
    friend bool operator== (const LockedString& a, const char* b) { return a.get() == b; }
    friend bool operator!= (const LockedString& a, const juce::String& b) { return a.get() != b; }
    friend bool operator!= (const LockedString& a, const char* b) { return a.get() != b; }
    friend std::ostream& operator<< (std::ostream& out, const LockedString& s) { return out << s.get().toStdString(); }

private:
    juce::String text;
    mutable juce::SpinLock lock;

    JUCE_DECLARE_NON_COPYABLE (LockedString)
};
