/*
 * Pulls (title, id) pairs out of a text by plain string search. read_patch_tag cuts the text into
 * lines, xml_attribute fetches the name and id from a line that mentions "<patch", decode_entities
 * turns the raw value into text and title_id turns the id into a number. Nothing is carried from
 * one line to the next, so a tag split over two lines is not joined up again.
 */
#include "banks/hydra/title_list.hpp"

#include <array>
#include <charconv>

namespace tamberline::banks::hydra {

namespace {

struct Entity {
    std::string_view reference;
    char character;
};
constexpr std::array<Entity, 5> entities = {
    Entity{"&amp;", '&'}, Entity{"&lt;", '<'}, Entity{"&gt;", '>'}, Entity{"&quot;", '"'}, Entity{"&apos;", '\''},
};

// A match is skipped whole and its output is not looked at again, so "&amp;lt;" becomes "&lt;" and
// not "<". An "&" that starts no known entity is copied as it stands.
std::string decode_entities(std::string_view value) {
    std::string decoded;
    decoded.reserve(value.size());
    std::size_t i = 0;
    while (i < value.size()) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const Entity& e : entities) {
                if (value.substr(i).starts_with(e.reference)) {
                    decoded.push_back(e.character);
                    i += e.reference.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) decoded.push_back(value[i++]);
    }
    return decoded;
}

// An optional "+", then only digits, within 32 bits; anything else is 0.
std::uint32_t title_id(std::optional<std::string> text) {
    if (!text) return 0;
    std::string_view digits = *text;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint32_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Overflow shows in ec: "4294967295" is kept, "4294967296" gives 0.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
    return id;
}

}  // namespace

std::optional<std::string> xml_attribute(std::string_view line, std::string_view key) {
    std::string needle(key);
    needle += "=\"";
    const auto at = line.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + needle.size();
    const auto end = line.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return decode_entities(line.substr(start, end - start));
}

std::vector<std::pair<std::string, std::uint32_t>> read_patch_tag(std::string_view text) {
    std::vector<std::pair<std::string, std::uint32_t>> titles;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        // Only a carriage return in front of a line feed belongs to the line end; on a last line
        // without a feed it stays.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.find("<patch") == std::string_view::npos) continue;
        auto title = xml_attribute(line, "name");
        if (!title) continue;
        titles.emplace_back(std::move(*title), title_id(xml_attribute(line, "id")));
    }
    return titles;
}

}  // namespace tamberline::banks::hydra
