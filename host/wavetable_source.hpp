#pragma once
// Oscillators name catalog wavetables by the source text "wt:<index>".
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tamberline::host {

// The index of "wt:" followed by an optional '+' and decimal digits that fit in 64 bits;
// nothing for any other text.
std::optional<std::uint64_t> parse_wavetable_source(std::string_view source);

// The indices the oscillators name, in oscillator order, repeats kept. Works on any list of
// records with a `source` text (the oscillators of a parameter set).
template <typename Oscillators>
std::vector<std::uint64_t> collect_wavetable_ids(const Oscillators& oscillators) {
    std::vector<std::uint64_t> ids;
    for (const auto& oscillator : oscillators) {
        if (const auto id = parse_wavetable_source(oscillator.source)) ids.push_back(*id);
    }
    return ids;
}

}  // namespace tamberline::host
