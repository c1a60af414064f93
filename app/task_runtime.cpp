/*
 * Runs command bodies on one process-wide thread pool, either straight on the pool or through a
 * strand that keeps them in order. Both ways go through spawn_on, which counts the task, posts it,
 * turns an exception into an error answer and counts it off again. wait_for_command_tasks sleeps
 * on that count.
 */
#include "app/task_runtime.hpp"

#include "app/allocator_pools.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace tamberline::app {

namespace {

// The core count may be reported as 0, so 8 threads is the floor; 16 cores give 32.
struct Runtime {
    // File work, dialogs and the network wait on the system: more threads than cores is right.
    asio::thread_pool pool{std::max(8u, 2 * std::thread::hardware_concurrency())};
    // The strand borrows the pool's threads: its tasks exclude one another but still run beside
    // the unordered ones.
    asio::strand<asio::thread_pool::executor_type> in_order = asio::make_strand(pool.get_executor());
    std::atomic<std::uint64_t> next_task{1};
    std::mutex mutex;
    std::condition_variable idle;
    std::uint64_t running = 0;
};

Runtime& runtime() {
    static Runtime* r = new Runtime;  // lives for the whole process; never joined at exit
    return *r;
}

template <class Executor>
void spawn_on(Executor executor, CommandRequest request, std::function<void(CommandRequest&)> body) {
    Runtime& r = runtime();
    const std::uint64_t number = r.next_task.fetch_add(1);
    // Measured here because the request is moved into the task below.
    const bool large = holds_more_values_than(request.args, large_command_values);
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // Counted before posting, so a task that ends at once cannot bring the count below zero
        // and a wait begun after the spawn cannot miss it.
        ++r.running;
    }
    asio::post(executor, [&r, number, large, request = std::move(request), body = std::move(body)]() mutable {
        try {
            body(request);
        } catch (const std::exception& e) {
            if (request.respond)
                request.answer_error("task " + std::to_string(number) + " panicked with message " + e.what());
        } catch (...) {
            if (request.respond) request.answer_error("task " + std::to_string(number) + " panicked");
        }
        // The request is emptied first so that its arguments are among the memory given back. This
        // comes before the count drops, so a waiter sees it finished.
        if (large) {
            request = CommandRequest{};
            give_back_free_memory();
        }
        std::lock_guard<std::mutex> lock(r.mutex);
        if (--r.running == 0) r.idle.notify_all();
    });
}

}  // namespace

void spawn_command_task(CommandRequest request, std::function<void(CommandRequest&)> body) {
    spawn_on(runtime().pool.get_executor(), std::move(request), std::move(body));
}

void spawn_ordered_command_task(CommandRequest request, std::function<void(CommandRequest&)> body) {
    spawn_on(runtime().in_order, std::move(request), std::move(body));
}

void wait_for_command_tasks() {
    Runtime& r = runtime();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Tasks spawned during the wait prolong it. A task must not call this itself: it is counted as
    // running and would wait for its own end.
    r.idle.wait(lock, [&] { return r.running == 0; });
}

}  // namespace tamberline::app
