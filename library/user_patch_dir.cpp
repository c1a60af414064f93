/*
 * Turns a category into a cleaned name and the matching path in one pass, without touching the
 * disk. Both grow by the same segment at each step, so they stay in agreement: " Bass // Deep"
 * passes over the empty middle piece and adds two segments.
 */
#include "library/user_patch_dir.hpp"

#include "library/data_dir.hpp"
#include "library/file_names.hpp"
#include "library/unicode_text.hpp"

namespace tamberline::library {

UserPatchFolder user_patch_dir(const std::string& category) {
    UserPatchFolder out{"", users_dir()};
    std::string_view rest = category;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = trim_white_space(rest.substr(0, slash));
        if (!piece.empty()) {
            const std::string segment = sanitize_file_name(std::string(piece));
            if (!out.category.empty()) out.category.push_back('/');
            out.category += segment;
            out.folder /= segment;
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, and the last piece would be
        // read forever.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (out.category.empty()) {
        out.category = "Untitled";
        out.folder /= "Untitled";
    }
    return out;
}

}  // namespace tamberline::library
