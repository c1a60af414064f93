/*
 * Polls the MIDI ports and reconnects when the wanted one changes. Each pass lists the ports,
 * publishes the names, chooses one and compares it with the published device; on a mismatch it
 * closes the port and opens the choice. A failed open leaves no device published, so the next pass
 * tries again.
 */
#include "audio/midi_input.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/midi_ports.hpp"
#include "audio/midi_translation.hpp"
#include "audio/stoppable_pause.hpp"
#include "audio/thread_name.hpp"

namespace tamberline::audio {
namespace {

class MidiInputFollower {
public:
    MidiInputFollower(MidiSlots slots, std::shared_ptr<host::Guarded<MidiStatus>> status)
        : context_(std::make_shared<MidiContext>(std::move(slots))), status_(std::move(status)) {}

    void pass() {
        const std::vector<std::string> names = ports_.list();
        // Each status lock ends with its own statement, so no port is listed or opened while it is
        // held.
        if (auto held = status_->lock()) (*held)->inputs = names;
        const std::optional<std::string> chosen = choose(names);
        std::optional<std::string> device;
        if (const auto held = status_->lock()) device = (*held)->device;

        const bool device_listed = device && std::find(names.begin(), names.end(), *device) != names.end();
        // The published name alone is not enough: list() may itself have closed the port when the
        // MIDI system changed, leaving the name behind.
        if (ports_.is_open() && device_listed && chosen == device) return;

        ports_.close();
        set_device(std::nullopt);
        if (chosen) open(names, *chosen);
    }

private:
    // Chosen afresh on each pass, so when the preferred port vanishes the first one takes over,
    // and when it returns the connection moves back.
    std::optional<std::string> choose(const std::vector<std::string>& names) {
        std::optional<std::string> preferred;
        if (const auto held = context_->slots.midi_input->lock()) preferred = **held;
        if (preferred && std::find(names.begin(), names.end(), *preferred) != names.end()) return preferred;
        if (names.empty()) return std::nullopt;
        return names.front();
    }

    void open(const std::vector<std::string>& names, const std::string& chosen) {
        const auto position = static_cast<std::size_t>(std::find(names.begin(), names.end(), chosen) - names.begin());
        std::string failure = "port disappeared";
        // Ports are opened by position, and the list may have shrunk since `names` was taken.
        if (ports_.list().size() > position) {
            // The callback holds its own share of the context, which it uses on the MIDI library's
            // thread.
            const auto opened = ports_.open(position, [context = context_](double timestamp, std::span<const std::uint8_t> message) {
                on_midi_message(timestamp, message, *context);
            });
            if (opened) {
                set_device(chosen);
                return;
            }
            failure = chosen + ": " + opened.error();
        }
        std::fprintf(stderr, "tamberline: could not open MIDI input: %s\n", failure.c_str());
    }

    void set_device(std::optional<std::string> device) {
        if (const auto held = status_->lock()) (*held)->device = std::move(device);
    }

    std::shared_ptr<MidiContext> context_;
    std::shared_ptr<host::Guarded<MidiStatus>> status_;
    MidiInputPorts ports_;  // closes its port before the context goes
};

}  // namespace

void midi_input_loop(MidiSlots slots, std::shared_ptr<host::Guarded<MidiStatus>> midi_status, std::stop_token stop,
                     std::chrono::milliseconds period) {
    set_current_thread_name("tamberline-midi");
    MidiInputFollower follower(std::move(slots), std::move(midi_status));
    // The first pass comes before the first pause, so a port present at start is opened without
    // waiting a period.
    do {
        follower.pass();
    } while (pause_unless_stopped(stop, period));
}

}  // namespace tamberline::audio
