/*
 * Converts banks in sorted order, using one mapping and one set of default parameters for the
 * whole run. For each patch, convert_one_bank decodes the 16-bit words, writes the mapped ones
 * into a fresh copy of the defaults and saves the result as a patch file. Failures have two
 * levels: a problem with a whole bank ends the run, while a patch that is too short or cannot be
 * written is noted in the report and the rest go on. The bank's entries are all parsed before its
 * first file is written.
 */
#include "banks/hydra/conversion.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "banks/hydra/archive.hpp"
#include "banks/hydra/bank_folder.hpp"
#include "banks/hydra/bank_reader.hpp"
#include "banks/hydra/map.hpp"
#include "banks/hydra/param_text.hpp"
#include "host/lossy_utf8.hpp"
#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/patch_document.hpp"

namespace tamberline::banks::hydra {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t first_word_offset = 22;
constexpr std::size_t max_words = 1382;
// The word offset plus one complete word, so a patch that passes this check yields at least one
// word.
constexpr std::size_t shortest_convertible = 24;

struct BankPatchEntry {
    std::string name;
    std::string content;  // the whole entry: the words sit at a fixed offset, whatever the name's length
};

// Result of one bank that could be read. The errors belong to single patches, and last_mapped is
// the number of parameters set in the patch written last, or 0 when none was written.
struct BankOutcome {
    std::uint64_t written = 0;
    std::vector<std::string> errors;
    std::uint64_t last_mapped = 0;
};

std::string not_mapped_text(const fs::path& bank) {
    return path_text(bank) +
           ": the Hydra format is not mapped yet (no hydra_map.json next to the banks), so every converted patch would "
           "be an empty default. Nothing was written. See engine/ref/patch_mapping.md: the byte-to-parameter map is "
           "blocked on the full NRPN table.";
}

// Folder names that are the output root itself or its parent write into "bank" instead.
fs::path bank_output_folder(const fs::path& output_root, const std::string& display_name) {
    // A file called ".hydra" has an empty display name and "...hydra" has "..", which would lead
    // to the output root and its parent.
    if (display_name.empty() || display_name == "." || display_name == "..") return output_root / "bank";
    return output_root / display_name;
}

// Pads the index to three digits, so 7 gives "007_" and 1234 stays "1234_". The index keeps
// patches of one bank with equal names in separate files.
std::string converted_file_name(std::uint64_t index, const std::string& patch_name) {
    std::string name = std::to_string(index);
    if (name.size() < 3) name.insert(0, 3 - name.size(), '0');
    name.push_back('_');
    name.append(library::ascii_file_name_form(patch_name));
    name.append(library::patch_extension);
    return name;
}

// The content must hold at least first_word_offset bytes, or the unsigned subtraction wraps
// around; convert_one_bank checks the length first. An odd last byte is left out: 27 bytes leave 5
// after the offset and give 2 words. The low byte comes first, so 34 12 reads as 0x1234.
std::vector<std::uint16_t> patch_words(std::string_view content) {
    const std::size_t count = std::min((content.size() - first_word_offset) / 2, max_words);
    std::vector<std::uint16_t> words(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto low = static_cast<std::uint8_t>(content[first_word_offset + 2 * k]);
        const auto high = static_cast<std::uint8_t>(content[first_word_offset + 2 * k + 1]);
        words[k] = static_cast<std::uint16_t>(low | (high << 8));
    }
    return words;
}

// Opens the entries that are not patches without decompressing them, so the title list plays no
// part here: a patch is called by its own name field, or by its stored name when that is empty.
// One entry that cannot be parsed fails the bank.
std::expected<std::vector<BankPatchEntry>, std::string> read_bank_patches(const fs::path& bank) {
    auto entries = read_hydra_archive(bank, is_patch_entry, OtherEntries::open_only);
    if (!entries) return std::unexpected(path_text(bank) + ": " + describe(entries.error()));
    sort_by_stored_name(*entries);
    std::vector<BankPatchEntry> patches;
    patches.reserve(entries->size());
    for (HydraArchiveEntry& entry : *entries) {
        auto parsed = parse_hydra_patch(entry.content);
        if (!parsed) return std::unexpected(path_text(bank) + ": " + describe(parsed.error()));
        std::string name = parsed->name.empty() ? host::lossy_utf8(entry.stored_name) : std::move(parsed->name);
        patches.push_back({std::move(name), std::move(entry.content)});
    }
    return patches;
}

// What stays the same for all banks of a run. It holds references and a view, so the map, the
// default text and the output path must outlive it.
struct Conversion {
    const std::vector<HydraMapEntry>& map;
    std::string_view default_params;
    bool params_are_an_object;  // else no field can be told apart, and nothing is mapped
    const fs::path& output_root;
};

std::expected<BankOutcome, std::string> convert_one_bank(const Conversion& conversion, const fs::path& bank) {
    const std::string display_name = bank_display_name(bank);
    const fs::path folder = bank_output_folder(conversion.output_root, display_name);
    // Checked before the bank is opened. The map is the same for the whole run, so an empty one
    // stops it at the first bank, before anything is written.
    if (conversion.map.empty()) return std::unexpected(not_mapped_text(bank));
    const auto patches = read_bank_patches(bank);
    if (!patches) return std::unexpected(patches.error());

    BankOutcome outcome;
    for (std::size_t index = 0; index < patches->size(); ++index) {
        const BankPatchEntry& patch = (*patches)[index];
        if (patch.content.size() < shortest_convertible) {
            // The skipped patch still uses up its index, so the numbers of the patches after it do
            // not shift.
            outcome.errors.push_back(display_name + " / " + patch.name + ": body too short");
            continue;
        }
        std::vector<std::uint16_t> words = patch_words(patch.content);
        // Each patch starts from its own copy of the defaults; otherwise values written for one
        // patch would carry over into the next.
        std::string params(conversion.default_params);
        std::uint64_t mapped = 0;
        for (const HydraMapEntry& entry : conversion.map) {
            // The map may name words that a shorter patch does not have. Those parameters keep
            // their default.
            if (!conversion.params_are_an_object || entry.word >= words.size()) continue;
            // The word is read as signed: 0xFF00 counts as -256, which with scale 0.5 and offset
            // 10 gives -118.
            const float word = static_cast<float>(static_cast<std::int16_t>(words[entry.word]));
            const float scaled = word * entry.scale;
            const float value = scaled + entry.offset;
            // Counts the values actually written, not the map entries tried.
            if (write_top_level_number(params, entry.param, value)) ++mapped;
        }
        library::PatchDocument document;
        document.name = patch.name;
        const std::uint8_t category = static_cast<std::uint8_t>(patch.content[4]);
        document.category = std::string(hydra_category_name(category));
        document.designer = short_letter_code(patch.name);
        document.author = display_name;
        document.origin = "hydra";
        document.bank = display_name;
        document.slot = index;
        document.categoryCode = category;
        document.params = std::move(params);
        document.words = std::move(words);
        const auto written = library::write_patch_file(folder / converted_file_name(index, patch.name), document);
        if (!written) {
            outcome.errors.push_back(written.error());
            continue;
        }
        ++outcome.written;
        outcome.last_mapped = mapped;
    }
    return outcome;
}

}  // namespace

std::expected<BankReport, std::string> convert_hydra_banks(const fs::path& bank_folder, const fs::path& output_root,
                                                           std::string_view default_params) {
    // Read once, ahead of the listing, but an empty map is not reported here: a folder that cannot
    // be listed or has no banks gives its own message first.
    const std::vector<HydraMapEntry> map = read_hydra_map(bank_folder);
    const auto banks = hydra_bank_paths(bank_folder);
    if (!banks) return std::unexpected(path_text(bank_folder) + ": " + banks.error());
    if (banks->empty()) return std::unexpected("no .hydra banks in " + path_text(bank_folder));

    const Conversion conversion{map, default_params, is_json_object(default_params), output_root};
    BankReport report;
    report.outDir = path_text(output_root);
    for (const fs::path& bank : *banks) {
        auto outcome = convert_one_bank(conversion, bank);
        // The counts and patch errors gathered so far are dropped with the report.
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        ++report.banks;
        report.written += outcome->written;
        std::ranges::move(outcome->errors, std::back_inserter(report.errors));
        // The largest of the banks' last counts, not a sum.
        report.mappedPerPatch = std::max(report.mappedPerPatch, outcome->last_mapped);
    }
    return report;
}

std::expected<BankReport, std::string> import_hydra_task(const std::optional<fs::path>& bank_folder,
                                                         std::string_view default_params) {
    if (!bank_folder) return std::unexpected("no .hydra banks found (Info/patches is only present in the project folder)");
    return convert_hydra_banks(*bank_folder, library::converted_dir(), default_params);
}

}  // namespace tamberline::banks::hydra
