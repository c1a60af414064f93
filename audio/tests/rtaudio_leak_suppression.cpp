// RtAudio's PulseAudio back end leaks a few small PulseAudio records each time it opens a stream
// (88 bytes each, allocated by libpulse on RtAudio's behalf), and its stream record when the
// server refuses the connection. Nothing of ours allocates there.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:pa_xmalloc\n"
           "leak:RtApiPulse::probeDeviceOpen\n";
}

extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
