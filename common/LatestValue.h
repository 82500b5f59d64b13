#pragma once

#include <array>
#include <atomic>
#include <cstddef>

/** The newest of a value that one thread writes and another reads, without locks and without
    waiting: three slots, one the writer fills, one the reader holds, and one they swap through.
    The reader gets each whole value at most once, and always the newest written; values written
    while the reader is away are skipped, never mixed. Neither side allocates, so either may be
    the audio thread.

    One writing thread and one reading thread; T is copied into and out of the slots. */
template <typename T>
class LatestValue
{
public:
    /** Writer: hands over a new value. */
    void write (const T& value) noexcept
    {
        slots[static_cast<std::size_t> (writeSlot)] = value;
        writeSlot = middle.exchange (writeSlot | fresh, std::memory_order_acq_rel) & slotBits;
    }

    /** Reader: copies the newest value into `value` if one came since the last read. */
    bool read (T& value) noexcept
    {
        if ((middle.load (std::memory_order_acquire) & fresh) == 0)
            return false;

        readSlot = middle.exchange (readSlot, std::memory_order_acq_rel) & slotBits;
        value = slots[static_cast<std::size_t> (readSlot)];
        return true;
    }

private:
    static constexpr int slotBits = 3;
    static constexpr int fresh = 4;

    std::array<T, 3> slots{};
    int writeSlot = 0;
    int readSlot = 1;
    std::atomic<int> middle{ 2 };
};
