#pragma once
// Whether a path names a soundbank file by its extension, before the file is touched.
#include <string_view>

namespace tamberline::banks {

// The last component's extension is "tam" in any ASCII letter case (".tam" alone and ".." have none).
bool has_tam_extension(std::string_view path);

}  // namespace tamberline::banks
