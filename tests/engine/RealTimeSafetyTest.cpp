// Runs in an executable of its own: it replaces the allocation functions and the mutex lock of the whole
// process to count what the audio thread does.

#include "ParamIDs.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <random>

extern "C"
{
    // The C library's own allocator entry points, through which the replacements below can count a
    // call and still reach the real allocator without calling themselves again.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);
}

namespace
{
// Counts allocations and lock calls while active, and keeps the addresses of the first 512 mutexes
// locked; further locks are counted but not recorded.
struct Watch
{
    bool active = false;
    int allocations = 0;
    int locks = 0;
    std::array<const void*, 512> lockedMutexes {};
};

// thread_local, so only calls made on the thread that switched the watch on are counted.
thread_local Watch watch;

void noteAllocation() noexcept
{
    if (watch.active)
        ++watch.allocations;
}

void noteLock (const void* mutex) noexcept
{
    if (! watch.active)
        return;
    // Addresses beyond the array's capacity are dropped but still counted, and processWatchedBlock
    // fails when the count exceeds what was recorded.
    if (watch.locks < static_cast<int> (watch.lockedMutexes.size()))
        watch.lockedMutexes[static_cast<std::size_t> (watch.locks)] = mutex;
    ++watch.locks;
}

using LockFunction = int (*) (pthread_mutex_t*);

LockFunction realLock()
{
    // RTLD_NEXT finds the next definition after this executable's override, the C library's own
    // lock. The static keeps the lookup to the first call.
    static const auto function = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return function;
}

LockFunction realTryLock()
{
    static const auto function = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    return function;
}
} // namespace

extern "C"
{
    // Every allocating entry point counts the call and then forwards it; free and the delete
    // operators release memory without counting.
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }
    void free (void* pointer)
    {
        __libc_free (pointer);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        // Both aligned_alloc and posix_memalign go through __libc_memalign.
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        // The error is returned rather than set in errno, as POSIX specifies for posix_memalign.
        return *result != nullptr ? 0 : ENOMEM;
    }
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // The lock is recorded before the real call, so a trylock that fails still counts as a
        // lock.
        noteLock (mutex);
        return realLock() (mutex);
    }
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        noteLock (mutex);
        return realTryLock() (mutex);
    }
}

void* operator new (std::size_t size)
{
    noteAllocation();
    // A request for zero bytes becomes one byte, so new still returns a distinct non-null pointer;
    // on failure it throws bad_alloc, as a replaced operator new must.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    // Array forms forward to the single-object forms, so each array allocation is counted exactly
    // once.
    return operator new (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
void operator delete (void* p) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p) noexcept
{
    __libc_free (p);
}
// The sized deletes ignore the size and free memory like the unsized ones.
void operator delete (void* p, std::size_t) noexcept
{
    __libc_free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    __libc_free (p);
}

namespace
{
namespace ID = Kestrune::ParamIDs;

// Storing through a volatile pointer gives the allocations in the counter test an observable use.
void* volatile keepAlive = nullptr;

// The one lock that an operation takes.
template <typename Operation>
const void* onlyLockOf (Operation&& operation)
{
    // Resetting the watch also zeroes the recorded addresses. If the operation takes no lock, the
    // null entry is returned and the count check fails.
    watch = {};
    watch.active = true;
    operation();
    watch.active = false;
    EXPECT_EQ (watch.locks, 1);
    return watch.lockedMutexes[0];
}

struct AllowedLocks
{
    const void* collector;
    const void* synth;
};

// The two locks the audio thread may take, found as the only lock that a drain of the page's note queue
// and a voice lookup take.
AllowedLocks allowedLocks (KestruneAudioProcessor& processor)
{
    juce::MidiBuffer none;
    // Draining the collector with an empty buffer and 128 samples takes the collector's lock,
    // while getVoice takes the synthesiser's lock. Their addresses stand for the two locks the
    // audio thread is allowed.
    const AllowedLocks locks { onlyLockOf ([&] { processor.uiMidiCollector.removeNextBlockOfMessages (none, 128); }),
                               onlyLockOf ([&] { processor.synth.getVoice (0); }) };
    // The addresses must differ, or processWatchedBlock could not tell the two counts apart.
    EXPECT_NE (locks.collector, locks.synth);
    return locks;
}

struct BlockLocks
{
    int collector = 0;
    int synth = 0;
};

// Renders one block under watch: it must allocate nothing and lock nothing but the two allowed locks,
// which are counted.
BlockLocks processWatchedBlock (KestruneAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                juce::MidiBuffer& midi, const AllowedLocks& allowed, int block)
{
    // Reset first, so nothing recorded during setup or in the previous block counts toward this
    // one.
    watch = {};
    watch.active = true;
    processor.processBlock (buffer, midi);
    watch.active = false;

    BlockLocks counted;
    EXPECT_EQ (watch.allocations, 0) << "block " << block;
    // More locks than the array can hold fails here; only the recorded addresses are checked
    // against the allowed pair.
    EXPECT_LE (watch.locks, static_cast<int> (watch.lockedMutexes.size())) << "block " << block;
    for (int i = 0; i < std::min (watch.locks, static_cast<int> (watch.lockedMutexes.size())); ++i)
    {
        const void* mutex = watch.lockedMutexes[static_cast<std::size_t> (i)];
        EXPECT_TRUE (mutex == allowed.collector || mutex == allowed.synth) << "block " << block << ", lock " << i;
        // A lock that matches neither address adds to no count, and has already failed the check
        // above.
        counted.collector += mutex == allowed.collector ? 1 : 0;
        counted.synth += mutex == allowed.synth ? 1 : 0;
    }
    return counted;
}

TEST (RealTimeSafety, TheCountersSeeAllocationsAndLocks)
{
    juce::CriticalSection section;
    watch = {};
    watch.active = true;
    // A new vector of 100 ints allocates the vector and its storage, and malloc adds one more, so
    // at least two allocations must be seen.
    keepAlive = new std::vector<int> (100);
    keepAlive = std::malloc (64);
    {
        // The check below expects the mutex address passed to the lock to be the address of the
        // section itself.
        const juce::ScopedLock lock (section);
    }
    watch.active = false;
    std::free (keepAlive);

    EXPECT_GE (watch.allocations, 2);
    ASSERT_EQ (watch.locks, 1);
    EXPECT_EQ (watch.lockedMutexes[0], static_cast<const void*> (&section));
}

TEST (RealTimeSafety, SixteenHeldVoicesRenderWithoutAllocatingOrForeignLocks)
{
    ProcessorHarness h (48000.0, 128);
    // All partials at full level, with scanning, envelope and spectral decay active, so the
    // watched blocks run the heavier render paths.
    for (const char* id : ID::partials)
        h.set (id, 1.0f);
    h.set (ID::scanLfoDepth, 0.7f);
    h.set (ID::scanLfoRate, 5.0f);
    h.set (ID::scanEnvAmount, 0.5f);
    h.set (ID::spectralDecay, 0.6f);
    h.set (ID::bitDepth, 3.0f);
    for (int note = 48; note < 64; ++note)
        h.noteOn (note, 100);
    // Two blocks are rendered before the watch starts, so any allocation made on first use,
    // including the page-note route, happens unwatched.
    h.process();
    h.processor.queueUiNote (70, true, 0.8f); // steals a voice: the page's route is warmed up too
    h.process();

    const auto allowed = allowedLocks (h.processor);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int block = 0; block < 400; ++block) // over two seconds: scanning, decaying, rebuilding
    {
        const auto locks = processWatchedBlock (h.processor, buffer, midi, allowed, block);
        // Stops at the first failing block instead of reporting hundreds of them.
        ASSERT_FALSE (::testing::Test::HasFailure());
        // Exactly one collector lock per block: the page's note queue is drained once each render.
        ASSERT_EQ (locks.collector, 1) << "block " << block;
        ASSERT_EQ (locks.synth, 1 + 2 * 16) << "block " << block; // render, plus fan-out and display lookups
    }

    // No note-off was ever sent, so after 400 blocks all sixteen voices must still have an active
    // amplitude envelope, which means the watched blocks rendered sixteen sounding voices.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE (h.voice (i)->isAmpEnvelopeActive()) << "voice " << i;
    // The last watched block must hold signal, so the run did not pass on silence.
    EXPECT_GT (buffer.getMagnitude (0, 128), 0.0f);
}
} // namespace

namespace
{
// Blocks in which host notes start, stop and steal voices, a sustain pedal comes and goes, and page notes
// are merged in. The host's MIDI buffer has room for its events, as a host's has.
TEST (RealTimeSafety, BlocksThatStartReleaseAndStealNotesAllocateNothing)
{
    ProcessorHarness h (48000.0, 128);
    h.set (ID::partial3, 0.5f);
    h.set (ID::scanLfoDepth, 0.5f);
    h.set (ID::spectralDecay, 0.6f);
    h.set (ID::ampRelease, 1.0f);
    for (int note = 40; note < 60; ++note) // more notes than voices: the stealing route is warmed up
        h.noteOn (note);
    h.process();
    h.processor.queueUiNote (70, true, 0.8f);
    h.process();
    const auto allowed = allowedLocks (h.processor);

    // A fixed seed means every run draws the same event sequence, so any failure can be repeated.
    std::mt19937 random (11);
    // coin values 0 and 1 give a note-on, 2 a note-off, and 3 a possible pedal change, so about
    // half of all events start notes.
    std::uniform_int_distribution<int> noteOf (36, 84), positionOf (0, 127), coin (0, 3);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    // Storage is reserved once, and clear at the top of each block keeps it, so the buffer keeps
    // room for its events as a host's does.
    midi.ensureSize (4096);
    bool pedal = false;
    int steals = 0, pageNotes = 0;
    for (int block = 0; block < 600; ++block)
    {
        midi.clear();
        bool startsNote = false;
        for (int event = 0; event < 3; ++event)
        {
            const int position = positionOf (random);
            switch (coin (random))
            {
            case 0:
            case 1:
                midi.addEvent (juce::MidiMessage::noteOn (1, noteOf (random), 0.9f), position);
                startsNote = true;
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::noteOff (1, noteOf (random)), position);
                break;
            default:
                // Pedal changes happen only in blocks divisible by 8. Controller 64 is the sustain
                // pedal, toggled between 127 and 0, and it may toggle more than once in such a
                // block.
                if (block % 8 == 0)
                {
                    pedal = ! pedal;
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, pedal ? 127 : 0), position);
                }
                break;
            }
        }
        // Every third block queues a page note, which is a note-on when coin draws 0 or 1; blocks
        // 0, 3 and so on up to 597 make 200 page notes.
        if (block % 3 == 0)
        {
            h.processor.queueUiNote (noteOf (random), coin (random) < 2, 0.8f);
            ++pageNotes;
        }
        // Looked up before the watch starts, so its synthesiser locks are not counted. A block
        // that brings a note-on while sixteen voices hold notes counts as one steal, however many
        // notes it starts.
        const auto notesBefore = h.playingNotes().size();
        steals += startsNote && notesBefore == 16 ? 1 : 0;

        // Only the collector lock count is asserted here; synthesiser locks are checked only for
        // being one of the allowed pair.
        const auto locks = processWatchedBlock (h.processor, buffer, midi, allowed, block);
        ASSERT_FALSE (::testing::Test::HasFailure());
        ASSERT_EQ (locks.collector, 1) << "block " << block;
    }
    // More than 100 blocks must have met a full synthesiser with a new note, so the stealing route
    // really ran under watch.
    EXPECT_GT (steals, 100);
    EXPECT_GT (pageNotes, 100);
}
} // namespace
