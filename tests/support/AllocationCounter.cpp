#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Counts every heap allocation of the current thread while counting is on, by replacing
// glibc's malloc family (JUCE's HeapBlock uses malloc directly) and routing operator new
// through it. Sanitizer builds bring their own allocator, so there nothing is replaced and
// allocation_counter::available() is false.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define GW_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define GW_COUNT_ALLOCATIONS 0
 #endif
#endif
#ifndef GW_COUNT_ALLOCATIONS
 #define GW_COUNT_ALLOCATIONS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
} // namespace

namespace allocation_counter
{
bool available() { return GW_COUNT_ALLOCATIONS != 0; }
std::size_t count() { return allocations; }
void start()
{
    allocations = 0;
    counting = true;
}
void stop() { counting = false; }
} // namespace allocation_counter

#if GW_COUNT_ALLOCATIONS
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, size);
}

void free (void* p) { __libc_free (p); }

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    if (counting)
        ++allocations;
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}
}

namespace
{
void* allocate (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    if (posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t al) { return allocateAligned (size, (std::size_t) al); }
void* operator new[] (std::size_t size, std::align_val_t al) { return allocateAligned (size, (std::size_t) al); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
