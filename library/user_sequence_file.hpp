#pragma once
// A user's step-sequencer pattern on disk: one indented JSON document under a name and a genre,
// in the file <sequences>/<genre>/<name>.tamseq (both made safe as file names).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "params/sequencer.hpp"

namespace tamberline::library {

struct SequenceInfo {
    std::string id;  // "factory:<n>", or the file's path
    std::string name;
    std::string genre;
    std::string origin;  // "factory" or "user"

    bool operator==(const SequenceInfo&) const = default;
};

std::string sequence_info_json(const SequenceInfo& info);

struct UserSeqFile {
    std::string format = "tamberline-seq";
    std::uint32_t version = 1;
    std::string name;
    std::string genre;
    params::SeqDto seq;
};

// Where a sequence of this name and genre lives, once both are cleaned (trimmed of white space,
// then made single-line).
struct UserSequencePlace {
    std::string name;
    std::string genre;
    std::filesystem::path folder;
    std::filesystem::path file;
};

// "a sequence needs a name" or "a sequence needs a genre" when a cleaned text is empty.
std::expected<UserSequencePlace, std::string> user_sequence_place(const std::filesystem::path& sequences_folder,
                                                                  std::string_view name, std::string_view genre);

// The whole file text: two-space indentation, LF line ends, none after the last brace.
std::string user_sequence_text(const UserSeqFile& file);

// Writes the pattern at its place, its name set to the cleaned name and its origin to "user",
// replacing any file there. The file is written whole or not at all.
std::expected<SequenceInfo, std::string> write_user_sequence(const UserSequencePlace& place, params::SeqDto seq);
std::expected<SequenceInfo, std::string> write_user_sequence(const std::filesystem::path& sequences_folder,
                                                             std::string_view name, std::string_view genre,
                                                             params::SeqDto seq);

// "{path}: {reason}" when the file cannot be read, is not UTF-8 or is not a valid document (the
// reader's message, then " at line {} column {}"); "{path}: not a Tamberline sequence" for
// another format tag.
std::expected<UserSeqFile, std::string> read_user_sequence(const std::filesystem::path& path);

// The document read from text; the message has no path in front.
std::expected<UserSeqFile, std::string> user_sequence_from_text(std::string_view text);

}  // namespace tamberline::library
