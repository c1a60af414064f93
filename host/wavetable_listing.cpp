/*
 * Turns the catalog into text: a grouped listing and a random pick, both as JSON, and a plain
 * count. For the listing, entries collect under a group name derived from their own name, and the
 * groups are sorted by lower-case name. Lower-casing works on decoded UTF-8 and leaves invalid
 * bytes alone. The random pick hashes a seed made from the time passed in, so the same time and
 * catalog size give the same index.
 */
#include "host/wavetable_listing.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string_view>

#include "engine/core/names.hpp"
#include "engine/numeric/splitmix64.hpp"
#include "params/json_writer.hpp"

namespace tamberline::host {
namespace {

// Bytes of 0x80 and above never match, so a UTF-8 sequence is never cut.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string user_file_group(std::string_view name) {
    // Without an underscore the whole name is the stem. "Bass 02_soft" gives "Bass 02", then
    // "Bass"; "01_kick" is stripped to nothing and lands in "Other".
    std::string_view stem = name.substr(0, name.find('_'));
    while (!stem.empty() && ((stem.back() >= '0' && stem.back() <= '9') || stem.back() == ' ' || stem.back() == '-')) {
        stem.remove_suffix(1);
    }
    stem = engine::trim_white_space(stem);
    return "User \u00b7 " + std::string(stem.empty() ? std::string_view("Other") : stem);
}

std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// One code point of UTF-8 at `at`, or nothing for a byte that starts no valid sequence.
std::optional<char32_t> decode(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t count = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        cp = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // The last byte needed is at at + count; a sequence cut short by the end of the text is
    // invalid.
    if (at + count >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= count; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return std::nullopt;
        // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    // Rejects overlong forms, values above 0x10FFFF and surrogates, which the lead byte alone does
    // not rule out.
    if ((count == 2 && cp < 0x800) || (count == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    length = count + 1;
    return cp;
}

// Expects a valid code point and checks nothing. 0x03A3 takes the second branch and becomes CE A3.
void encode(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

locale_t unicode_locale() {
    // Made once on first use and never freed; the global locale is not touched. newlocale returns
    // null on failure, so callers must test the result.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t simple_lower(char32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp;
    const locale_t locale = unicode_locale();
    return locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale)) : cp;
}

bool is_cased(char32_t cp) {
    const locale_t locale = unicode_locale();
    if (!locale) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    const auto wc = static_cast<wint_t>(cp);
    // Counts as cased when either mapping changes the character, so digits do not.
    return towlower_l(wc, locale) != wc || towupper_l(wc, locale) != wc;
}

}  // namespace

std::string wavetable_group_name(const CatalogEntry& entry) {
    if (entry.table_kind == CatalogKind::WavFile) return user_file_group(entry.name);
    const auto parts = words(entry.name);
    if (parts.empty()) return "Other";
    // "Spect A 3" and "Spect X 3" would otherwise share the group "Spect".
    if (parts[0] == "Spect" && parts.size() > 1) return std::string(parts[0]) + " " + std::string(parts[1]);
    return std::string(parts[0]);
}

// Decodes everything first, because the sigma rule looks at both neighbours. points and raw run in
// step, one element per code point or invalid byte; raw is read only for the latter. The result
// can be longer than the input: the two bytes of U+0130 become three.
std::string unicode_lower(std::string_view text) {
    std::vector<std::optional<char32_t>> points;  // nothing: a byte kept as it is
    std::vector<char> raw;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const auto cp = decode(text, i, length);
        points.push_back(cp);
        raw.push_back(text[i]);
        i += cp ? length : 1;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i]) {
            out.push_back(raw[i]);
            continue;
        }
        const char32_t cp = *points[i];
        if (cp == 0x0130) {  // capital I with dot above: i and a combining dot
            out += "i\u0307";
        } else if (cp == 0x03A3) {  // capital sigma: final form at the end of a word
            // Neighbours are judged as they were before lower-casing, and an invalid byte counts
            // as no letter. A sigma standing alone gets the ordinary form, U+03C3.
            const bool after_letter = i > 0 && points[i - 1] && is_cased(*points[i - 1]);
            const bool before_letter = i + 1 < points.size() && points[i + 1] && is_cased(*points[i + 1]);
            encode(out, after_letter && !before_letter ? 0x03C2 : 0x03C3);
        } else {
            encode(out, simple_lower(cp));
        }
    }
    return out;
}

std::vector<WavetableGroup> wavetable_groups(const WavetableCatalog& catalog) {
    std::vector<WavetableGroup> groups;
    // Maps a group name to its place in groups. Matching is exact, so names differing only in case
    // stay separate groups.
    std::map<std::string, std::size_t> position;
    const auto& entries = catalog.entries();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        std::string name = wavetable_group_name(entries[index]);
        auto [it, created] = position.try_emplace(name, groups.size());
        if (created) groups.push_back({std::move(name), {}});
        groups[it->second].entries.push_back({index, entries[index].name});
    }
    std::vector<std::pair<std::string, std::size_t>> keys;
    for (std::size_t i = 0; i < groups.size(); ++i) keys.emplace_back(unicode_lower(groups[i].name), i);
    // Stable, so groups with equal lower-case names stay in order of first appearance.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WavetableGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto& key : keys) sorted.push_back(std::move(groups[key.second]));
    return sorted;
}

std::uint64_t wavetable_pick_seed(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto since = duration_cast<nanoseconds>(now.time_since_epoch());
    // Times before the epoch would be negative and wrap when cast to unsigned.
    if (since <= nanoseconds::zero()) return 0;
    const auto seconds = static_cast<std::uint64_t>(duration_cast<std::chrono::seconds>(since).count());
    const auto rest = static_cast<std::uint64_t>((since % std::chrono::seconds(1)).count());
    // Rounds the nanoseconds down to a multiple of 100, then mixes: 5 s and 1234 ns give 5 ^ 1200
    // = 1205.
    return seconds ^ (rest / 100 * 100);
}

std::uint64_t wavetable_pick_index(std::uint64_t seed, std::uint64_t catalog_size) {
    // catalog_size must not be 0, as a remainder by zero is undefined.
    return engine::splitmix64(seed) % catalog_size;
}

// Writes an array of objects, each with name and entries. An entry carries its catalog index,
// which the sorting of the groups does not change.
std::string list_wavetables(const WavetableCatalog& catalog) {
    params::JsonWriter json;
    json.begin_array();
    for (const auto& group : wavetable_groups(catalog)) {
        json.begin_object();
        json.key("name");
        json.string(group.name);
        json.key("entries");
        json.begin_array();
        for (const auto& entry : group.entries) {
            json.begin_object();
            json.key("index");
            json.unsigned_integer(entry.index);
            json.key("name");
            json.string(entry.name);
            json.end_object();
        }
        json.end_array();
        json.end_object();
    }
    json.end_array();
    return json.take();
}

std::string random_wavetable(const WavetableCatalog& catalog, std::chrono::system_clock::time_point now) {
    const std::uint64_t index = wavetable_pick_index(wavetable_pick_seed(now), catalog.size());
    params::JsonWriter json;
    json.begin_object();
    json.key("index");
    json.unsigned_integer(index);
    json.key("name");
    // entry is not null here, because the index was reduced to below catalog.size().
    json.string(catalog.entry(index)->name);
    json.end_object();
    return json.take();
}

std::string catalog_count(const WavetableCatalog& catalog) { return std::to_string(catalog.size()); }

}  // namespace tamberline::host
