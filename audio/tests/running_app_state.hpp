#pragma once
// The application state as the sound push, the wavetable load and the output restarts see it:
// the shared slots, the live output, the remembered device, and a real catalog over a
// temporary data folder.
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "audio/live_output.hpp"
#include "audio/sound_links.hpp"
#include "audio/tests/running_sound_fixture.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::audio::testing {

class DataFolder {
public:
    DataFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("tamberline-running-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct RunningAppState : RunningSoundSlots {
    explicit RunningAppState(bool linked = true) : RunningSoundSlots(linked) {}

    DataFolder data;
    host::WavetableCatalog catalog = host::build_wavetable_catalog(std::nullopt, data.path());
    LiveAudio live_audio;
    host::Guarded<std::optional<std::string>> output_device;

    SoundLinks links() {
        return SoundLinks{*slots.current_params, *slots.engine_link, *slots.wavetable_cache, *slots.sample_rate,
                          live_audio,            output_device,      *slots.sound_change,    [this]() -> const host::WavetableCatalog& { return catalog; }};
    }
    // The test's own channel in place of the output's, to see what is posted.
    void watch_engine_link() {
        auto channel = EventChannel::make();
        **slots.engine_link->lock() = channel.sender;
        receiver = std::move(channel.receiver);
    }
    std::optional<std::string> live_device() {
        const auto live = live_audio.lock();
        return live && **live ? std::optional<std::string>((**live)->stream_device) : std::nullopt;
    }
};

}  // namespace tamberline::audio::testing
