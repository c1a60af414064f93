#include <charconv>
#include <system_error>

#include "library/file_names.hpp"
#include "library/patch_document.hpp"
#include "library/write_file_whole.hpp"

namespace tamberline::library {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view header_line = "# Tamberline patch \xe2\x80\x94 do not edit the `params` line by hand.\n";

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_text_line(std::string& out, std::string_view key, const std::string& value) {
    out.append(key);
    out.append(" = ");
    out.append(to_single_line(value));
    out.push_back('\n');
}

void append_text_line_if_set(std::string& out, std::string_view key, const std::string& value) {
    if (!value.empty()) append_text_line(out, key, value);
}

void append_number_line(std::string& out, std::string_view key, std::uint64_t value) {
    out.append(key);
    out.append(" = ");
    append_number(out, value);
    out.push_back('\n');
}

std::expected<void, std::string> write_patch(const fs::path& path, const PatchDocument& document, bool replace,
                                             Durability durability) {
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(path.parent_path().string() + ": " + ec.message());
    }
    const std::string text = write_patch_text(document);
    const std::span<const char> bytes(text.data(), text.size());
    auto written = replace ? write_file_whole(path, bytes, durability) : write_new_file_whole(path, bytes);
    if (!written) return std::unexpected(path.string() + ": " + written.error());
    return {};
}

}  // namespace

PatchDocument new_patch_document(std::string name, std::string params) {
    PatchDocument document;
    document.name = std::move(name);
    document.author = "Tamberline";
    document.params = std::move(params);
    return document;
}

std::string write_patch_text(const PatchDocument& d) {
    std::string out;
    out.reserve(d.params.size() + 512);
    out.append(header_line);
    out.append("format = tamberline-patch\n");
    out.append("version = 1\n");
    append_text_line(out, "name", d.name);
    append_text_line_if_set(out, "category", d.category);
    append_text_line_if_set(out, "mood", d.mood);
    append_text_line_if_set(out, "designer", d.designer);
    append_text_line_if_set(out, "author", d.author);
    append_text_line(out, "origin", d.origin);
    append_text_line_if_set(out, "bank", d.bank);
    if (d.slot) append_number_line(out, "slot", *d.slot);
    if (d.categoryCode) append_number_line(out, "categoryCode", *d.categoryCode);
    append_text_line(out, "params", d.params);
    if (d.words) {
        out.append("words = ");
        for (std::size_t i = 0; i < d.words->size(); ++i) {
            if (i) out.push_back(',');
            append_number(out, (*d.words)[i]);
        }
        out.push_back('\n');
    }
    return out;
}

std::expected<void, std::string> write_patch_file(const fs::path& path, const PatchDocument& document,
                                                  Durability durability) {
    return write_patch(path, document, true, durability);
}

std::expected<void, std::string> write_new_patch_file(const fs::path& path, const PatchDocument& document) {
    return write_patch(path, document, false, Durability::each_file);
}

}  // namespace tamberline::library
