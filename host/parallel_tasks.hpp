#pragma once
// Runs independent heavy tasks (wavetable loads) on several threads of their own.
#include <cstddef>
#include <functional>

namespace tamberline::host {

// The number of hardware threads, at least 1.
std::size_t hardware_thread_count();

// Calls task(i) once for every i below task_count, on up to `thread_count` threads (the calling
// thread is one of them), and returns when all calls have returned.
void run_tasks_in_parallel(std::size_t task_count, std::size_t thread_count,
                           const std::function<void(std::size_t)>& task);

}  // namespace tamberline::host
