/*
 * Finds out whether the PulseAudio server names a default sink, using a short-lived connection
 * whose loop is run on the calling thread. The loop is first turned until the context is ready,
 * then until the server has replied. A failure at any step gives the same answer as a server
 * without a sink: false.
 */
#include "audio/pulse_default_sink.hpp"

#include <pulse/pulseaudio.h>

namespace tamberline::audio {
namespace {

struct ServerAnswer {
    bool answered = false;
    bool has_default_sink = false;
};

void on_server_info(pa_context*, const pa_server_info* info, void* answer) {
    auto* out = static_cast<ServerAnswer*>(answer);
    out->answered = true;
    // RtAudio reads both names; either missing would crash it.
    out->has_default_sink = info && info->default_sink_name && info->default_sink_name[0] != '\0' &&
                            info->default_source_name;
}

// Runs the loop until the context is ready (true) or has failed (false).
bool connect(pa_mainloop* loop, pa_context* context) {
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    while (true) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) return true;
        if (!PA_CONTEXT_IS_GOOD(state)) return false;
        // Blocks until there is something to dispatch, so waiting does not spin.
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
}

bool ask_for_default_sink(pa_mainloop* loop, pa_context* context) {
    ServerAnswer answer;
    pa_operation* asking = pa_context_get_server_info(context, on_server_info, &answer);
    if (!asking) return false;
    // The operation also stops running when it is cancelled, as when the connection dies;
    // has_default_sink then keeps its initial false.
    while (!answer.answered && pa_operation_get_state(asking) == PA_OPERATION_RUNNING) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    }
    pa_operation_unref(asking);
    return answer.has_default_sink;
}

}  // namespace

bool pulse_server_has_default_sink() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    bool has_sink = false;
    if (pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "tamberline")) {
        if (connect(loop, context)) has_sink = ask_for_default_sink(loop, context);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // Freed last, because the context works through this loop's API.
    pa_mainloop_free(loop);
    return has_sink;
}

}  // namespace tamberline::audio
