/*
 * Checks that an id names an existing sequence file below a root and returns its canonical path.
 * The prefix and extension are judged from the text alone, before the file system is asked;
 * containment is judged last, once both paths are canonical.
 */
#include "library/sequence_path_guard.hpp"

#include <system_error>

namespace tamberline::library {

namespace fs = std::filesystem;

bool is_factory_sequence_id(std::string_view id) { return id.starts_with("factory:"); }

std::string_view file_extension(std::string_view name) {
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (name == "..") return {};
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension: .tamseq gives nothing, while
    // a/b.tamseq gives tamseq.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool is_inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // a trailing separator on the root
        // Whole components must match: with the root /a/seq, the path /a/seq2/f fails at seq2. A
        // path that ends before the root does fails too.
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

std::expected<fs::path, std::string> resolve_sequence_path(std::string_view id, const fs::path& root) {
    if (is_factory_sequence_id(id)) return std::unexpected("factory sequences cannot be renamed or deleted");
    // The comparison is exact, so x.TAMSEQ is refused.
    if (file_extension(id) != "tamseq") return std::unexpected("not a sequence file: " + std::string(id));
    std::error_code ec;
    const fs::path file = fs::canonical(fs::path(std::string(id)), ec);
    if (ec) return std::unexpected(std::string(id) + ": " + ec.message());
    const fs::path folder = fs::canonical(root, ec);
    if (ec) return std::unexpected(root.string() + ": " + ec.message());
    if (!is_inside(file, folder)) return std::unexpected(std::string(id) + " is outside the sequence folder");
    return file;
}

}  // namespace tamberline::library
