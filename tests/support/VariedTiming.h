#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

// Where threads meet, one green run proves nothing: the stress scenarios repeat themselves, each
// time with the threads' timing varied on purpose at the places where they meet.
namespace variedtiming
{
/** How often a stress scenario runs: SCHLUERFORGEL_STRESS_REPEATS when it is set to a positive
    number (to run the scenarios long by hand), else `usual` (a few times in every test run). */
inline int repetitions (int usual)
{
    if (const char* text = std::getenv ("SCHLUERFORGEL_STRESS_REPEATS"))
        if (const int count = std::atoi (text); count > 0)
            return count;

    return usual;
}

/** Nothing, a yield, or a pause of up to `longestMicroseconds`, chosen at random by a generator of
    the calling thread: called where threads meet, it lets them arrive in every order. */
inline void pause (int longestMicroseconds = 1500)
{
    static std::atomic<unsigned> seeds{ std::random_device{}() };
    thread_local std::minstd_rand random (seeds.fetch_add (1));

    switch (random() % 4)
    {
        case 0:
            return;
        case 1:
            std::this_thread::yield();
            return;
        default:
            std::this_thread::sleep_for (std::chrono::microseconds (random() % (unsigned) longestMicroseconds));
    }
}
} // namespace variedtiming
