// Compiled by the test release_flags_compile with CMake's own Release flags (-O3), warnings as
// errors: the lock-free queue's users, in the shape the output's own thread drains them, build
// the way a user or a packager builds the program.
#include "audio/control_channel.hpp"

namespace tamberline::audio {

void drain(ControlReceiver& receiver) {
    while (auto item = receiver.try_receive()) {
        if (auto* tables = std::get_if<engine::RetiredTables>(&*item)) receiver.recycle(std::move(*tables));
    }
}

std::size_t drain_new_channel() {
    auto control = ControlChannel::make();
    drain(control.receiver);
    return 1;
}

}  // namespace tamberline::audio
