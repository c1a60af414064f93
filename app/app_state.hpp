#pragma once
// The application's shared state, handed to the commands that play, measure, choose devices,
// change parameters, load wavetables or render. Every member has its own lock.
namespace tamberline::app {

struct AppState {};

}  // namespace tamberline::app
