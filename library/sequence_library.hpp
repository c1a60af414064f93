#pragma once
// What the sequence commands do, over a sequences folder: the factory patterns first, then the
// user's files one genre folder deep. Factory ids are "factory:<n>"; every other id is a path.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/user_sequence_file.hpp"
#include "params/sequencer.hpp"

namespace tamberline::library {

// Never fails: a folder or file that cannot be read only shortens the list.
std::vector<SequenceInfo> list_sequences(const std::filesystem::path& root);

// "unknown sequence: {id}" for a factory id without an entry; the guard's and the reader's texts
// for a user file, whose pattern comes back with the file's name and the origin "user".
std::expected<params::SeqDto, std::string> get_sequence(const std::filesystem::path& root, std::string_view id);

// Writes the old file's pattern under the new name and genre, then removes the old file. A new
// place that holds another sequence is refused, so no rename ever overwrites one; a removal that
// fails is answered with the system's text (the new file then stays as well).
std::expected<SequenceInfo, std::string> rename_sequence(const std::filesystem::path& root, std::string_view id,
                                                         std::string_view name, std::string_view genre);

// "{path}: {system text}" when the file cannot be removed.
std::expected<void, std::string> delete_sequence(const std::filesystem::path& root, std::string_view id);

}  // namespace tamberline::library
