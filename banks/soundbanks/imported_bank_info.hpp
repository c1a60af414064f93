#pragma once
// Read-only views for the page: an imported bank folder's name, author, description and cover,
// and a picture file the user picked, both as data URLs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace tamberline::banks {

// {"name","author","description","cover"} for a bank text "Users/<bank>[/…]", or nothing (null)
// when it names no bank or the folder has neither a readable bank.json nor a usable cover.
std::optional<std::string> bank_info(const std::string& bank);

inline constexpr std::uintmax_t picture_size_limit = 40u << 20;

// "data:<type>;base64,…" of a png, jpg/jpeg, webp, bmp or gif file (by its extension).
std::expected<std::string, std::string> read_image(const std::string& path);

}  // namespace tamberline::banks
