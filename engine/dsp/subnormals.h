// Keeps a block's processing out of subnormal numbers.
//
// A recursive filter fed exact zeros after a signal (a muted or idle source, a silent
// microphone, a recording of digital silence) lets its delay values decay towards zero, down
// through the subnormal numbers below 2.2e-308, and some filters stay there for good. The
// processor works on subnormal numbers a hundred times slower than on others, so a chain of
// filters on digital silence would take a large share of a core. While a TFlushSubnormals
// lives, the calling thread's floating-point unit gives zero for every result that would be
// subnormal and reads subnormal operands as zero (MXCSR flush-to-zero and denormals-are-zero on
// x86, FPCR flush-to-zero on ARM64); when it ends, the thread's previous mode comes back, so
// nothing outside the block's processing is changed. Numbers that small lie more than 300 orders
// of magnitude below any sample, level or weight the programs use: the results are otherwise the
// same. On other processors it does nothing.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class TFlushSubnormals {
public:
    TFlushSubnormals() : saved_(Read()) { Write(saved_ | kFlushBits); }
    ~TFlushSubnormals() { Write(saved_); }
    TFlushSubnormals(const TFlushSubnormals&) = delete;
    TFlushSubnormals& operator=(const TFlushSubnormals&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    static constexpr std::uint64_t kFlushToZero = 0x8000;      // MXCSR FTZ
    static constexpr std::uint64_t kDenormalsAreZero = 0x0040; // MXCSR DAZ
    static constexpr std::uint64_t kFlushBits = kFlushToZero | kDenormalsAreZero;
    static std::uint64_t Read() {
        return _mm_getcsr();
    }
    static void Write(std::uint64_t mode) {
        _mm_setcsr(static_cast<unsigned>(mode));
    }
#elif defined(__aarch64__)
    static constexpr std::uint64_t kFlushBits = std::uint64_t{1} << 24; // FPCR FZ
    static std::uint64_t Read() {
        std::uint64_t mode = 0;
        asm volatile("mrs %0, fpcr" : "=r"(mode));
        return mode;
    }
    static void Write(std::uint64_t mode) {
        asm volatile("msr fpcr, %0" : : "r"(mode));
    }
#else
    static constexpr std::uint64_t kFlushBits = 0;
    static std::uint64_t Read() {
        return 0;
    }
    static void Write(std::uint64_t) {}
#endif

    const std::uint64_t saved_;
};
