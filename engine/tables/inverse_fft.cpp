/*
 * Turns sine and cosine amplitudes into one period of samples with an in-place radix-2 transform.
 * The amplitudes are laid out as a spectrum with conjugate symmetry, the bins are put in
 * bit-reversed order, and butterfly passes of doubling span combine them. The symmetry makes the
 * result real, so only the real part is returned.
 */
#include "engine/tables/inverse_fft.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

namespace tamberline::engine {

namespace {

// Far beyond any table; keeps bit_ceil defined. A request this large fails its allocation.
constexpr std::uint64_t largest_size = std::uint64_t{1} << 40;

float coefficient(std::span<const float> list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0f;
}

}  // namespace

std::vector<float> inverse_fft(std::span<const float> sines, std::span<const float> cosines,
                               std::uint64_t harmonics, std::uint64_t size) {
    const std::uint64_t n = std::bit_ceil(std::clamp<std::uint64_t>(size, 4, largest_size));
    const std::uint64_t listed = std::max<std::uint64_t>(sines.size(), cosines.size());
    // Stopping at n / 2 keeps bin k from passing its mirror n − k.
    const std::uint64_t k_max = std::min({harmonics, n / 2, listed});

    std::vector<float> re(n, 0.0f);
    std::vector<float> im(n, 0.0f);
    for (std::uint64_t k = 1; k <= k_max; ++k) {
        const float s = coefficient(sines, k - 1);
        const float c = coefficient(cosines, k - 1);
        if (s == 0.0f && c == 0.0f) continue;
        // Added rather than stored so that the Nyquist bin (k = N/2 = N − k) gets its full
        // cosine amplitude, as the sum promises.
        re[k] += c / 2.0f;
        // Opposite signs in the two mirrored bins add up to s · sin; at k = n / 2 they cancel, as
        // that sine is zero at every sample.
        im[k] += -s / 2.0f;
        re[n - k] += c / 2.0f;
        im[n - k] += s / 2.0f;
    }

    const int bits = std::countr_zero(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t r = 0;
        // Reverses the index bits: with n = 8, index 1 (001) becomes 4 (100).
        for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
        // Swaps each pair once; without the test the second visit would undo the first.
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }

    const float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (std::uint64_t span = 2; span <= n; span <<= 1) {
        const std::uint64_t half = span / 2;
        const std::uint64_t stride = n / span;
        for (std::uint64_t j = 0; j < half; ++j) {
            const float theta = two_pi * static_cast<float>(j * stride) / static_cast<float>(n);
            const float wr = std::cos(theta);
            const float wi = std::sin(theta);
            for (std::uint64_t start = 0; start < n; start += span) {
                const std::uint64_t a = start + j;
                const std::uint64_t b = a + half;
                const float br = wr * re[b] - wi * im[b];
                const float bi = wr * im[b] + wi * re[b];
                // The b half is written first because it needs the old value at a.
                re[b] = re[a] - br;
                im[b] = im[a] - bi;
                re[a] += br;
                im[a] += bi;
            }
        }
    }
    return re;
}

}  // namespace tamberline::engine
