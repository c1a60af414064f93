#pragma once
// The program's one version text: the about box, the shell's version query and the update check
// all read it. It comes from the project version in the top-level CMakeLists.txt.
#include <string_view>

namespace tamberline::shell {

inline constexpr std::string_view app_version = TAMBERLINE_VERSION;

}  // namespace tamberline::shell
