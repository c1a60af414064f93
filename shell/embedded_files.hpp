#pragma once
// The page's files, carried inside the program as raw Brotli streams and unpacked on request.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tamberline::shell {

struct EmbeddedFile {
    std::string_view path;        // absolute in the page's address space: "/index.html"
    std::string_view compressed;  // raw Brotli stream
    std::size_t size;             // bytes after decompression
};

// Every file, sorted by path (made by the build from the page folder).
std::span<const EmbeddedFile> embedded_file_table();

// The bytes of a path, or "not found". "/" is the start page.
std::expected<std::string, std::string> read_embedded_file(std::string_view path);

// The Content-Type header for a path, by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace tamberline::shell
