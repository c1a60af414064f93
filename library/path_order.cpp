#include "library/path_order.hpp"

#include <algorithm>
#include <string>

namespace tamberline::library {

namespace fs = std::filesystem;

bool path_components_less(const fs::path& a, const fs::path& b) {
    // The separator ranks below every byte: that ends a component before any longer one
    // sharing its bytes, which is the component order for paths joined without repeated separators.
    const std::string& x = a.native();
    const std::string& y = b.native();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] == y[i]) continue;
        const auto rank = [](char c) { return c == fs::path::preferred_separator ? 0 : static_cast<unsigned char>(c) + 1; };
        return rank(x[i]) < rank(y[i]);
    }
    return x.size() < y.size();
}

void sort_by_components(std::vector<fs::path>& paths) { std::sort(paths.begin(), paths.end(), path_components_less); }

bool path_begins_with(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) break;  // a root written with a final separator
        if (p == path.end() || p->native() != r->native()) return false;
    }
    return true;
}

}  // namespace tamberline::library
