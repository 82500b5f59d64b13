#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace schluerf
{

/** While it lives, the processor treats denormal numbers as zero, in and out (on x86 and ARM; a
    no-op elsewhere, e.g. in WebAssembly, which has no such mode): a decaying filter then never
    slows the audio thread down. As the plug-in's audio callback does, so both round alike. */
class ScopedNoDenormals
{
public:
    ScopedNoDenormals() noexcept
    {
#if defined(__SSE__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // flush to zero, denormals are zero
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        const unsigned long long flushToZero = saved | (1ull << 24);
        asm volatile("msr fpcr, %0" : : "ri"(flushToZero));
#endif
    }

    ~ScopedNoDenormals()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr (saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "ri"(saved));
#endif
    }

    ScopedNoDenormals (const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator= (const ScopedNoDenormals&) = delete;

private:
#if defined(__SSE__) || defined(_M_X64)
    unsigned int saved = 0;
#elif defined(__aarch64__)
    unsigned long long saved = 0;
#endif
};

} // namespace schluerf
