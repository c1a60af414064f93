#pragma once
// The system's MIDI input ports, through the MIDI library, with at most one of them open. The
// MIDI system is chosen here and nowhere else: JACK while a server runs, else the ALSA
// sequencer where the system has one. With neither there are simply no ports.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tamberline::audio {

// Called on the library's own thread with each complete message.
using MidiMessageHandler = std::function<void(double timestamp, std::span<const std::uint8_t> message)>;

class MidiInputPorts {
public:
    MidiInputPorts();
    ~MidiInputPorts();
    MidiInputPorts(const MidiInputPorts&) = delete;
    MidiInputPorts& operator=(const MidiInputPorts&) = delete;

    // The port names in the library's order; empty when there is no MIDI system. When the
    // system changed since the last listing (a JACK server went or came), the open port is
    // closed first.
    std::vector<std::string> list();
    // Opens the port at `position` of the latest listing in place of the open one, or answers
    // the library's reason.
    std::expected<void, std::string> open(std::size_t position, MidiMessageHandler handler);
    // Closes the open port; no message is delivered after it returns.
    void close();
    bool is_open() const;

private:
    struct System;
    struct Connection;
    void follow_midi_system();

    std::unique_ptr<System> system_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace tamberline::audio
