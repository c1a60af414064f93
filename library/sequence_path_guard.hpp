#pragma once
// The check a sequence id from the page passes before any file is touched: a user sequence file
// that exists inside the sequences folder, never a factory id and never a path that climbs out.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamberline::library {

// True when the id's first eight bytes are "factory:" exactly.
bool is_factory_sequence_id(std::string_view id);

// The extension after the last dot of the last component, where that dot is not the first
// character ("a.tamseq" has "tamseq"; ".tamseq" and ".." have none).
std::string_view file_extension(std::string_view name);

// The canonical path of an existing ".tamseq" file inside `root`, or the refusal:
// "factory sequences cannot be renamed or deleted", "not a sequence file: {id}",
// "{id}: {system text}", "{root}: {system text}", "{id} is outside the sequence folder".
std::expected<std::filesystem::path, std::string> resolve_sequence_path(std::string_view id,
                                                                         const std::filesystem::path& root);

// Canonical `path` lies in canonical `root`, compared component by component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tamberline::library
