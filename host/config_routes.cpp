/*
 * Turns a patch's modulation entries, which name source and destination in text, into the numeric
 * routes the engine runs. mod_routes walks the entries in order, hands the two words to
 * resolve_source and resolve_destination, and appends a route when both resolve. The resolvers try
 * a table of fixed words first and then the numbered families, whose number must lie in range
 * before it is used. No state is kept between calls, and an entry with an unknown word is dropped
 * without a report.
 */
#include <array>
#include <optional>

#include "host/config_builder_parts.hpp"

namespace tamberline::host::config_parts {

namespace {

// kind picks the family. controller is filled for "cc" sources, index for the numbered families,
// and both stay 0 for the fixed words.
struct Source {
    std::uint8_t kind;
    std::uint8_t controller = 0;
    std::uint64_t index = 0;
};

struct Destination {
    std::uint64_t code;
    std::uint64_t index = 0;
};

// A number after a prefix: the digits (an optional '+' first) that fill the rest of the text.
std::optional<std::uint64_t> number_after(std::string_view text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return std::nullopt;
    std::uint64_t n = 0;
    if (!parse_unsigned(text.substr(prefix.size()), n)) return std::nullopt;
    return n;
}

std::optional<Source> resolve_source(std::string_view s) {
    constexpr std::array<std::pair<std::string_view, std::uint8_t>, 16> plain = {{
        {"velocity", 4}, {"notenum", 5}, {"keytrack", 6}, {"polyat", 7}, {"monoat", 8}, {"modwheel", 9},
        {"pitchbend", 10}, {"expr", 11}, {"sus", 12}, {"voicemod", 13}, {"voicemod+", 14}, {"mpex", 15},
        {"mpey", 16}, {"mpey+", 17}, {"seqmod", 18}, {"constant", 20},
    }};
    for (auto [name, kind] : plain)
        if (s == name) return Source{kind};
    // User numbers start at 1 and indexes at 0, so "oscenv3" gives kind 3, index 2. The lower
    // bound keeps the subtraction from wrapping on 0.
    if (auto n = number_after(s, "oscenv"); n && *n >= 1 && *n <= 10) return Source{3, 0, *n - 1};
    if (auto n = number_after(s, "env"); n && *n >= 1) return Source{0, 0, *n - 1};
    // A trailing '+' selects a different kind for the same LFO: "lfo2+" gives kind 2, index 1,
    // while "lfo2" gives kind 1, index 1. The '+' is cut off first because number_after needs
    // digits up to the end of the text.
    if (s.size() > 3 && s.back() == '+') {
        if (auto n = number_after(s.substr(0, s.size() - 1), "lfo"); n && *n >= 1) return Source{2, 0, *n - 1};
    }
    if (auto n = number_after(s, "lfo"); n && *n >= 1) return Source{1, 0, *n - 1};
    // Controller numbers are used as they are, so "cc0" is valid, and the limit of 127 lets the
    // value fit eight bits.
    if (auto n = number_after(s, "cc"); n && *n <= 127) return Source{19, static_cast<std::uint8_t>(*n), 0};
    return std::nullopt;
}

// "osc" or "lfo", digits (at least one, not starting a zero value), then exactly the suffix.
std::optional<std::uint64_t> numbered_destination(std::string_view d, std::string_view prefix, std::string_view suffix) {
    // The length test demands at least one character between prefix and suffix, and it keeps the
    // substr length below from wrapping. "oscPan" has 6 characters, equal to 3 + 3, and is
    // refused.
    if (!d.starts_with(prefix) || !d.ends_with(suffix) || d.size() <= prefix.size() + suffix.size()) return std::nullopt;
    const std::string_view digits = d.substr(prefix.size(), d.size() - prefix.size() - suffix.size());
    std::uint64_t n = 0;
    // parse_unsigned would take a leading '+', so the characters are checked here first.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    if (!parse_unsigned(digits, n) || n == 0) return std::nullopt;
    return n;
}

std::optional<Destination> resolve_destination(std::string_view d) {
    constexpr std::array<std::pair<std::string_view, std::uint64_t>, 26> plain = {{
        {"pitch", 0}, {"ring", 9}, {"allOscInitial", 10}, {"allOscRatio", 11}, {"allOscLevel", 12},
        {"cutoff", 13}, {"dCutoff", 13}, {"resonance", 14}, {"dReso", 14}, {"dMorph", 15}, {"dDrive", 16},
        {"dEnvAmt", 17}, {"dLfoAmt", 18}, {"dLevel", 19}, {"aCutoff", 20}, {"aReso", 21}, {"aPreDrive", 22},
        {"aEnvAmt", 23}, {"aLfoAmt", 24}, {"vcaLevel", 25}, {"vcaLfo3", 26}, {"level", 27}, {"pan", 28},
        {"scan", 29}, {"noise1Level", 7}, {"noise2Level", 7},
    }};
    // The two noise level words share code 7 and differ by index, which makes them equal to
    // "osc9Level" and "osc10Level".
    for (auto [name, code] : plain)
        if (d == name) return Destination{code, name == "noise2Level" ? 1u : 0u};
    struct Numbered {
        std::string_view prefix, suffix;
        std::uint64_t code, first, last;
    };
    constexpr Numbered numbered[] = {
        {"osc", "InitialLevel", 1, 1, 10}, {"osc", "EnvLevel", 2, 1, 10}, {"osc", "Ratio", 3, 1, 8},
        {"osc", "Feedback", 4, 1, 8},      {"osc", "Width", 5, 1, 8},     {"osc", "Detune", 6, 4, 6},
        {"osc", "Level", 7, 9, 10},        {"osc", "Pan", 8, 9, 10},      {"lfo", "Rate", 30, 1, 5},
        {"lfo", "Level", 31, 1, 5},
    };
    // A row outside its range is passed over. "osc5Detune" gives code 6, index 4; "osc3Detune"
    // misses the range 4 to 6, fits no other suffix and stays unresolved.
    for (const auto& n : numbered) {
        const auto number = numbered_destination(d, n.prefix, n.suffix);
        if (!number || *number < n.first || *number > n.last) continue;
        // osc9/osc10 Level and Pan are the noise sources 1 and 2.
        const std::uint64_t index = (n.code == 7 || n.code == 8) ? *number - 9 : *number - 1;
        return Destination{n.code, index};
    }
    return std::nullopt;
}

}  // namespace

std::vector<engine::ModRoute> mod_routes(const std::vector<params::ModDto>& mods) {
    std::vector<engine::ModRoute> routes{engine::builtin_level_route()};
    // The built-in route takes the first place, so one less entry is examined and the result stays
    // within max_route_count. The limit counts entries looked at, so a dropped entry still uses up
    // its turn.
    const std::size_t examined = std::min<std::size_t>(mods.size(), engine::max_route_count - 1);
    for (std::size_t i = 0; i < examined; ++i) {
        const auto source = resolve_source(mods[i].source);
        const auto dest = resolve_destination(mods[i].dest);
        if (!source || !dest) continue;
        engine::ModRoute r{};
        r.dest_code = dest->code;
        r.dest_index = dest->index;
        r.source_kind = source->kind;
        r.source_cc = source->controller;
        r.source_index = source->index;
        r.amount = mods[i].amount;
        routes.push_back(r);
    }
    return routes;
}

}  // namespace tamberline::host::config_parts
