/*
 * Threads draw task numbers from one shared counter, so a thread that finishes early takes the
 * next task.
 */
#include "host/parallel_tasks.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tamberline::host {

std::size_t hardware_thread_count() {
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

void run_tasks_in_parallel(std::size_t task_count, std::size_t thread_count,
                           const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < task_count; i = next.fetch_add(1)) task(i);
    };
    // Eight threads for three tasks give three workers: two new threads and the caller.
    const std::size_t helpers = std::min(std::max<std::size_t>(thread_count, 1), task_count);
    // Declared after the counter and the lambda, so its destructor joins the threads while both
    // still exist.
    std::vector<std::jthread> threads;
    for (std::size_t t = 1; t < helpers; ++t) threads.emplace_back(work);
    work();
}

}  // namespace tamberline::host
