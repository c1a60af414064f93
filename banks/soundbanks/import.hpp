#pragma once
// Importing a soundbank file into a bank folder of the user patch tree: bank.json, the cover,
// "Terms of use.txt" and one numbered patch file per patch. An import always lands in a folder
// of its own: when the bank's folder name is taken it becomes "Name 2", "Name 3", …, so an
// import never merges into, replaces or deletes files it did not write.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "banks/soundbanks/container.hpp"

namespace tamberline::banks {

struct ImportedBank {
    std::string bank;  // the name under which the bank landed: its own, or with " 2", " 3", …
    std::string owner = "Users";
    std::string folder;  // the bank text its patches carry: the owner's folder and the folder claimed
    std::uint64_t written = 0;
    std::vector<std::string> categories;
};

// What bank.json holds; keys written in byte order.
struct BankMeta {
    std::string author;
    std::string description;
    std::string name;
    std::uint64_t patches = 0;
};

std::string bank_meta_json(const BankMeta& meta);

struct WrittenBankFolder {
    std::string name;  // the bank name the folder was made for
    std::filesystem::path folder;
    std::string bank_text;  // what its patches carry as their bank: the owner's folder, "/", the folder
    std::uint64_t written = 0;
};

// Makes root/<owner>/<first free of name, "name 2", …> (names through the file-name rules) and
// writes the bank into it.
std::expected<WrittenBankFolder, std::string> write_imported_bank(const std::filesystem::path& root,
                                                                 const SoundbankContent& content);

std::expected<ImportedBank, std::string> import_soundbank_task(const std::string& path, const std::string& password,
                                                               const std::optional<std::string>& approved,
                                                               std::string_view factory_key = factory_passphrase());

// {"bank":…,"owner":…,"written":…,"categories":[…]}
std::string imported_bank_json(const ImportedBank& imported);

}  // namespace tamberline::banks
