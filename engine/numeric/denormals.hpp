#pragma once
// Subnormal floats cost up to a hundred normal operations on x86. Filter and reverb tails decay
// into that range within seconds of silence, so the render thread flushes them to zero: results
// that would be subnormal become 0 (FTZ) and subnormal inputs read as 0 (DAZ).
#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define TAMBERLINE_HAS_MXCSR 1
#else
#define TAMBERLINE_HAS_MXCSR 0
#endif

namespace tamberline::engine {

// True where the guard below actually changes the floating-point mode.
inline constexpr bool flush_to_zero_supported = TAMBERLINE_HAS_MXCSR != 0;

// Sets flush-to-zero and denormals-are-zero on the current thread while alive and restores the
// previous mode on destruction. A no-op where the processor has no such mode register here.
class ScopedFlushToZero {
public:
    ScopedFlushToZero() noexcept {
#if TAMBERLINE_HAS_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | flush_to_zero_bit | denormals_are_zero_bit);
#endif
    }
    ~ScopedFlushToZero() {
#if TAMBERLINE_HAS_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    static constexpr unsigned flush_to_zero_bit = 0x8000;
    static constexpr unsigned denormals_are_zero_bit = 0x0040;
    [[maybe_unused]] unsigned saved_ = 0;
};

// Whether both modes are on for the current thread.
inline bool flush_to_zero_active() noexcept {
#if TAMBERLINE_HAS_MXCSR
    return (_mm_getcsr() & 0x8040u) == 0x8040u;
#else
    return false;
#endif
}

}  // namespace tamberline::engine
