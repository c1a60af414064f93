// Every authored preset, converted and played by the engine the way its category is played:
// a held chord, a short phrase or one hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/preset_audition.hpp"
#include "banks/factory/spec_to_params.hpp"
#include "engine/core/engine.hpp"
#include "host/wav_writer.hpp"

namespace tamberline::banks {
namespace {

// At this rate the two seconds below make 64000 frames, exactly 500 blocks of 128.
constexpr float rate = 32000.0f;  // enough for level and finiteness; keeps the sanitised build quick
constexpr double seconds = 2.0;

// Times are in seconds from the start of the render, and a false flag releases the note.
struct NoteEvent {
    double at;
    std::uint8_t note;
    bool on;
};

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

// How a player would try the preset: hits for percussion and effects, a phrase for lines, a
// chord held for everything else.
std::vector<NoteEvent> audition_notes(const PresetSpec& spec) {
    if (is_one_of(spec.category, {"Perc", "SoundFX"})) return {{0.0, 60, true}, {0.25, 60, false}};
    if (is_one_of(spec.category, {"Lead", "Bass"})) {
        // Bass starts two octaves below Lead. The phrase goes root, seven semitones up, three up,
        // so Bass plays 36, 43, 39, with 50 ms gaps between notes and 0.6 s left after the last
        // release.
        const std::uint8_t root = spec.category == "Bass" ? 36 : 60;
        return {{0.0, root, true},  {0.35, root, false}, {0.4, std::uint8_t(root + 7), true}, {0.75, std::uint8_t(root + 7), false},
                {0.8, std::uint8_t(root + 3), true}, {1.4, std::uint8_t(root + 3), false}};
    }
    return {{0.0, 60, true}, {0.0, 64, true}, {0.0, 67, true}, {1.5, 60, false}, {1.5, 64, false}, {1.5, 67, false}};
}

// Both channels must have the same length, because measure takes its frame count from the left one
// and indexes the right with it.
struct Render {
    std::vector<float> left;
    std::vector<float> right;
};

// Each call builds its own engine, so no tail or held note carries over from one preset to the
// next.
Render render(const PresetSpec& spec) {
    PresetSound sound = preset_sound(spec.settings, rate);
    const float gain = sound.params.finalGain;
    engine::Engine synth = engine::new_engine(std::move(sound.config));
    // The gain travels in the params, beside the config that the engine takes over, so it needs
    // its own call before the first block.
    engine::apply_final_gain(synth, gain);
    const auto events = audition_notes(spec);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Render out{std::vector<float>(frames), std::vector<float>(frames)};
    constexpr std::size_t block = 128;
    std::size_t next = 0;
    for (std::size_t at = 0; at < frames; at += block) {
        // Events start only at block edges: a release at 0.35 s is frame 11200 and is sent at
        // 11264, 2 ms late. The cursor only moves forward, so the list must be sorted by time;
        // notes with equal times start in the same block.
        for (; next < events.size() && events[next].at * rate <= static_cast<double>(at); ++next) {
            if (events[next].on) engine::note_on(synth, events[next].note, 0.8f);
            else engine::note_off(synth, events[next].note);
        }
        const std::size_t n = std::min(block, frames - at);
        engine::render_block(synth, std::span<float>(out.left).subspan(at, n), std::span<float>(out.right).subspan(at, n));
    }
    return out;
}

struct Levels {
    bool finite = true;
    float peak = 0.0f;
    // Stays at -200 if the render is shorter than one window, which then fails the loudness check
    // as silent.
    float loudest_rms_db = -200.0f;  // the loudest 50 ms
};

Levels measure(const Render& r) {
    Levels levels;
    const std::size_t window = static_cast<std::size_t>(0.05f * rate);
    double sum = 0.0;
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        const float l = r.left[i];
        const float rr = r.right[i];
        // A NaN needs this flag: it loses the comparisons inside std::max, so neither the peak nor
        // the loudness would show it.
        if (!std::isfinite(l) || !std::isfinite(rr)) levels.finite = false;
        levels.peak = std::max({levels.peak, std::fabs(l), std::fabs(rr)});
        sum += 0.5 * (double(l) * l + double(rr) * rr);
        // The sum slides over 1600 frames: each new frame adds its power, averaged over both
        // channels, and the frame that leaves the window is taken off again. Doubles keep the
        // rounding left by this small.
        if (i >= window) {
            const float a = r.left[i - window];
            const float b = r.right[i - window];
            sum -= 0.5 * (double(a) * a + double(b) * b);
        }
        if (i + 1 >= window) {
            // The floor equals -200 dB and keeps log10 away from zero, or from a slightly negative
            // sum left by rounding.
            const double mean = std::max(sum / double(window), 1e-20);
            levels.loudest_rms_db = std::max(levels.loudest_rms_db, float(10.0 * std::log10(mean)));
        }
    }
    return levels;
}

TEST(PresetRender, EveryAuthoredPresetSoundsWithinTheLevelRules) {
    // Set to a folder to keep each render as a WAV file for listening.
    const char* keep = std::getenv("TAMBERLINE_PRESET_WAVS");
    std::ofstream report;
    if (keep != nullptr) {
        std::filesystem::create_directories(keep);
        report.open(std::filesystem::path(keep) / "levels.txt");
    }
    // The checks are EXPECT rather than ASSERT, so one bad preset does not hide the results of
    // those after it.
    for (const auto& spec : authored_preset_specs()) {
        const auto params = spec_to_params(spec.settings);
        EXPECT_GE(params.level, 8.0f) << spec.name;
        EXPECT_LE(params.level, 128.0f) << spec.name;
        EXPECT_GE(params.finalGain, 1.0f) << spec.name;
        EXPECT_LE(params.finalGain, 2.0f) << spec.name;

        const Render r = render(spec);
        const Levels levels = measure(r);
        EXPECT_TRUE(levels.finite) << spec.name << ": a sample is not finite";
        EXPECT_GT(levels.loudest_rms_db, -36.0f) << spec.name << ": too quiet or silent";
        // A full-scale sine in both channels has a mean power of 0.5, or -3.01 dB, and so just
        // passes.
        EXPECT_LT(levels.loudest_rms_db, -3.0f) << spec.name << ": too loud";
        EXPECT_LE(levels.peak, 1.0f) << spec.name << ": beyond full scale";
        if (keep != nullptr) {
            report << spec.name << '\t' << spec.category << '\t' << levels.peak << '\t' << levels.loudest_rms_db << '\n';
            // The clamp works on copies and after measuring, so the report shows the real peak
            // even where the WAV is cut at full scale.
            std::vector<float> left = r.left, right = r.right;
            for (auto* channel : {&left, &right})
                for (auto& s : *channel) s = std::clamp(s, -1.0f, 1.0f);
            std::ofstream(std::filesystem::path(keep) / (std::string(spec.name) + ".wav"), std::ios::binary) << [&] {
                const auto image = host::pcm16_stereo_wav(left, right, static_cast<std::uint32_t>(rate));
                return std::string(image.begin(), image.end());
            }();
        }
    }
}

}  // namespace
}  // namespace tamberline::banks
