#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "tests/support/AllocationCounter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <semaphore.h>

// The allocation tests are only as good as the counter: it must see operator new and the
// malloc family that JUCE's HeapBlock uses.
TEST (AllocationCounter, SeesNewAndMalloc)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    {
        ScopedAllocationCounter counter;
        auto* p = new int (3);
        asm volatile("" : : "r"(p) : "memory"); // keeps the compiler from eliding the pair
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

// The same for the lock counter: std::mutex, JUCE's CriticalSection, a condition wait with a
// timeout and a semaphore wait; nothing of another thread, nothing outside the scope.
TEST (AllocationCounter, SeesLocksAndWaitsOfItsOwnThreadOnly)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "lock counting is off in sanitizer builds";

    std::mutex mutex;
    juce::CriticalSection section;
    std::condition_variable condition;
    {
        ScopedAllocationCounter counter;
        {
            std::lock_guard<std::mutex> lock (mutex);
        }
        EXPECT_EQ (counter.locks(), 1u);
        {
            const juce::ScopedLock lock (section);
        }
        EXPECT_EQ (counter.locks(), 2u);
        EXPECT_TRUE (section.tryEnter());
        section.exit();
        EXPECT_EQ (counter.locks(), 3u);
    }
    {
        std::unique_lock<std::mutex> lock (mutex);
        ScopedAllocationCounter counter;
        condition.wait_for (lock, std::chrono::microseconds (1));
        EXPECT_GE (counter.locks(), 1u);
    }
    {
        sem_t semaphore;
        sem_init (&semaphore, 0, 1);
        ScopedAllocationCounter counter;
        sem_wait (&semaphore);
        EXPECT_EQ (counter.locks(), 1u);
        sem_destroy (&semaphore);
    }
    {
        ScopedAllocationCounter counter;
        std::thread other (
            [&]
            {
                for (int i = 0; i < 10; ++i)
                {
                    std::lock_guard<std::mutex> lock (mutex);
                }
            });
        other.join();
        const auto afterJoin = counter.locks(); // thread creation and joining may lock on this thread
        {
            std::lock_guard<std::mutex> lock (mutex);
        }
        EXPECT_LT (afterJoin, 10u);
        EXPECT_EQ (counter.locks(), afterJoin + 1);
    }
    const auto afterScope = allocation_counter::lockCount();
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    EXPECT_EQ (allocation_counter::lockCount(), afterScope) << "counted after the scope ended";
}
