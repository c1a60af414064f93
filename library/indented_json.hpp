#pragma once
// The indented form of a compact JSON text: every member and element on a line of its own,
// two blanks per level, "key": value, empty containers kept as {} and [] on their line.
#include <string>
#include <string_view>

namespace tamberline::library {

std::string indent_json(std::string_view compact);

}  // namespace tamberline::library
