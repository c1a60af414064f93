#pragma once
// The pool on which commands' work runs, away from the window's thread and the audio thread.
#include <cstdint>
#include <functional>

#include "app/command_request.hpp"

namespace tamberline::app {

// Runs body(request) on the blocking pool. Work that throws answers "task {n} panicked with message {what}"
// (or "task {n} panicked") unless it answered already; locks it held are poisoned by their guards.
void spawn_command_task(CommandRequest request, std::function<void(CommandRequest&)> body);

// As spawn_command_task, but the tasks spawned this way run one at a time in the order they were spawned,
// so that of two changes sent one after the other the later is the one that stays.
void spawn_ordered_command_task(CommandRequest request, std::function<void(CommandRequest&)> body);

// Waits until every task spawned so far has finished (for tests and orderly shutdown).
void wait_for_command_tasks();

}  // namespace tamberline::app
