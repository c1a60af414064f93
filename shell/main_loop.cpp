/*
 * Runs a closure once on GLib's default main context, carrying it there as a heap copy.
 */
#include "shell/main_loop.hpp"

#include <glib.h>

namespace tamberline::shell {

void post_to_main_loop(std::function<void()> job) {
    using Job = std::function<void()>;
    // The destroy notifier frees the job, so it is released even if its source is removed before
    // running.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<Job*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Job(std::move(job)), [](gpointer data) { delete static_cast<Job*>(data); });
}

bool on_main_loop() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace tamberline::shell
