/*
 * Counts, per thread, the heap allocations and the lock or wait calls made between
 * allocation_counter::start() and stop(). It does this by defining malloc, calloc, realloc,
 * posix_memalign and free over glibc's internal entry points, and routing every operator new and
 * delete through them. The pthread and semaphore lock and wait functions here bump the lock count,
 * then forward to the next definition of the same symbol, found lazily. start() zeroes both counts
 * before raising the flag, and stop() only lowers it, so the counts stay readable after the scope.
 * In sanitizer builds everything below the namespace compiles out.
 */
#include "tests/support/AllocationCounter.h"

#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

// Counts every heap allocation of the current thread while counting is on, by replacing
// glibc's malloc family (JUCE's HeapBlock uses malloc directly) and routing operator new
// through it. Likewise every mutex lock (also a try or a timed one), read-write lock,
// condition wait and semaphore wait, by defining those functions here and forwarding to
// glibc's (std::mutex and juce::CriticalSection both end in pthread_mutex_lock). Sanitizer
// builds bring their own allocator and intercept the pthread functions themselves, so there
// nothing is replaced and allocation_counter::available() is false.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define GW_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // GCC reports sanitizers through __SANITIZE_*, Clang only through __has_feature, so both checks
  // are needed.
  #define GW_COUNT_ALLOCATIONS 0
 #endif
#endif
#ifndef GW_COUNT_ALLOCATIONS
 // Reached only when neither check found a sanitizer.
 #define GW_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Thread-local, so another thread's allocations and locks leave this thread's flag and counts
// untouched; the test with a second thread relies on this.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t locks = 0;
} // namespace

namespace allocation_counter
{
bool available()
{
    return GW_COUNT_ALLOCATIONS != 0;
}
std::size_t count()
{
    return allocations;
}
std::size_t lockCount()
{
    return locks;
}
void start()
{
    // Counts are cleared before the flag goes up, so a new scope never inherits totals from an
    // earlier one.
    allocations = 0;
    locks = 0;
    counting = true;
}
void stop()
{
    // The counts are left as they are, so a value read after stop() is the scope's total.
    counting = false;
}
} // namespace allocation_counter

#if GW_COUNT_ALLOCATIONS
extern "C"
{
    // glibc's own implementations; calling them instead of malloc and friends keeps these
    // replacements from recursing into themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    // Each call counts as one allocation, whatever the size, including 0.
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

    // Counted once per call even when it shrinks a block, moves nothing, or gets a null p.
    void* realloc (void* p, std::size_t size)
    {
        if (counting)
            ++allocations;
        return __libc_realloc (p, size);
    }

    // Releases are never counted; only acquisitions are.
    void free (void* p)
    {
        __libc_free (p);
    }

    // Failure leaves *out null and returns the nonzero code.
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
// A 0-byte request asks for 1 byte, so operator new gets a non-null pointer back. Failure throws
// straight away, without calling a new-handler.
void* allocate (std::size_t size)
{
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    // Alignments below sizeof (void*) are raised, because posix_memalign requires a multiple of
    // it. On 64-bit, std::align_val_t (4) becomes 8.
    if (posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

// Every operator new form ends in std::malloc or posix_memalign, so one new counts as exactly one
// allocation.
void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
// The nothrow forms return null on failure instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t al)
{
    return allocateAligned (size, (std::size_t) al);
}
void* operator new[] (std::size_t size, std::align_val_t al)
{
    return allocateAligned (size, (std::size_t) al);
}
// Every delete form frees with std::free, which matches both malloc and memalign blocks.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

// The next definition of a pthread function, looked up on the first call (a plain static, so
// no guard that could itself lock). The condition variable functions exist in two versions;
// the current one must be asked for by name. Calls the forwarded function as f.
 #define GW_FORWARD(name, version)                                                                                               \
  static decltype (&name) real = nullptr;                                                                                        \
  auto* f = __atomic_load_n (&real, __ATOMIC_RELAXED);                                                                           \
  if (f == nullptr)                                                                                                              \
  {                                                                                                                              \
   f = reinterpret_cast<decltype (&name)> (lookUp (#name, version));                                                             \
   __atomic_store_n (&real, f, __ATOMIC_RELAXED);                                                                                \
  }                                                                                                                              \
  if (counting)                                                                                                                  \
   ++locks;

namespace
{
// A versioned lookup comes first when a version is given, and the plain dlsym is the fallback.
// With no next definition there is nothing to forward to, so the process aborts.
void* lookUp (const char* name, const char* version)
{
    void* f = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
    if (f == nullptr)
        f = dlsym (RTLD_NEXT, name);
    if (f == nullptr)
        std::abort();
    return f;
}
} // namespace

extern "C"
{
    // The count rises before forwarding, so every call is counted, including a trylock that fails
    // or a timed lock that times out.
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        GW_FORWARD (pthread_mutex_lock, nullptr) return f (m);
    }
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        GW_FORWARD (pthread_mutex_trylock, nullptr) return f (m);
    }
    int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
    {
        GW_FORWARD (pthread_mutex_timedlock, nullptr) return f (m, t);
    }
    int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, const struct timespec* t)
    {
        GW_FORWARD (pthread_mutex_clocklock, nullptr) return f (m, c, t);
    }
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        GW_FORWARD (pthread_rwlock_rdlock, nullptr) return f (l);
    }
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        GW_FORWARD (pthread_rwlock_wrlock, nullptr) return f (l);
    }
    int pthread_rwlock_tryrdlock (pthread_rwlock_t* l)
    {
        GW_FORWARD (pthread_rwlock_tryrdlock, nullptr) return f (l);
    }
    int pthread_rwlock_trywrlock (pthread_rwlock_t* l)
    {
        GW_FORWARD (pthread_rwlock_trywrlock, nullptr) return f (l);
    }
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        // The result of the versioned lookup is cached in the function-local static pointer, so
        // the dlvsym cost is paid once.
        GW_FORWARD (pthread_cond_wait, "GLIBC_2.3.2") return f (c, m);
    }
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
    {
        GW_FORWARD (pthread_cond_timedwait, "GLIBC_2.3.2") return f (c, m, t);
    }
    int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, const struct timespec* t)
    {
        GW_FORWARD (pthread_cond_clockwait, nullptr) return f (c, m, k, t);
    }
    int sem_wait (sem_t* s)
    {
        GW_FORWARD (sem_wait, nullptr) return f (s);
    }
    int sem_timedwait (sem_t* s, const struct timespec* t)
    {
        GW_FORWARD (sem_timedwait, nullptr) return f (s, t);
    }
}
 #undef GW_FORWARD
#endif
