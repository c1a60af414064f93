/*
 * Serves page files from the built-in table and picks their content type. A path is found by
 * binary search and unpacked in one go into a buffer of the recorded size; nothing is cached, so
 * repeated reads unpack again. Only read_embedded_file() maps "/" to the start page, so a caller
 * asking for the type must pass "/index.html" itself.
 */
#include "shell/embedded_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tamberline::shell {

std::expected<std::string, std::string> read_embedded_file(std::string_view path) {
    if (path == "/") path = "/index.html";
    const auto table = embedded_file_table();
    // Gives the first entry not less than the path, which may be the end or a different file, so
    // the next line checks both.
    const auto it = std::lower_bound(table.begin(), table.end(), path,
                                     [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
    if (it == table.end() || it->path != path) return std::unexpected(std::string("not found"));
    std::string bytes(it->size, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t decoded = bytes.size();
    const auto result = BrotliDecoderDecompress(it->compressed.size(),
                                                reinterpret_cast<const std::uint8_t*>(it->compressed.data()), &decoded,
                                                reinterpret_cast<std::uint8_t*>(bytes.data()));
    // A table entry that does not unpack to its own size is a broken build, not a missing file;
    // the web view gets the same answer either way.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != it->size) return std::unexpected(std::string("not found"));
    return bytes;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // The dot must come after the last slash: "/v1.2/readme" has no extension, and ".2/readme"
    // must not be taken for one.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const auto ext = path.substr(dot);
        for (const auto& [suffix, type] : types)
            if (ext == suffix) return type;
    }
    // Reached for a missing or unlisted extension; the comparison is case-sensitive, so ".PNG"
    // ends here too.
    return "application/octet-stream";
}

}  // namespace tamberline::shell
