#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "tests/support/AllocationCounter.h"

// The allocation tests are only as good as the counter: it must see operator new and the
// malloc family that JUCE's HeapBlock uses.
TEST (AllocationCounter, SeesNewAndMalloc)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    {
        ScopedAllocationCounter counter;
        auto* p = new int (3);
        asm volatile ("" : : "r"(p) : "memory"); // keeps the compiler from eliding the pair
        delete p;
        EXPECT_EQ (counter.allocations(), 1u);
    }
    {
        juce::AudioBuffer<float> buffer;
        ScopedAllocationCounter counter;
        buffer.setSize (2, 512);
        EXPECT_GE (counter.allocations(), 1u);
    }
    {
        ScopedAllocationCounter counter;
        volatile float x = 1.0f;
        x = x + 2.0f;
        EXPECT_EQ (counter.allocations(), 0u);
    }
}
