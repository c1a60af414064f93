#include "engine/voice/held_stages.hpp"

#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/numeric/cpu_features.hpp"
#include "engine/numeric/safe_math.hpp"

namespace tamberline::engine {

namespace {

constexpr double float_limit = std::numeric_limits<float>::max();

#if defined(__SSE2__)
// safe_clamp in lanes: max(lo, x) keeps x where x < lo is false, NaN among them, and
// min(hi, r) keeps r where hi < r is false, as safe_clamp's two tests do.
[[gnu::always_inline]] inline __m128d clamp_pair(__m128d x, __m128d level, __m128d lo, __m128d hi) {
    return _mm_min_pd(hi, _mm_max_pd(lo, _mm_mul_pd(x, level)));
}

// Four frames' floats, left and right apart, from their interleaved pairs [L0 R0 L1 R1] [L2 R2 L3 R3].
[[gnu::always_inline]] inline void store_four(__m128 first, __m128 second, float* left, float* right) {
    _mm_storeu_ps(left, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(right, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
}
#endif

// Frames `from` on one at a time, as voice_stages makes them.
void mix_floats_by_frame(std::span<const StereoSum> mix, double level, float* left, float* right, std::size_t from) {
    for (std::size_t i = from; i < mix.size(); ++i) {
        left[i] = static_cast<float>(safe_clamp(mix[i].left * level, -float_limit, float_limit));
        right[i] = static_cast<float>(safe_clamp(mix[i].right * level, -float_limit, float_limit));
    }
}

// The frames left over from `from` on, a frame's pair to a register.
void mix_floats_from(std::span<const StereoSum> mix, double level, float* left, float* right, std::size_t from) {
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(level);
    const __m128d lo = _mm_set1_pd(-float_limit);
    const __m128d hi = _mm_set1_pd(float_limit);
    for (std::size_t i = from; i < mix.size(); ++i) {
        const __m128 f = _mm_cvtpd_ps(clamp_pair(_mm_loadu_pd(&mix[i].left), l, lo, hi));
        _mm_store_ss(left + i, f);
        _mm_store_ss(right + i, _mm_shuffle_ps(f, f, _MM_SHUFFLE(1, 1, 1, 1)));
    }
#else
    mix_floats_by_frame(mix, level, left, right, from);
#endif
}

#if defined(__x86_64__)
// Two frames' floats [L0 R0 L1 R1] from four doubles to a register.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128 wide_floats(const double* x, __m256d level, __m256d lo,
                                                                      __m256d hi) {
    return _mm256_cvtpd_ps(_mm256_min_pd(hi, _mm256_max_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(x), level))));
}

[[gnu::target("avx2")]] void mix_floats_wide(std::span<const StereoSum> mix, double level, float* left,
                                              float* right) {
    static_assert(sizeof(StereoSum) == 2 * sizeof(double));
    const double* x = &mix.data()->left;
    const __m256d l = _mm256_set1_pd(level);
    const __m256d lo = _mm256_set1_pd(-float_limit);
    const __m256d hi = _mm256_set1_pd(float_limit);
    std::size_t i = 0;
    for (; i + 4 <= mix.size(); i += 4)
        store_four(wide_floats(x + 2 * i, l, lo, hi), wide_floats(x + 2 * i + 4, l, lo, hi), left + i, right + i);
    mix_floats_from(mix, level, left, right, i);
}
#endif

}  // namespace

void held_mix_floats_by_frame(std::span<const StereoSum> mix, double level, float* left, float* right) {
    mix_floats_by_frame(mix, level, left, right, 0);
}

void held_mix_floats_baseline(std::span<const StereoSum> mix, double level, float* left, float* right) {
    std::size_t i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(StereoSum) == 2 * sizeof(double));
    const double* x = &mix.data()->left;
    const __m128d l = _mm_set1_pd(level);
    const __m128d lo = _mm_set1_pd(-float_limit);
    const __m128d hi = _mm_set1_pd(float_limit);
    auto floats = [&](std::size_t f) { return _mm_cvtpd_ps(clamp_pair(_mm_loadu_pd(x + 2 * f), l, lo, hi)); };
    for (; i + 4 <= mix.size(); i += 4)
        store_four(_mm_movelh_ps(floats(i), floats(i + 1)), _mm_movelh_ps(floats(i + 2), floats(i + 3)), left + i,
                   right + i);
#endif
    mix_floats_from(mix, level, left, right, i);
}

void held_mix_floats(std::span<const StereoSum> mix, double level, float* left, float* right) {
#if defined(__x86_64__)
    if (cpu_has_avx2) return mix_floats_wide(mix, level, left, right);
#endif
    held_mix_floats_baseline(mix, level, left, right);
}

}  // namespace tamberline::engine
