/*
 * Routes the global operator new and delete through thin wrappers over the C heap that tally calls
 * while the calling thread has a ScopedAllocationCount open. The scope raises a per-thread depth,
 * the wrappers test that depth before touching two process-wide totals, and the scope reports how
 * far the totals have moved since it was built. As the totals are shared, a result covers one
 * thread alone just while no other thread has a scope open. Without the macro expanded in the
 * executable nothing reaches the totals and the counts stay at zero.
 */
#pragma once

// Counts heap allocations made on the threads that ask for it, to prove that real-time code
// allocates nothing. Other threads (a builder, the test framework) are not counted.
//
// Use in exactly one source file per test executable, at namespace scope:
//
//     FERRIN_REPLACE_GLOBAL_ALLOCATION()
//
// which replaces the global operator new and delete; then, around the code under test:
//
//     ferrin::testing::ScopedAllocationCount count;
//     processBlock (...);
//     EXPECT_EQ (count.allocations(), 0);

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined (_WIN32)
 #include <malloc.h>
#endif

namespace ferrin::testing
{

// Running totals for the whole process, which no code here sets back to zero; a scope works with
// differences instead. They are atomic because counting threads can differ, and inline so that
// every source file including this header shares one pair with the replaced operators.
inline std::atomic<long> allocationCount { 0 };
inline std::atomic<long> deallocationCount { 0 };
// Number of scopes open on this thread. A number rather than a flag lets scopes nest: with two
// open it is 2, and closing the inner one leaves 1, so the outer still counts.
inline thread_local int countingDepth = 0;

// Runs before the heap is asked for memory, so a request that then fails is counted too. It must
// not use new itself, as it runs inside operator new.
inline void noteAllocation() noexcept
{
    if (countingDepth > 0)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

// Deleting a null pointer is legal and frees nothing, so it is left out of the total.
inline void noteDeallocation (void* p) noexcept
{
    if (p != nullptr && countingDepth > 0)
        deallocationCount.fetch_add (1, std::memory_order_relaxed);
}

// Returns null on failure and leaves the reaction to the caller: the throwing operators turn null
// into std::bad_alloc, the nothrow ones pass it on.
inline void* countedAllocate (std::size_t size) noexcept
{
    noteAllocation();
    // malloc (0) may return null, which the operators would take for exhaustion, while new must
    // yield a non-null pointer even for size 0.
    return std::malloc (size == 0 ? 1 : size);
}

inline void* countedAllocateAligned (std::size_t size, std::align_val_t alignment) noexcept
{
    noteAllocation();
    const auto align = static_cast<std::size_t> (alignment);
    // std::aligned_alloc may require a size that is a multiple of the alignment, so round up: 20
    // bytes at alignment 16 give (20 + 15) / 16 * 16 = 32, and 0 bytes at 64 give 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
   #if defined (_WIN32)
    return _aligned_malloc (rounded, align);
   #else
    return std::aligned_alloc (align, rounded);
   #endif
}

inline void countedFree (void* p) noexcept
{
    noteDeallocation (p);
    std::free (p);
}

// Must receive blocks from countedAllocateAligned: on Windows, memory from _aligned_malloc has to
// go back through _aligned_free, not free.
inline void countedFreeAligned (void* p) noexcept
{
    noteDeallocation (p);
   #if defined (_WIN32)
    _aligned_free (p);
   #else
    std::free (p);
   #endif
}

/** Counts the allocations and deallocations of the current thread while it exists. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept
        : allocationsAtStart (allocationCount.load()), deallocationsAtStart (deallocationCount.load())
    {
        ++countingDepth;
    }

    // The depth is thread-local, so a scope must end on the thread that began it; otherwise one
    // thread would go on counting and the other would drop below zero.
    ~ScopedAllocationCount() { --countingDepth; }

    // Can be read repeatedly while the scope is open. An outer scope includes what an inner one
    // counted: with 1 allocation before the inner scope and 2 inside it, the inner reports 2 and
    // the outer 3.
    long allocations() const noexcept { return allocationCount.load() - allocationsAtStart; }
    long deallocations() const noexcept { return deallocationCount.load() - deallocationsAtStart; }

    // A copy would lower the depth in its destructor without having raised it.
    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    long allocationsAtStart, deallocationsAtStart;
};

} // namespace ferrin::testing

// Each form of new has a delete that returns memory to the matching heap call: forms with
// std::align_val_t use countedFreeAligned, the others countedFree. Keep both sides in step when
// adding one. These are ordinary function definitions, so expanding the macro in a second source
// file of the same program gives duplicate symbols. The throwing forms raise std::bad_alloc at
// once and do not call a new-handler. Direct malloc calls bypass all of this and are not counted.
#define FERRIN_REPLACE_GLOBAL_ALLOCATION()                                                                           \
    void* operator new (std::size_t size)                                                                            \
    {                                                                                                                \
        if (void* p = ferrin::testing::countedAllocate (size)) return p;                                             \
        throw std::bad_alloc();                                                                                      \
    }                                                                                                                \
    void* operator new[] (std::size_t size)                                                                          \
    {                                                                                                                \
        if (void* p = ferrin::testing::countedAllocate (size)) return p;                                             \
        throw std::bad_alloc();                                                                                      \
    }                                                                                                                \
    void* operator new (std::size_t size, std::align_val_t a)                                                        \
    {                                                                                                                \
        if (void* p = ferrin::testing::countedAllocateAligned (size, a)) return p;                                   \
        throw std::bad_alloc();                                                                                      \
    }                                                                                                                \
    void* operator new[] (std::size_t size, std::align_val_t a)                                                      \
    {                                                                                                                \
        if (void* p = ferrin::testing::countedAllocateAligned (size, a)) return p;                                   \
        throw std::bad_alloc();                                                                                      \
    }                                                                                                                \
    void* operator new (std::size_t size, const std::nothrow_t&) noexcept                                            \
    {                                                                                                                \
        return ferrin::testing::countedAllocate (size);                                                              \
    }                                                                                                                \
    void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept                                          \
    {                                                                                                                \
        return ferrin::testing::countedAllocate (size);                                                              \
    }                                                                                                                \
    void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept                        \
    {                                                                                                                \
        return ferrin::testing::countedAllocateAligned (size, a);                                                    \
    }                                                                                                                \
    void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept                      \
    {                                                                                                                \
        return ferrin::testing::countedAllocateAligned (size, a);                                                    \
    }                                                                                                                \
    void operator delete (void* p) noexcept { ferrin::testing::countedFree (p); }                                    \
    void operator delete[] (void* p) noexcept { ferrin::testing::countedFree (p); }                                  \
    void operator delete (void* p, std::size_t) noexcept { ferrin::testing::countedFree (p); }                       \
    void operator delete[] (void* p, std::size_t) noexcept { ferrin::testing::countedFree (p); }                     \
    void operator delete (void* p, std::align_val_t) noexcept { ferrin::testing::countedFreeAligned (p); }           \
    void operator delete[] (void* p, std::align_val_t) noexcept { ferrin::testing::countedFreeAligned (p); }         \
    void operator delete (void* p, std::size_t, std::align_val_t) noexcept { ferrin::testing::countedFreeAligned (p); } \
    void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { ferrin::testing::countedFreeAligned (p); } \
    void operator delete (void* p, const std::nothrow_t&) noexcept { ferrin::testing::countedFree (p); }             \
    void operator delete[] (void* p, const std::nothrow_t&) noexcept { ferrin::testing::countedFree (p); }           \
    void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept                                 \
    {                                                                                                                \
        ferrin::testing::countedFreeAligned (p);                                                                     \
    }                                                                                                                \
    void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept                               \
    {                                                                                                                \
        ferrin::testing::countedFreeAligned (p);                                                                     \
    }
