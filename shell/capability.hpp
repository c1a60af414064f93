#pragma once
// Which of the shell's own operations the page of window main may call.
#include <string_view>

namespace tamberline::shell {

// The operation name without the "shell:" prefix, e.g. "window.set_size".
bool is_granted(std::string_view operation);

// Operations the shell knows but the page may not call (the web view's zoom among them).
bool is_refused(std::string_view operation);

}  // namespace tamberline::shell
