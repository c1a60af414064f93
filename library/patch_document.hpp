#pragma once
// One text patch file: a comment line, "key = value" lines, and the whole sound as one line of
// JSON. Every producer of patch files writes through write_patch_file and every consumer reads
// through parse_patch_file, so the form stays the same everywhere.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/write_file_whole.hpp"

namespace tamberline::library {

struct PatchDocument {
    std::string name;
    std::string category;
    std::string mood;
    std::string designer;
    std::string author;
    std::string origin = "tamberline";
    std::string bank;
    std::optional<std::uint64_t> slot;
    std::optional<std::uint8_t> categoryCode;
    std::string params;  // the SynthParams JSON, carried as text and never parsed here
    std::optional<std::vector<std::uint16_t>> words;

    bool operator==(const PatchDocument&) const = default;
};

// Author "Tamberline", origin "tamberline", the rest empty or absent.
PatchDocument new_patch_document(std::string name, std::string params);

// The whole file text: UTF-8 without byte-order mark, lines ended by a line feed.
std::string write_patch_text(const PatchDocument& document);

// Creates the missing parent folders, then replaces the file whole through a temporary file
// beside it. "{folder}: {error}" or "{path}: {error}".
std::expected<void, std::string> write_patch_file(const std::filesystem::path& path, const PatchDocument& document,
                                                  Durability durability = Durability::each_file);

// As write_patch_file, but never replaces a file that exists at `path`: the answer is then the
// system's "File exists" text, and the existing file is untouched.
std::expected<void, std::string> write_new_patch_file(const std::filesystem::path& path, const PatchDocument& document);

// The document of a patch file, or "{path}: {reason}".
std::expected<PatchDocument, std::string> parse_patch_file(const std::filesystem::path& path);

// The reader's work on text already in memory; `shown` names it in messages.
std::expected<PatchDocument, std::string> parse_patch_text(std::string_view text, const std::string& shown);

}  // namespace tamberline::library
