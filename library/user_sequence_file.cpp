/*
 * Saves and loads a step-sequencer pattern as an indented JSON document. Saving works out the
 * cleaned names and the path, creates the genre folder, renders the text and hands it over to be
 * written whole. Loading reads the bytes, checks the encoding, parses, fills the record and then
 * compares the format tag. Both directions go through one field table, and failures come back as
 * message strings that gain the path at the outermost step.
 */
#include "library/user_sequence_file.hpp"

#include <charconv>
#include <mutex>
#include <system_error>

#include "library/file_names.hpp"
#include "library/indented_json.hpp"
#include "library/library_locks.hpp"
#include "library/read_whole_file.hpp"
#include "library/sequence_text_reading.hpp"
#include "library/unicode_text.hpp"
#include "library/write_file_whole.hpp"
#include "params/json_text.hpp"
#include "params/record_fields.hpp"

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view format_tag = "tamberline-seq";

params::Status read_version(const json& value, UserSeqFile& file) {
    auto number = params::read_u64(value, "u32");
    if (!number) return std::unexpected(std::move(number.error()));
    // Reading as 64 bits first lets 4294967296 be refused here; a direct narrowing would turn it
    // into 0.
    if (*number > UINT32_MAX) return std::unexpected(params::invalid_value(value, "u32"));
    file.version = static_cast<std::uint32_t>(*number);
    return {};
}

void write_version(params::JsonWriter& w, const UserSeqFile& file) { w.unsigned_integer(file.version); }

// Both write_record and read_record use this table, so a field added here is written and read
// alike. The version has its own pair of functions because of its 32-bit range check.
constexpr auto file_shape = params::record_shape<UserSeqFile>(
    "struct UserSeqFile",                                          //
    params::required_field<&UserSeqFile::format>("format"),        //
    params::Field<UserSeqFile>{"version", read_version, write_version, true},
    params::required_field<&UserSeqFile::name>("name"),            //
    params::required_field<&UserSeqFile::genre>("genre"),          //
    params::required_field<&UserSeqFile::seq>("seq"));

// The position of the text's end, where a reader of the whole text stops.
std::string end_position(std::string_view text) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(text.size() - line_start);
}

// The parser says "parse error at line 3, column 7: syntax error ..."; the file's messages put the
// position last. Messages without a position of their own get the end of the text.
std::string with_position(std::string message, std::string_view text) {
    constexpr std::string_view lead = "parse error at line ";
    if (message.starts_with(lead)) {
        const std::string_view rest = std::string_view(message).substr(lead.size());
        std::size_t line = 0, column = 0;
        const auto [after_line, e1] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
        constexpr std::string_view between = ", column ";
        const std::string_view tail(after_line, rest.data() + rest.size() - after_line);
        // A number that is missing or too large, or different punctuation, falls through to the
        // last return, which keeps the message whole.
        if (e1 == std::errc{} && tail.starts_with(between)) {
            const auto [after_column, e2] =
                std::from_chars(tail.data() + between.size(), tail.data() + tail.size(), column);
            const std::string_view reason(after_column, tail.data() + tail.size() - after_column);
            if (e2 == std::errc{} && reason.starts_with(": "))
                return std::string(reason.substr(2)) + " at line " + std::to_string(line) + " column " +
                       std::to_string(column);
        }
    }
    return message + end_position(text);
}

// Trimming goes first, so line breaks at the ends are dropped before to_single_line sees the text.
std::string clean(std::string_view text) { return to_single_line(std::string(trim_white_space(text))); }

}  // namespace

std::string sequence_info_json(const SequenceInfo& info) {
    params::JsonWriter w;
    w.begin_object();
    w.key("id");
    w.string(info.id);
    w.key("name");
    w.string(info.name);
    w.key("genre");
    w.string(info.genre);
    w.key("origin");
    w.string(info.origin);
    w.end_object();
    return w.take();
}

std::expected<UserSequencePlace, std::string> user_sequence_place(const fs::path& sequences_folder,
                                                                  std::string_view name, std::string_view genre) {
    UserSequencePlace place{clean(name), clean(genre), {}, {}};
    // Tested after cleaning, so a name of nothing but spaces counts as missing.
    if (place.name.empty()) return std::unexpected("a sequence needs a name");
    if (place.genre.empty()) return std::unexpected("a sequence needs a genre");
    // Only the path takes the sanitised forms; place.name and place.genre keep the cleaned
    // spelling that goes into the document and the returned info.
    place.folder = sequences_folder / sanitize_file_name(place.genre);
    // The extension is added after sanitising, so sanitize_file_name sees the bare name only.
    place.file = place.folder / (sanitize_file_name(place.name) + ".tamseq");
    return place;
}

std::string user_sequence_text(const UserSeqFile& file) {
    params::JsonWriter w;
    params::write_record(w, file, file_shape);
    return indent_json(w.text());
}

// Takes no lock itself; the overload below holds user_sequences_lock() around this call.
std::expected<SequenceInfo, std::string> write_user_sequence(const UserSequencePlace& place, params::SeqDto seq) {
    // Whatever name and origin the pattern arrived with are replaced, so the name inside it
    // matches the one beside it in the document.
    seq.name = place.name;
    seq.origin = "user";
    std::error_code ec;
    // An existing folder is no error, so later patterns of the same genre pass straight through.
    fs::create_directories(place.folder, ec);
    if (ec) return std::unexpected(place.folder.string() + ": " + ec.message());
    UserSeqFile file{std::string(format_tag), 1, place.name, place.genre, std::move(seq)};
    const std::string text = user_sequence_text(file);
    if (auto written = write_file_whole(place.file, std::string_view(text)); !written)
        return std::unexpected(place.file.string() + ": " + written.error());
    // The id is the path just written, which read_user_sequence can take to load the pattern
    // again.
    return SequenceInfo{place.file.string(), place.name, place.genre, "user"};
}

std::expected<SequenceInfo, std::string> write_user_sequence(const fs::path& sequences_folder, std::string_view name,
                                                             std::string_view genre, params::SeqDto seq) {
    auto place = user_sequence_place(sequences_folder, name, genre);
    if (!place) return std::unexpected(std::move(place.error()));
    // Taken after the place is worked out, since that touches no files; it then covers both the
    // folder's creation and the write.
    const std::lock_guard held(user_sequences_lock());
    return write_user_sequence(*place, std::move(seq));
}

std::expected<UserSeqFile, std::string> user_sequence_from_text(std::string_view text) {
    // A byte-order mark is no white space here, though the parser would skip it.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
    // Read in the text's order first, for the place where reading stops; the tree below then
    // reads a document already known to be whole.
    if (auto failure = sequence_text_failure(text)) return std::unexpected(std::move(*failure));
    auto tree = params::parse_json_text(text);
    if (!tree) return std::unexpected(with_position(std::move(tree.error()), text));
    auto file = params::read_record(*tree, file_shape, UserSeqFile{});
    // A message from the record reader that carries no position gets the end of the text, even if
    // the faulty field stands earlier.
    if (!file) return std::unexpected(with_position(std::move(file.error()), text));
    return file;
}

std::expected<UserSeqFile, std::string> read_user_sequence(const fs::path& path) {
    const std::string shown = path.string();
    auto text = read_whole_file(path, library_file_limit);
    if (!text) return std::unexpected(shown + ": " + text.error());
    // Checked before parsing, so bad bytes get this message and not a syntax error.
    if (!is_valid_utf8(*text)) return std::unexpected(shown + ": stream did not contain valid UTF-8");
    auto file = user_sequence_from_text(*text);
    if (!file) return std::unexpected(shown + ": " + file.error());
    // Compared last, so a document with another tag that also lacks a required field reports the
    // field. The version is not compared here and reaches the caller as read.
    if (file->format != format_tag) return std::unexpected(shown + ": not a Tamberline sequence");
    return file;
}

}  // namespace tamberline::library
