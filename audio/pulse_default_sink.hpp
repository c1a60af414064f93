#pragma once
// Whether the PulseAudio server has an output at all. RtAudio's PulseAudio back end reads the
// server's default sink and source names without checking them, and the server has neither once
// its last sink is gone: RtAudio then crashes the program. Its device list is only read after
// this says yes.

namespace tamberline::audio {

// False without a reachable server, or with a server that has no sink. Never starts a server.
bool pulse_server_has_default_sink();

}  // namespace tamberline::audio
