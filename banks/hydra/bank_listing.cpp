/*
 * Builds two JSON views of the same data: a flat list of patches and a list of banks with their
 * patches nested inside. Both go through read_banks first, which finds the banks, reads them in
 * sorted order and stops at the first failure, so writing starts only once everything is in
 * memory. The JSON is then produced by nested loops whose begin and end calls must pair up.
 */
#include "banks/hydra/bank_listing.hpp"

#include <vector>

#include "banks/hydra/bank_folder.hpp"
#include "banks/hydra/bank_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::banks::hydra {

namespace fs = std::filesystem;

namespace {

struct ReadBank {
    std::string display_name;
    std::vector<HydraPatch> patches;
};

// A missing folder, a folder that cannot be listed and a bank that cannot be read each become one
// message, the last two naming the path. Banks already read are dropped on failure, so callers get
// the full set or an error.
std::expected<std::vector<ReadBank>, std::string> read_banks(const std::optional<fs::path>& bank_folder) {
    if (!bank_folder) return std::unexpected("patch banks not found (looked for Info/patches next to the app)");
    const auto paths = hydra_bank_paths(*bank_folder);
    if (!paths) return std::unexpected("cannot read " + path_text(*bank_folder) + ": " + paths.error());
    std::vector<ReadBank> banks;
    banks.reserve(paths->size());
    for (const fs::path& path : *paths) {
        std::string display_name = bank_display_name(path);
        auto patches = read_patch_zip(path);
        if (!patches) return std::unexpected(path_text(path) + ": " + describe(patches.error()));
        banks.push_back({std::move(display_name), std::move(*patches)});
    }
    return banks;
}

}  // namespace

std::expected<std::string, std::string> list_patches_task(const std::optional<fs::path>& bank_folder) {
    const auto banks = read_banks(bank_folder);
    if (!banks) return std::unexpected(banks.error());
    params::JsonWriter w;
    w.begin_array();
    for (const ReadBank& bank : *banks) {
        for (std::size_t slot = 0; slot < bank.patches.size(); ++slot) {
            const HydraPatch& patch = bank.patches[slot];
            w.begin_object();
            w.key("bank");
            w.string(bank.display_name);
            w.key("slot");
            // The slot is the patch's position after sorting by stored name. The conversion sorts
            // the same entries the same way, so its slot numbers agree with these.
            w.unsigned_integer(slot);
            w.key("name");
            w.string(patch.name);
            w.key("category");
            w.string(hydra_category_name(patch.category_code));
            w.key("mood");
            w.string("");
            w.key("designer");
            // Taken from the resolved name, so a title from the title list decides the initials
            // when there is one.
            w.string(short_letter_code(patch.name));
            w.end_object();
        }
    }
    w.end_array();
    return w.take();
}

std::expected<std::string, std::string> list_patch_banks_task(const std::optional<fs::path>& bank_folder) {
    const auto banks = read_banks(bank_folder);
    if (!banks) return std::unexpected(banks.error());
    params::JsonWriter w;
    w.begin_array();
    for (const ReadBank& bank : *banks) {
        w.begin_object();
        w.key("name");
        w.string(bank.display_name);
        w.key("patches");
        w.begin_array();
        for (std::size_t index = 0; index < bank.patches.size(); ++index) {
            w.begin_object();
            w.key("index");
            w.unsigned_integer(index);
            w.key("name");
            w.string(bank.patches[index].name);
            w.end_object();
        }
        w.end_array();
        w.end_object();
    }
    w.end_array();
    return w.take();
}

}  // namespace tamberline::banks::hydra
