#pragma once
// The built-in styles of the twenty factory sequence genres: scale, rhythms, lengths, words for
// the names, and the odds that shape each genre's patterns. The order is the genres' order.
#include <span>
#include <string_view>
#include <vector>

namespace tamberline::library {

enum class MelodyStyle { bass_line, arpeggio, scale_walk, drone };

struct GenreStyle {
    std::string_view name;
    std::vector<int> scale;                       // semitones above the root, ascending, first 0
    std::vector<std::string_view> patterns;       // track 1 rhythms, "x" on and "." off
    std::vector<std::string_view> pulsePatterns;  // track 2 rhythms; none leaves track 2 alone
    std::vector<int> lengths;                     // track 1 lengths, a repeat weighing its choice
    std::vector<int> oddLengths;                  // track 3 lengths; none leaves track 3 alone
    std::vector<std::string_view> firstWords;
    std::vector<std::string_view> secondWords;
    int division;
    float gateMin;
    float gateMax;
    float swing;
    float ratchetRate;
    float nudgeMax;
    float chanceRate;
    MelodyStyle melodyStyle;
};

std::span<const GenreStyle> genre_styles();

}  // namespace tamberline::library
