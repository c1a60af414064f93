#pragma once

namespace tamberline::app {

// Gives the calling thread a smaller share of the processor than the window and its page, for work
// that may take its time: it still runs at full speed whenever nothing else wants the processor.
// A platform that refuses leaves the thread as it was.
void lower_current_thread_priority();

}  // namespace tamberline::app
