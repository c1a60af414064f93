/*
 * Starts the desktop program: it builds the shell context on a helper thread, initialises GTK,
 * creates the window object and runs the main loop until the window's destroy signal ends it.
 * Failures before the loop are printed to stderr and returned as an exit code.
 */
#include "shell/desktop_shell.hpp"

#include "shell/desktop_window.hpp"
#include "shell/shell_context.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>

namespace tamberline::shell {
namespace {

constexpr int fatal_exit_code = 101;
constexpr std::size_t context_stack_bytes = 8u << 20;

struct ContextJob {
    // Starts out as an error, so a job whose thread never filled it cannot pass for a context.
    std::expected<ShellContext, std::string> context = std::unexpected(std::string("not built"));
};

void* build_context(void* data) {
    static_cast<ContextJob*>(data)->context = build_shell_context(page_origin);
    return nullptr;
}

// The context is built on a thread with a large stack, as the shell's start-up has always done.
std::expected<ShellContext, std::string> build_context_on_big_stack(bool& thread_started) {
    ContextJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_stack_bytes);
    pthread_t thread;
    thread_started = pthread_create(&thread, &attributes, build_context, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!thread_started) return std::unexpected(std::string("unable to create thread with 8MiB stack"));
    // The thread writes into job, a local of this function, so the join must come before job is
    // read or goes out of scope.
    pthread_join(thread, nullptr);
    return std::move(job.context);
}

}  // namespace

int run_desktop(ShellConfig config) {
    bool thread_started = false;
    auto context = build_context_on_big_stack(thread_started);
    if (!context) {
        // Tells a failed build from a thread that never started, since both arrive as an error
        // text.
        if (thread_started)
            std::fprintf(stderr, "tamberline: the generated shell context failed during creation: %s\n",
                         context.error().c_str());
        else
            std::fprintf(stderr, "tamberline: %s\n", context.error().c_str());
        return fatal_exit_code;
    }
    g_set_prgname("tamberline");
    g_set_application_name(std::string(product_name).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("tamberline: error while running Tamberline: cannot open the display\n", stderr);
        return fatal_exit_code;
    }
    // The window lives as long as the process; nothing of it is torn down at exit.
    auto* window = new DesktopWindow(std::move(*context), std::move(config));
    // open() is queued, not called, so it runs as the loop's work once gtk_main has started;
    // G_SOURCE_REMOVE makes it run once.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            static_cast<DesktopWindow*>(data)->open();
            return G_SOURCE_REMOVE;
        },
        window, nullptr);
    gtk_main();
    return 0;
}

}  // namespace tamberline::shell
