/*
 * Turns a bank archive into patch records in two passes. The first splits the entries into titles,
 * keyed by number, and patch entries; the second sorts the patch entries, parses them and looks up
 * a title by sorted position. The sort therefore has to come before the lookup. The smaller
 * functions here also serve the listing and the conversion, which use the same category names,
 * initials and error texts.
 */
#include "banks/hydra/bank_reader.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <map>

#include "banks/hydra/archive.hpp"
#include "banks/hydra/title_list.hpp"
#include "host/lossy_utf8.hpp"

namespace tamberline::banks::hydra {

namespace {

constexpr std::string_view title_list_name = "list.xml";
constexpr std::size_t name_offset = 5;
// Four float bytes, one category byte and at least the terminator of an empty name.
constexpr std::size_t smallest_entry = 6;

constexpr std::array<std::string_view, 19> category_names = {
    "Pad",  "Arp", "Bass",  "Bass", "Brass", "Other", "Drums",    "Keys",  "FX",    "FX",
    "Synth", "Lead", "Organ", "Pad", "Bells", "Sequence", "Other", "Strings", "Vocal",
};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool plays_a_role(std::string_view stored_name) { return stored_name == title_list_name || is_patch_entry(stored_name); }

// Starts at the last byte so that it ends up highest, whatever the byte order of the machine: 00
// 00 80 3F becomes 0x3F800000, which is 1.0. The caller must supply at least four bytes.
float little_endian_float(std::string_view bytes) {
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    return std::bit_cast<float>(bits);
}

}  // namespace

std::string describe(const HydraReadError& error) {
    switch (error.kind) {
    case HydraReadError::Kind::Io: return "I/O error: " + error.text;
    case HydraReadError::Kind::Zip: return "zip error: " + error.text;
    case HydraReadError::Kind::TooShort: return "patch too short: " + std::to_string(error.length) + " bytes";
    case HydraReadError::Kind::NameLength: break;
    }
    return "patch name length " + std::to_string(error.length) + " out of range";
}

std::string_view hydra_category_name(std::uint8_t code) {
    return code < category_names.size() ? category_names[code] : std::string_view("Other");
}

// "Warm Pad JK" gives "JK", while "Soft Strings" gives nothing because its last piece is too long.
// Without a blank the whole name is the piece, so "Pad" gives "Pad"; a trailing blank leaves an
// empty piece and gives nothing.
std::string short_letter_code(std::string_view name) {
    const auto blank = name.rfind(' ');
    const std::string_view piece = blank == std::string_view::npos ? name : name.substr(blank + 1);
    if (piece.size() < 2 || piece.size() > 3) return {};
    for (char c : piece)
        if (!is_ascii_letter(c)) return {};
    return std::string(piece);
}

std::expected<HydraPatch, HydraReadError> parse_hydra_patch(std::string_view entry) {
    if (entry.size() < smallest_entry) return std::unexpected(HydraReadError{HydraReadError::Kind::TooShort, {}, entry.size()});
    // The search starts at the name, since the float and category bytes before it may themselves
    // be zero. A terminator right at the start is valid and means an empty name.
    const auto terminator = entry.find('\0', name_offset);
    if (terminator == std::string_view::npos) return std::unexpected(HydraReadError{HydraReadError::Kind::NameLength, {}, 0});
    HydraPatch patch;
    patch.header_float = little_endian_float(entry);
    patch.category_code = static_cast<std::uint8_t>(entry[4]);
    patch.name = host::lossy_utf8(entry.substr(name_offset, terminator - name_offset));
    patch.body = std::string(entry.substr(terminator + 1));
    return patch;
}

std::expected<std::vector<HydraPatch>, HydraReadError> read_patch_zip(const std::filesystem::path& bank) {
    auto entries = read_hydra_archive(bank, plays_a_role, OtherEntries::read_through);
    if (!entries) return std::unexpected(std::move(entries.error()));

    std::map<std::uint64_t, std::string> titles;
    std::vector<HydraArchiveEntry> patches;
    for (HydraArchiveEntry& entry : *entries) {
        if (entry.stored_name == title_list_name) {
            // When an id occurs more than once, the last title read wins.
            for (auto& [title, id] : read_patch_tag(host::lossy_utf8(entry.content))) titles[id] = std::move(title);
        } else {
            patches.push_back(std::move(entry));
        }
    }
    sort_by_stored_name(patches);

    std::vector<HydraPatch> read;
    read.reserve(patches.size());
    // k counts patch entries only, because the title list was set aside before sorting. A title
    // with id 0 thus names the patch whose stored name sorts first.
    for (std::size_t k = 0; k < patches.size(); ++k) {
        auto patch = parse_hydra_patch(patches[k].content);
        if (!patch) return std::unexpected(std::move(patch.error()));
        if (const auto title = titles.find(k); title != titles.end()) patch->name = title->second;
        if (patch->name.empty()) patch->name = host::lossy_utf8(patches[k].stored_name);
        read.push_back(std::move(*patch));
    }
    return read;
}

}  // namespace tamberline::banks::hydra
