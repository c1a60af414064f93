#pragma once
// The MIDI input as the status line shows it: the ports seen at the last look and the one open.
#include <optional>
#include <string>
#include <vector>

namespace tamberline::audio {

struct MidiStatus {
    std::optional<std::string> device;
    std::vector<std::string> inputs;
};

}  // namespace tamberline::audio
