/*
 * Reads a soundbank file, deciphers it and lays its patches out as files in a newly claimed
 * folder. The folder is claimed first because its final name goes into every patch written,
 * linking them to the bank. Cover, bank.json and terms follow, then the patches. The first failed
 * write ends the import with its message, and what was written until then stays in the claimed
 * folder. The outcome is handed back as a struct, which imported_bank_json turns into text.
 */
#include "banks/soundbanks/import.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "banks/soundbanks/base64.hpp"
#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/patch_document.hpp"
#include "library/read_whole_file.hpp"
#include "library/unicode_text.hpp"
#include "library/write_file_whole.hpp"
#include "banks/soundbanks/tam_path.hpp"
#include "params/json_writer.hpp"

namespace tamberline::banks {

namespace fs = std::filesystem;

namespace {

// Puts the file's path in front of the failure, so the message tells which of the bank's files
// could not be written.
std::expected<void, std::string> write_new(const fs::path& file, std::string_view bytes) {
    const auto written = library::write_new_file_whole(file, std::span<const char>(bytes.data(), bytes.size()));
    if (!written) return std::unexpected(file.string() + ": " + written.error());
    return {};
}

// Claims the first free folder among name, "name 2", "name 3", …; creating it is the claim, so two
// imports at once never share one.
std::expected<std::pair<std::string, fs::path>, std::string> claim_bank_folder(const fs::path& owner_folder,
                                                                               const std::string& name) {
    std::error_code ec;
    // The owner folder may exist already and is shared between banks; only the bank folder below
    // it has to be new.
    fs::create_directories(owner_folder, ec);
    if (ec) return std::unexpected(owner_folder.string() + ": " + ec.message());
    for (std::uint64_t n = 1; n <= 100'000; ++n) {
        // The number is added before the name goes through the file-name rules. A bank "Pads"
        // tries "Pads", then "Pads 2", and the returned candidate is the name before those rules.
        const std::string candidate = n == 1 ? name : name + " " + std::to_string(n);
        const fs::path folder = owner_folder / library::sanitize_file_name(candidate);
        // mkdir tests and creates in one step. A separate existence check would leave a gap in
        // which another import could take the name.
        if (::mkdir(folder.c_str(), 0777) == 0) return std::pair{candidate, folder};
        // Only a taken name leads to the next number. Any other error, such as a missing
        // permission, would repeat for every candidate, so it ends the search.
        if (errno != EEXIST) return std::unexpected(folder.string() + ": " + std::strerror(errno));
    }
    return std::unexpected((owner_folder / library::sanitize_file_name(name)).string() + ": " + std::strerror(EEXIST));
}

// Needs content.legal to be set, since it is dereferenced unchecked; the caller tests it first. A
// blank description is left out together with its empty line.
std::string terms_of_use(const SoundbankContent& content) {
    std::string text = content.name + "\n\n";
    if (!library::is_blank(content.description))
        text += std::string(library::trim_white_space(content.description)) + "\n\n";
    return text + *content.legal + "\n";
}

}  // namespace

// The key order comes from the order of these calls, so a new key has to be inserted at its sorted
// place.
std::string bank_meta_json(const BankMeta& meta) {
    params::JsonWriter w;
    w.begin_object();
    w.key("author");
    w.string(meta.author);
    w.key("description");
    w.string(meta.description);
    w.key("name");
    w.string(meta.name);
    w.key("patches");
    w.unsigned_integer(meta.patches);
    w.end_object();
    return w.take();
}

std::expected<WrittenBankFolder, std::string> write_imported_bank(const fs::path& root, const SoundbankContent& content) {
    auto claimed = claim_bank_folder(root / library::sanitize_file_name(content.owner), content.name);
    if (!claimed) return std::unexpected(claimed.error());
    WrittenBankFolder out{claimed->first, claimed->second, {}, 0};
    const fs::path& folder = out.folder;

    // The folder is new, so there is no earlier cover to remove.
    if (content.cover) {
        // A cover that does not decode, or whose bytes are not a recognised picture, is left out
        // without failing the import. The file name follows the type found in the bytes.
        const auto picture = base64_decode(*content.cover);
        const auto type = picture ? picture_type(*picture) : std::nullopt;
        if (type) {
            const fs::path file = folder / (*type == "image/jpeg" ? "cover.jpg" : "cover.png");
            if (auto w = write_new(file, std::string_view(reinterpret_cast<const char*>(picture->data()), picture->size())); !w)
                return std::unexpected(w.error());
        }
    }
    // The count covers all patches of the bank, including those without parameters that the loop
    // below passes over, so it can be higher than `written`.
    if (auto w = write_new(folder / "bank.json",
                           bank_meta_json({content.author, content.description, content.name, content.patches.size()}));
        !w)
        return std::unexpected(w.error());
    if (content.legal)
        if (auto w = write_new(folder / "Terms of use.txt", terms_of_use(content)); !w) return std::unexpected(w.error());

    // This is a view into content.author, valid because content outlives the function.
    const std::string_view author = library::trim_white_space(content.author);
    // The bank text names the folder as claimed, so that bank information finds it again.
    out.bank_text = library::sanitize_file_name(content.owner) + "/" + folder.filename().string();
    const std::string& bank_text = out.bank_text;
    for (std::size_t i = 0; i < content.patches.size(); ++i) {
        const SoundbankPatch& patch = content.patches[i];
        // A skipped patch still uses up its index. If patch 1 is blank, the files are numbered
        // 0000 and 0002, and the slots keep the positions of the bank.
        if (library::is_blank(patch.params)) continue;
        library::PatchDocument document = library::new_patch_document(patch.name, patch.params);
        document.category = patch.category;
        document.mood = patch.mood;
        // The patch's own designer wins, then the bank's trimmed author, then the fixed word
        // "Imported" when both are empty.
        document.designer = !patch.designer.empty() ? patch.designer : !author.empty() ? std::string(author) : "Imported";
        document.author = "Tamberline";
        document.origin = "tam";
        document.bank = bank_text;
        document.slot = i;
        std::string number = std::to_string(i);
        // Padding to four digits keeps files in bank order when listed by name: 7 becomes "0007",
        // while 12345 stays as it is. The number also keeps two patches of the same name and
        // category from sharing a file name.
        if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
        const fs::path file = folder / library::sanitize_file_name(patch.category) /
                              (number + "_" + library::sanitize_file_name(patch.name) + ".tamberline");
        if (auto w = library::write_new_patch_file(file, document); !w) return std::unexpected(w.error());
        ++out.written;
    }
    return out;
}

std::expected<ImportedBank, std::string> import_soundbank_task(const std::string& path, const std::string& password,
                                                               const std::optional<std::string>& approved,
                                                               std::string_view factory_key) {
    // The cheap checks on password and extension come before the file is read, so a request that
    // fails them costs no disk access or key stretching.
    if (library::is_blank(password)) return std::unexpected(std::string("this bank needs its password"));
    if (!has_tam_extension(path)) return std::unexpected("not a .tam soundbank: " + path);
    const auto data = library::read_whole_file(path);
    if (!data) return std::unexpected(path + ": " + data.error());
    auto content = read_soundbank(byte_span(*data), password, approved, factory_key);
    if (!content) return std::unexpected(content.error());
    // The owner stored in the bank is replaced before writing, so even a factory bank lands below
    // the Users folder. This must precede write_imported_bank, which builds the folder and the
    // bank text from the owner.
    content->owner = "Users";
    content->user_bank = true;
    const auto written = write_imported_bank(library::patches_dir(), *content);
    if (!written) return std::unexpected(written.error());
    ImportedBank imported;
    imported.bank = written->name;
    imported.folder = written->bank_text;
    imported.written = written->written;
    std::set<std::string> seen;
    // The set only detects repeats, and the vector keeps first appearance: Lead, Bass, Lead gives
    // Lead, Bass.
    for (const SoundbankPatch& patch : content->patches)
        if (seen.insert(patch.category).second) imported.categories.push_back(patch.category);
    return imported;
}

std::string imported_bank_json(const ImportedBank& imported) {
    params::JsonWriter w;
    w.begin_object();
    w.key("bank");
    w.string(imported.bank);
    w.key("owner");
    w.string(imported.owner);
    w.key("written");
    w.unsigned_integer(imported.written);
    w.key("folder");
    // This is the owner and folder pair such as "Users/Pads 2", not a full path on disk.
    w.string(imported.folder);
    w.key("categories");
    w.begin_array();
    for (const std::string& category : imported.categories) w.string(category);
    w.end_array();
    w.end_object();
    return w.take();
}

}  // namespace tamberline::banks
