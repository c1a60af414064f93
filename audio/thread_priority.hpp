#pragma once

namespace tamberline::audio {

// Asks the scheduler to run the calling thread ahead of ordinary work (round-robin real-time
// scheduling at a low priority, below the sound server's own). Where the system does not allow it
// the thread keeps its place; the first refusal in the process is said once on standard error.
// Returns whether the thread runs real-time.
bool request_real_time_priority();

}  // namespace tamberline::audio
