#include "audio/midi_ports.hpp"

#include <unistd.h>

#include <optional>
#include <utility>

#include <rtmidi/RtMidi.h>

#include "audio/jack_server_watch.hpp"

namespace tamberline::audio {
namespace {

constexpr const char* client_name = "tamberline";

std::optional<RtMidi::Api> available_midi_api(JackServerWatch& jack) {
#if defined(_WIN32)
    (void)jack;
    return RtMidi::WINDOWS_MM;
#else
    if (jack.server_running()) return RtMidi::UNIX_JACK;
    // Without the sequencer device the ALSA client fails and the ALSA library complains on
    // standard error at every attempt.
    if (::access("/dev/snd/seq", R_OK | W_OK) == 0) return RtMidi::LINUX_ALSA;
    return std::nullopt;
#endif
}

// Once a callback is set the library reports through it instead of throwing or printing; the
// last error (not warning) is kept as the reason of a failure.
void keep_error_text(RtMidiError::Type type, const std::string& text, void* last_error) {
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) {
        *static_cast<std::string*>(last_error) = text;
    }
}

void deliver_message(double timestamp, std::vector<unsigned char>* message, void* handler) {
    if (!message) return;
    try {
        (*static_cast<MidiMessageHandler*>(handler))(timestamp, std::span<const std::uint8_t>(message->data(), message->size()));
    } catch (...) {
        // A message that could not be handled is lost; the port stays open.
    }
}

}  // namespace

struct MidiInputPorts::System {
    JackServerWatch jack;
    std::optional<RtMidi::Api> api;
    std::string last_error;
    std::unique_ptr<RtMidiIn> lister;
};

struct MidiInputPorts::Connection {
    MidiMessageHandler handler;  // outlives `input`, which calls it
    std::string last_error;
    std::unique_ptr<RtMidiIn> input;
};

MidiInputPorts::MidiInputPorts() : system_(std::make_unique<System>()) {}

MidiInputPorts::~MidiInputPorts() {
    close();
    system_->lister.reset();
}

void MidiInputPorts::close() { connection_.reset(); }

bool MidiInputPorts::is_open() const { return connection_ != nullptr; }

void MidiInputPorts::follow_midi_system() {
    System& s = *system_;
    // Clients of a JACK server that died must be closed before JACK is asked for a server
    // again: a failed attempt tears down the library state they still point into.
    if (s.jack.server_lost()) {
        close();
        s.lister.reset();
    }
    const auto api = available_midi_api(s.jack);
    if (api != s.api) {
        close();
        s.lister.reset();
        s.api = api;
    }
    if (!s.api || s.lister) return;
    try {
        s.lister = std::make_unique<RtMidiIn>(*s.api, client_name);
        s.lister->setErrorCallback(keep_error_text, &s.last_error);
    } catch (const RtMidiError&) {
        s.lister.reset();
    }
}

std::vector<std::string> MidiInputPorts::list() {
    follow_midi_system();
    std::vector<std::string> names;
    if (!system_->lister) return names;
    const unsigned count = system_->lister->getPortCount();
    names.reserve(count);
    for (unsigned i = 0; i < count; ++i) names.push_back(system_->lister->getPortName(i));
    return names;
}

std::expected<void, std::string> MidiInputPorts::open(std::size_t position, MidiMessageHandler handler) {
    close();
    if (!system_->api) return std::unexpected(std::string("no MIDI system"));
    auto connection = std::make_unique<Connection>();
    connection->handler = std::move(handler);
    try {
        connection->input = std::make_unique<RtMidiIn>(*system_->api, client_name);
        connection->input->setErrorCallback(keep_error_text, &connection->last_error);
        connection->input->setCallback(deliver_message, &connection->handler);
        connection->input->openPort(static_cast<unsigned>(position), "input");
    } catch (const RtMidiError& error) {
        return std::unexpected(error.getMessage());
    }
    if (!connection->last_error.empty()) return std::unexpected(connection->last_error);
    if (!connection->input->isPortOpen()) return std::unexpected(std::string("the port did not open"));
    connection_ = std::move(connection);
    return {};
}

}  // namespace tamberline::audio
