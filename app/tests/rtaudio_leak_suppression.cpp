// These tests open real output streams too: the same allowance for the audio library's own leaks.
#include "audio/tests/rtaudio_leak_suppression.cpp"
