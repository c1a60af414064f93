#pragma once
// Turns bytes from the file system into valid UTF-8 text for display.
#include <string>
#include <string_view>

namespace tamberline::host {

// `bytes` as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tamberline::host
