#pragma once
// The program's start-up before the window exists, and the set-up step the shell runs once its
// window is ready.
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/app_state.hpp"

namespace tamberline::app {

struct StartedApp {
    std::shared_ptr<AppState> state;
    std::optional<std::string> audio_error;  // why live audio could not start, told at set-up
};

// In this order: the init patch; live audio on the system default device (failing: the line
// "tamberline: live audio unavailable: {}" and a rate of 44100); the one-time user-patch copy;
// the MIDI input thread; the lost-device watchdog. Never fails.
StartedApp start_app();

// Fills the application-handle slot (a poisoned slot stays as it is), then tells the page why
// live audio is unavailable, when start-up could not start it.
void app_setup(AppState& state, std::shared_ptr<AppHandle> handle, const std::optional<std::string>& audio_error);

// The program's end, before it returns from main: asks the background threads to stop and waits
// for the factory-bank installation, which would otherwise read what the exit handlers free.
void finish_app(AppState& state);

}  // namespace tamberline::app
