#pragma once
// The "list.xml" title list of a bank, read line by line as the outside format writes it; it is
// not parsed as an XML document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamberline::banks::hydra {

// (title, id) of every line holding "<patch" and a name attribute, in line order. An id that is
// missing or no unsigned 32-bit number counts as 0.
std::vector<std::pair<std::string, std::uint32_t>> read_patch_tag(std::string_view text);

// The value of key="..." at the key's first occurrence in the line, with the five predefined
// entities decoded in one pass.
std::optional<std::string> xml_attribute(std::string_view line, std::string_view key);

}  // namespace tamberline::banks::hydra
