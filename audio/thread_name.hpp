#pragma once
#include <string_view>

namespace tamberline::audio {

// Names the calling thread; a name longer than the platform allows (15 bytes on Linux) is cut.
void set_current_thread_name(std::string_view name);

}  // namespace tamberline::audio
