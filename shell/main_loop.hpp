#pragma once
// Handing work to the GTK main loop from any thread.
#include <functional>

namespace tamberline::shell {

// Queued behind what the loop already has; jobs posted from one thread run in order.
void post_to_main_loop(std::function<void()> job);

// True on the thread that runs the main loop.
bool on_main_loop();

}  // namespace tamberline::shell
