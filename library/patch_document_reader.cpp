/*
 * Reads a patch file into a PatchDocument. parse_patch_file loads the bytes and hands them to
 * parse_patch_text, which checks the encoding, collects the known keys line by line, and only then
 * judges format, version and params, so the keys may come in any order. A malformed optional
 * number or word list leaves its field absent instead of failing the whole patch.
 */
#include <limits>

#include "library/patch_document.hpp"
#include "library/read_whole_file.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

// "+" at most once, then one or more ASCII digits whose value fits; nothing else.
template <class Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view text) {
    // Only one "+" is removed; a second one fails the digit test below, and "+" alone is left
    // empty and refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never exceeds the type. For eight bits, "255" passes
        // because 25 <= (255 - 5) / 10 = 25, while "256" fails because 25 > (255 - 6) / 10 = 24.
        if (value > (std::numeric_limits<Unsigned>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<Unsigned>(value);
}

// Empty pieces are skipped; any piece that is no number makes the whole list absent.
std::optional<std::vector<std::uint16_t>> parse_words(std::string_view text) {
    // An empty text gives a present but empty list, which is how the writer's "words = " line with
    // no numbers reads back. Pieces are not trimmed, so "1,,2" gives 1 and 2 but "1, 2" makes the
    // list absent.
    std::vector<std::uint16_t> words;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        if (!piece.empty()) {
            const auto word = parse_unsigned<std::uint16_t>(piece);
            if (!word) return std::nullopt;
            words.push_back(*word);
        }
        if (comma == std::string_view::npos) return words;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

std::expected<PatchDocument, std::string> parse_patch_text(std::string_view text, const std::string& shown) {
    if (!is_valid_utf8(text)) return std::unexpected(shown + ": stream did not contain valid UTF-8");
    PatchDocument d;
    std::string format;
    std::uint32_t version = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Trimming also drops a carriage return, so files with Windows line ends read the same.
        std::string_view line = trim_white_space(text.substr(0, end));
        // The last line may lack a line feed; end + 1 would then wrap to 0, remove nothing and
        // loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        // Splits at the first "=" only, so "name = a=b" keeps "a=b" as its value.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim_white_space(line.substr(0, equals));
        const std::string_view value = trim_white_space(line.substr(equals + 1));
        // A repeated key overwrites the earlier value, unknown keys are ignored, and a version
        // that is no number becomes 0, which the check below refuses.
        if (key == "format") format = value;
        else if (key == "version") version = parse_unsigned<std::uint32_t>(value).value_or(0);
        else if (key == "name") d.name = value;
        else if (key == "category") d.category = value;
        else if (key == "mood") d.mood = value;
        else if (key == "designer") d.designer = value;
        else if (key == "author") d.author = value;
        else if (key == "origin") d.origin = value;
        else if (key == "bank") d.bank = value;
        else if (key == "params") d.params = value;
        else if (key == "slot") d.slot = parse_unsigned<std::uint64_t>(value);
        else if (key == "categoryCode") d.categoryCode = parse_unsigned<std::uint8_t>(value);
        else if (key == "words") d.words = parse_words(value);
    }
    // Format is judged first, so a foreign file is reported as no patch rather than as a wrong
    // version.
    if (format != "tamberline-patch") return std::unexpected(shown + ": not a Tamberline patch (format: " + format + ")");
    if (version != 1) return std::unexpected(shown + ": unsupported patch version " + std::to_string(version));
    if (trim_white_space(d.params).empty()) return std::unexpected(shown + ": the patch has no parameter block");
    return d;
}

// The path is put before read errors only; parse_patch_text already puts it before its own
// messages.
std::expected<PatchDocument, std::string> parse_patch_file(const fs::path& path) {
    auto bytes = read_whole_file(path, library_file_limit);
    if (!bytes) return std::unexpected(path.string() + ": " + bytes.error());
    return parse_patch_text(*bytes, path.string());
}

}  // namespace tamberline::library
