// tamberline-render: renders notes held together for a few seconds into a 16-bit stereo WAV file
// and prints how long it took, for tests, listening and benchmarks.
//
//   tamberline-render [--patch FILE.json | --preset NAME] [--notes 60,64,67] [--seconds S] [--rate HZ]
//                     [--block FRAMES] [--at SECONDS NAME=VALUE]... --out FILE.wav
//
// --at sets one flat parameter at a time, as set_param does, and swaps the rebuilt configuration
// in at the block that starts there, so a live change can be heard and measured offline.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "banks/factory/preset_audition.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/config.hpp"
#include "engine/core/engine.hpp"
#include "host/engine_config_builder.hpp"
#include "host/wav_writer.hpp"
#include "params/numeric_params.hpp"
#include "params/synth_params.hpp"
#include "params/text_params.hpp"
#include "library/write_file_whole.hpp"

namespace {

using namespace tamberline;

// One --at: the parameter change and the time it is swapped in.
struct TimedChange {
    double seconds = 0.0;
    std::string name;
    std::string value;
};

struct Options {
    std::optional<std::string> patch;
    std::optional<std::string> preset;  // an authored factory preset, by name
    std::vector<std::uint8_t> notes{60};
    double seconds = 2.0;
    double rate = 48000.0;
    std::size_t block = 256;
    std::vector<TimedChange> changes;  // in the order given
    std::string out;
};

constexpr std::string_view usage =
    "usage: tamberline-render [--patch FILE.json | --preset NAME] [--notes 60,64,67] [--seconds S] [--rate HZ] "
    "[--block FRAMES] [--at SECONDS NAME=VALUE]... --out FILE.wav";

int fail(std::string_view message) {
    std::cerr << "tamberline-render: " << message << "\n";
    return 2;
}

template <class Number>
bool parse_number(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parse_notes(std::string_view text, std::vector<std::uint8_t>& notes) {
    notes.clear();
    while (true) {
        const std::size_t comma = text.find(',');
        unsigned note = 0;
        if (!parse_number(text.substr(0, comma), note) || note > 127) return false;
        notes.push_back(static_cast<std::uint8_t>(note));
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

// Returns an error text, or nothing when the options are usable.
std::optional<std::string> parse_options(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::string(flag) + " needs a value";
        const std::string_view value = argv[++i];
        if (flag == "--patch") {
            o.patch = std::string(value);
        } else if (flag == "--preset") {
            o.preset = std::string(value);
        } else if (flag == "--notes") {
            if (!parse_notes(value, o.notes)) return "--notes takes note numbers 0..127 separated by commas";
        } else if (flag == "--seconds") {
            if (!parse_number(value, o.seconds) || !(o.seconds >= 0.0 && o.seconds <= 3600.0))
                return "--seconds takes a number from 0 to 3600";
        } else if (flag == "--rate") {
            if (!parse_number(value, o.rate) || !(o.rate >= 8000.0 && o.rate <= 384000.0))
                return "--rate takes a sample rate from 8000 to 384000 Hz";
        } else if (flag == "--block") {
            if (!parse_number(value, o.block) || o.block < 1 || o.block > 65536)
                return "--block takes a frame count from 1 to 65536";
        } else if (flag == "--at") {
            if (i + 1 >= argc) return "--at needs a time and NAME=VALUE";
            TimedChange change;
            if (!parse_number(value, change.seconds) || !(change.seconds >= 0.0 && change.seconds <= 3600.0))
                return "--at takes a time from 0 to 3600 seconds";
            const std::string_view assignment = argv[++i];
            const std::size_t equals = assignment.find('=');
            if (equals == 0 || equals == std::string_view::npos) return "--at takes NAME=VALUE after the time";
            change.name = std::string(assignment.substr(0, equals));
            change.value = std::string(assignment.substr(equals + 1));
            o.changes.push_back(std::move(change));
        } else if (flag == "--out") {
            o.out = std::string(value);
        } else {
            return "unknown option " + std::string(flag);
        }
    }
    if (o.out.empty()) return "--out FILE.wav is required";
    return std::nullopt;
}

// The tool's own sound until patches can be read: a saw through the open filters with a short
// attack and a held sustain, every other source and effect off.
engine::EngineConfig builtin_config(float rate) {
    engine::EngineConfig config;
    for (auto& osc : config.oscillators) {
        osc.on = false;
        osc.level = 0.0f;
    }
    engine::PatchOscillator& saw = config.oscillators[0];
    saw.on = true;
    saw.level = 1.0f;
    saw.basic_wave = 2;
    for (auto& noise : config.noise) noise.on = false;
    config.envelopes[0] = engine::envelope_timing(0.005f, 0.3f, 0.8f, 0.3f);
    config.digital_filter.bypass = true;
    config.analog_filter.bypass = true;
    config.effects = engine::EffectSettings{};
    config.particle.on = false;
    config.fm_index = 0.0f;
    config.fm_algorithm = 0;  // every slot a carrier
    engine::set_sample_rate(config, rate);
    return config;
}

// A configuration to swap in at a frame, with the final gain it brings.
struct TimedSwap {
    std::size_t frame = 0;
    engine::EngineConfig config;
    float final_gain = 1.0f;
};

// A number goes to the numeric setter, a word to the text setter, as set_param and
// set_text_param take them.
params::Status apply_change(params::SynthParams& sound, const TimedChange& change) {
    float number = 0.0f;
    if (parse_number(std::string_view(change.value), number))
        return params::apply_numeric_param(sound, change.name, number);
    return params::apply_text_param(sound, change.name, change.value);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc == 1) return fail(usage);
    if (auto error = parse_options(argc, argv, options)) return fail(*error + "\n" + std::string(usage));
    const auto rate = static_cast<float>(options.rate);
    engine::prepare_basic_tables(rate);
    engine::EngineConfig config = builtin_config(rate);
    // Changes need a parameter record to change: the patch's, the preset's, or the init sound.
    params::SynthParams sound_params;
    if (!options.changes.empty()) config = host::build_engine_config(sound_params, rate, {});
    if (options.patch) {
        std::ifstream file(*options.patch, std::ios::binary);
        if (!file) return fail(*options.patch + ": cannot be read");
        std::stringstream text;
        text << file.rdbuf();
        auto params = params::params_from_json_text(text.str());
        if (!params) return fail(*options.patch + ": " + params.error());
        config = host::build_engine_config(*params, rate, {});
        sound_params = *params;
    }
    float final_gain = 1.0f;
    if (options.preset) {
        const auto spec = banks::find_authored_preset(*options.preset);
        if (!spec) return fail(*options.preset + ": no authored preset has this name");
        banks::PresetSound sound = banks::preset_sound(spec->settings, rate);
        config = std::move(sound.config);
        final_gain = sound.params.finalGain;
        sound_params = sound.params;
    }
    // Every change is checked and built up front; the render only swaps.
    std::vector<TimedSwap> swaps;
    for (const TimedChange& change : options.changes) {
        if (auto applied = apply_change(sound_params, change); !applied)
            return fail("--at " + change.name + "=" + change.value + ": " + applied.error());
        const auto frame = static_cast<std::size_t>(std::llround(change.seconds * options.rate));
        swaps.push_back({frame, host::build_engine_config(sound_params, rate, {}), sound_params.finalGain});
    }
    std::stable_sort(swaps.begin(), swaps.end(),
                     [](const TimedSwap& a, const TimedSwap& b) { return a.frame < b.frame; });
    engine::Engine synth = engine::new_engine(std::move(config));
    engine::apply_final_gain(synth, final_gain);
    for (auto note : options.notes) engine::note_on(synth, note, 0.8f);

    const auto frames = static_cast<std::size_t>(std::llround(options.seconds * options.rate));
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    const std::clock_t started = std::clock();
    std::size_t next_swap = 0;
    for (std::size_t at = 0; at < frames;) {
        while (next_swap < swaps.size() && swaps[next_swap].frame <= at) {
            engine::set_config(synth, swaps[next_swap].config);
            engine::apply_final_gain(synth, swaps[next_swap].final_gain);
            ++next_swap;
        }
        // A block ends early at the next swap, so each lands on its own frame.
        std::size_t n = std::min(options.block, frames - at);
        if (next_swap < swaps.size()) n = std::min(n, swaps[next_swap].frame - at);
        engine::render_block(synth, std::span<float>(left).subspan(at, n), std::span<float>(right).subspan(at, n));
        at += n;
    }
    const double cpu = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;

    const auto image = host::pcm16_stereo_wav(left, right, static_cast<std::uint32_t>(std::lround(options.rate)));
    if (auto written = library::write_file_whole(options.out, image); !written)
        return fail(options.out + ": " + written.error());

    std::cout << "rendered " << options.seconds << " s in " << std::fixed << std::setprecision(3) << cpu
              << " s cpu (" << std::setprecision(1) << (cpu > 0.0 ? options.seconds / cpu : INFINITY)
              << " x realtime)\n";
    return 0;
}
