// The audio callback must not touch the heap once the processor is prepared: an allocation can
// take a lock or page in memory and make the audio drop out. Every operator new and every malloc
// of this program is counted while the current thread has the counting window open.
#include <gtest/gtest.h>

#include "processor/SchluerforgelProcessor.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
std::atomic<long> allocations{ 0 };
thread_local bool counting = false;

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}

/** Counts the allocations made on this thread while it lives. */
class AllocationWindow
{
public:
    AllocationWindow() noexcept
    {
        before = allocations.load();
        counting = true;
    }

    ~AllocationWindow() noexcept { counting = false; }

    long count() const noexcept { return allocations.load() - before; }

private:
    long before = 0;
};
} // namespace

// The C allocator, for everything that does not go through operator new.
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer) noexcept
    {
        __libc_free (pointer);
    }
}

// operator new on top of it, counted once per call.
void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free (p);
}

namespace
{
// The counter itself: it sees what it should, and only on the thread that opened the window.
TEST (AllocationCounter, CountsNewAndMallocInsideTheWindow)
{
    AllocationWindow window;
    auto number = std::make_unique<int> (7);
    void* block = std::malloc (64);
    std::vector<float> samples (100);
    std::free (block);
    EXPECT_EQ (window.count(), 3);
    EXPECT_EQ (*number + static_cast<int> (samples.size()), 107);
}

TEST (AllocationCounter, IgnoresOtherThreads)
{
    std::atomic<int> stage{ 0 };
    std::thread other (
        [&stage]
        {
            while (stage.load() != 1)
                std::this_thread::yield();
            for (int i = 0; i < 100; ++i)
                auto elsewhere = std::make_unique<std::vector<int>> (10);
            stage.store (2);
        });

    long counted = 0;
    {
        AllocationWindow window;
        stage.store (1);
        while (stage.load() != 2)
            std::this_thread::yield();
        counted = window.count();
    }
    other.join();
    EXPECT_EQ (counted, 0);
}

struct RealtimeSafety : ::testing::Test
{
    static constexpr int blockSize = 256;

    RealtimeSafety()
    {
        processor.prepareToPlay (48000.0, blockSize);
        midi.ensureSize (8192); // a host hands over a MIDI buffer with room in it
    }

    /** Runs processBlock with the counting window open and returns what it allocated. */
    long process()
    {
        AllocationWindow window;
        processor.processBlock (buffer, midi);
        return window.count();
    }

    void set (const char* id, float normalised)
    {
        processor.getValueTreeState().getParameter (id)->setValueNotifyingHost (normalised);
    }

    processor::SchluerforgelProcessor processor;
    juce::AudioBuffer<float> buffer{ 2, blockSize };
    juce::MidiBuffer midi;
};

TEST_F (RealtimeSafety, ProcessBlockAllocatesNothingWhateverItIsAskedToDo)
{
    long total = 0;
    const auto step = [&] (const char* what)
    {
        const long count = process();
        EXPECT_EQ (count, 0) << what;
        total += count;
    };

    step ("silence");

    for (int note = 30; note < 60; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1 + note % 16, note, 0.9f), note % blockSize);
    step ("thirty note starts");

    for (int note = 60; note < 72; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
    step ("notes beyond the 32 voices steal sounding ones");

    midi.addEvent (juce::MidiMessage::controllerEvent (3, 1, 127), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 0), 20);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 30);
    step ("modulation wheel, pitch wheel and sustain pedal");

    set ("cellar", 1.0f);
    step ("cellar change");
    set ("cellar", 0.0f);
    set ("gain", 1.0f);
    set ("type", 1.0f);
    set ("mode", 1.0f);
    set ("pressure", 0.0f);
    set ("length", 0.0f);
    set ("release", 1.0f);
    set ("throat", 0.0f);
    step ("parameter changes");

    processor.getKeyboardState().noteOn (1, 84, 0.7f);
    processor.getKeyboardState().noteOff (1, 40, 0.0f);
    step ("notes from the on-screen keyboard");

    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 };
    midi.addEvent (sysex, sizeof (sysex), 5);
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 40);
    step ("sysex and all notes off");

    // A scale from the window reaches the voices at the next block; MIDI Tuning Standard messages
    // retune keys on their sample, and a bulk dump retunes them all.
    ASSERT_TRUE (processor.getTuningState().loadScale ("Drei Stufen\n3\n400.\n800.\n2/1\n").wasOk());
    for (int note = 60; note < 64; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), note - 60);
    step ("a scale from the window");

    const juce::uint8 singleNote[] = { 0xf0, 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x01, 60, 61, 0x40, 0x00, 0xf7 };
    midi.addEvent (singleNote, sizeof (singleNote), 3);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.9f), 4);
    std::vector<juce::uint8> dump{ 0xf0, 0x7e, 0x7f, 0x08, 0x01, 0x00 };
    for (char c : std::string ("Bulk dump       "))
        dump.push_back (static_cast<juce::uint8> (c));
    for (int key = 0; key < 128; ++key)
        dump.insert (dump.end(), { static_cast<juce::uint8> (127 - key), 0x00, 0x00 });
    juce::uint8 checksum = 0;
    for (std::size_t i = 1; i < dump.size(); ++i)
        checksum ^= dump[i];
    dump.push_back (checksum & 0x7f);
    dump.push_back (0xf7);
    midi.addEvent (dump.data(), static_cast<int> (dump.size()), 20);
    midi.addEvent (juce::MidiMessage::noteOn (3, 50, 0.9f), 21);
    step ("tuning messages");
    EXPECT_EQ (processor.getTuningState().getTuningName(), "Bulk dump");

    // MPE: a configuration message, a bend range, notes on member channels and a flood of their
    // expression on every sample; then the zone switched off while they sound, and back on by force.
    for (const auto& [channel, number, value] :
         { std::tuple{ 1, 101, 0 }, { 1, 100, 6 }, { 1, 6, 15 }, { 2, 101, 0 }, { 2, 100, 0 }, { 2, 6, 24 } })
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
    for (int channel = 2; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + channel, 0.9f), 1);
    for (int i = 2; i < blockSize; ++i)
    {
        const int channel = 2 + i % 15;
        midi.addEvent (juce::MidiMessage::pitchWheel (channel, (i * 97) % 16384), i);
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, i % 128), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, (i * 7) % 128), i);
        midi.addEvent (juce::MidiMessage::aftertouchChange (channel, 40 + channel, i % 128), i);
    }
    step ("MPE notes and a flood of their expression");
    for (const auto& [number, value] : { std::pair{ 101, 0 }, { 100, 6 }, { 6, 0 } })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 7);
    step ("the MPE zone switched off while its notes sound");
    processor.getMpeSettings().setMode (processor::MpeInput::Mode::on);
    processor.getMpeSettings().setBendRanges (12, 7);
    midi.addEvent (juce::MidiMessage::pitchWheel (5, 0), 3);
    step ("MPE switched on from the window");

    for (int i = 0; i < 200; ++i)
        step ("tails and automatic ends");

    EXPECT_EQ (total, 0);
}

TEST_F (RealtimeSafety, WindowSeesAnAllocationMadeDuringProcessing)
{
    // The same window around the same call does count when something allocates in it: here the
    // instrument's copy of the block's MIDI has to grow, as the host hands over far more events
    // than the room it made for them.
    juce::MidiBuffer full;
    for (int i = 0; i < 20000; ++i)
        full.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, 7, i % 128), i % blockSize);

    AllocationWindow window;
    processor.processBlock (buffer, full);
    EXPECT_GT (window.count(), 0);
}
} // namespace
