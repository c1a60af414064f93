#pragma once
// What the page's address space answers: the embedded page files, and the window's icon as
// /favicon.ico, which every browser asks for on its own.
#include <expected>
#include <string>
#include <string_view>

namespace tamberline::shell {

// The bytes of a path, or "not found".
std::expected<std::string, std::string> read_page_file(std::string_view path);

}  // namespace tamberline::shell
