#pragma once

#include <atomic>
#include <cstdint>

/** Tells the audio thread that the processor is writing a whole setting (a preset, an undo step, a
    state), so that a block never plays a setting that is half the old one and half the new one, or
    the defaults a factory preset starts from.

    Writers (any thread but the audio thread) hold a Scope while they write; scopes nest and may
    overlap across threads. The reader takes a ticket before it reads the parameters and asks
    whether it still holds afterwards: it fails when a batch was open or began meanwhile. Lock-free
    on both sides. */
class ParameterBatch
{
public:
    class Scope
    {
    public:
        explicit Scope (ParameterBatch* batch) noexcept : owner (batch)
        {
            if (owner != nullptr)
            {
                owner->depth.fetch_add (1);
                owner->epoch.fetch_add (1);
            }
        }

        ~Scope()
        {
            if (owner != nullptr)
                owner->depth.fetch_sub (1);
        }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ParameterBatch* owner;
    };

    /** Audio thread, before reading: false while a batch is being written. */
    bool beginRead (uint32_t& ticket) const noexcept
    {
        ticket = epoch.load();
        return depth.load() == 0;
    }

    /** Audio thread, after reading: true when no batch began since beginRead and none is open,
        so that everything read belongs to one setting. */
    bool endRead (uint32_t ticket) const noexcept
    {
        // Any value read that a batch wrote was stored after that batch counted itself in.
        std::atomic_thread_fence (std::memory_order_acquire);
        return depth.load() == 0 && epoch.load() == ticket;
    }

private:
    std::atomic<int32_t> depth { 0 };
    std::atomic<uint32_t> epoch { 0 };
};
