#pragma once

#include <cstddef>

// Counts heap allocations, and lock or wait calls (pthread mutexes, read-write locks,
// condition variables, semaphores), made on the current thread while a
// ScopedAllocationCounter is alive. The replacements live in AllocationCounter.cpp.
namespace allocation_counter
{
bool available(); // false in sanitizer builds, where nothing is counted
std::size_t count();
std::size_t lockCount();
void start();
void stop();
} // namespace allocation_counter

struct ScopedAllocationCounter
{
    ScopedAllocationCounter() { allocation_counter::start(); }
    ~ScopedAllocationCounter() { allocation_counter::stop(); }
    std::size_t allocations() const { return allocation_counter::count(); }
    std::size_t locks() const { return allocation_counter::lockCount(); }
};
