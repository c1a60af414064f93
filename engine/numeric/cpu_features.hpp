#pragma once
// The wider instruction sets of this processor, asked once at start-up before any audio runs.
// The build's baseline is SSE2; code compiled for more with a target attribute is chosen by these.
namespace tamberline::engine {

#if defined(__x86_64__)
inline bool detect_cpu_avx() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
inline bool detect_cpu_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
inline const bool cpu_has_avx = detect_cpu_avx();
inline const bool cpu_has_avx2 = detect_cpu_avx2();
#else
inline constexpr bool cpu_has_avx = false;
inline constexpr bool cpu_has_avx2 = false;
#endif

}  // namespace tamberline::engine
