/*
 * Answers two questions with text ready for a client: what an imported bank folder says about
 * itself, and what a picture file contains. bank_info maps a bank text to a folder and merges
 * bank.json with the cover found there, tolerating either one missing. read_image checks a path by
 * extension and size before loading it. Both return pictures as data URLs, built by the same
 * helper.
 */
#include "banks/soundbanks/imported_bank_info.hpp"

#include <array>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "banks/soundbanks/base64.hpp"
#include "banks/soundbanks/container.hpp"
#include "library/data_dir.hpp"
#include "library/file_extension.hpp"
#include "library/file_names.hpp"
#include "library/read_whole_file.hpp"
#include "library/unicode_text.hpp"
#include "params/json_writer.hpp"

namespace tamberline::banks {

namespace fs = std::filesystem;

namespace {

std::string data_url(std::string_view type, std::string_view bytes) {
    return "data:" + std::string(type) + ";base64," +
           base64_encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

// The JPEG is tried first. A file that is unreadable or whose bytes are not a picture falls
// through to the PNG, and the type in the URL comes from the bytes, not from the file name.
std::optional<std::string> folder_cover(const fs::path& folder) {
    for (const char* name : {"cover.jpg", "cover.png"}) {
        const auto bytes = library::read_whole_file(folder / name);
        if (!bytes) continue;
        if (const auto type = picture_type(byte_span(*bytes))) return data_url(*type, *bytes);
    }
    return std::nullopt;
}

// The fallback covers three cases: meta is not an object, the key is missing, or its value is not
// a string.
std::string string_or(const nlohmann::json& meta, const char* key, const std::string& fallback) {
    if (!meta.is_object()) return fallback;
    const auto found = meta.find(key);
    return found != meta.end() && found->is_string() ? found->get<std::string>() : fallback;
}

std::optional<std::string_view> picture_mime(std::string_view path) {
    // Cutting the folders off first keeps a dot in a folder name from counting, so
    // "art.png/readme" has no extension.
    const std::size_t slash = path.rfind('/');
    const auto extension = library::extension_of(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (!extension) return std::nullopt;
    std::string lower(*extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> types = {{
        {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"webp", "image/webp"}, {"bmp", "image/bmp"}, {"gif", "image/gif"},
    }};
    for (const auto& [ext, mime] : types)
        if (lower == ext) return mime;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> bank_info(const std::string& bank) {
    constexpr std::string_view prefix = "Users/";
    if (!std::string_view(bank).starts_with(prefix)) return std::nullopt;
    std::string segment = bank.substr(prefix.size());
    // Only the first segment names the bank: "Users/Pads 2/Bass" gives "Pads 2". Without a further
    // slash, find returns npos and the whole rest is kept.
    segment = segment.substr(0, segment.find('/'));
    if (library::is_blank(segment)) return std::nullopt;
    const fs::path folder = library::users_dir() / library::sanitize_file_name(segment);

    nlohmann::json meta;  // null unless bank.json reads as JSON
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
    // line turns into null. A missing file and a broken one are then treated alike.
    if (const auto text = library::read_whole_file(folder / "bank.json"); text && library::is_valid_utf8(*text))
        meta = nlohmann::json::parse(*text, nullptr, false);
    if (meta.is_discarded()) meta = nullptr;
    const auto cover = folder_cover(folder);
    // Either source is enough to answer. With only a cover, the name falls back to the folder
    // segment and the other texts are empty.
    if (meta.is_null() && !cover) return std::nullopt;

    params::JsonWriter w;
    w.begin_object();
    w.key("name");
    w.string(string_or(meta, "name", segment));
    w.key("author");
    w.string(string_or(meta, "author", ""));
    w.key("description");
    w.string(string_or(meta, "description", ""));
    w.key("cover");
    if (cover) w.string(*cover);
    else w.null();
    w.end_object();
    return w.take();
}

std::expected<std::string, std::string> read_image(const std::string& path) {
    // The type is judged by extension alone, so a path that is not a picture is refused without
    // touching the disk.
    const auto mime = picture_mime(path);
    if (!mime) return std::unexpected("not a picture: " + path);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::unexpected(path + ": " + ec.message());
    // The size is checked before reading, so an oversized file is never loaded into memory. A file
    // of exactly the limit passes. The message spells the limit out and has to change along with
    // picture_size_limit.
    if (size > picture_size_limit) return std::unexpected(std::string("the picture is larger than 40 MB"));
    const auto bytes = library::read_whole_file(path);
    if (!bytes) return std::unexpected(path + ": " + bytes.error());
    return data_url(*mime, *bytes);
}

}  // namespace tamberline::banks
