#pragma once
// The two noise oscillators as flat names reach them: noise1 and noise2, also osc9 and osc10.
// Setting a field first grows a shorter noise list to both oscillators.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "params/noise.hpp"

namespace tamberline::params {

inline constexpr std::size_t noise_osc_count = 2;
inline constexpr std::uint64_t first_noise_osc_number = 9;  // osc9 is noise oscillator 1

inline std::string noise_numbers_are_one_and_two() { return "noise oscillators are 1 and 2"; }

inline void grow_noise_list(std::vector<NoiseDto>& noise) {
    if (noise.size() < noise_osc_count) noise.resize(noise_osc_count, default_noise_osc());
}

inline bool is_noise_osc_number(std::uint64_t osc_number) {
    return osc_number >= first_noise_osc_number && osc_number < first_noise_osc_number + noise_osc_count;
}

}  // namespace tamberline::params
