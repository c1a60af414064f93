// tamberline-preset-levels: plays every authored preset (or those whose names are given) the way
// its category is played and prints one tab-separated line per preset:
//   row, name, category, play, peak dBFS, loudest 300 ms RMS dBFS, most limiter gain reduction dB,
//   level swing across single notes dB, level swing between the notes of the phrase dB.
// Chords (four notes, held 3 s) for sustained categories, a legato phrase of eight notes for leads
// and basses, one hit for percussion and effects. Phases come from a fixed seed, so figures repeat.
//
// With --notes, a last column gives each single note's level, lowest first.
//
//   tamberline-preset-levels [--wavs FOLDER] [--notes] [NAME]...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/preset_audition.hpp"
#include "engine/core/engine.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "host/wav_writer.hpp"
#include "library/write_file_whole.hpp"

namespace {

using namespace tamberline;

constexpr float rate = 48000.0f;
constexpr std::size_t block = 32;  // the limiter's gain is read after every block

struct NoteEvent {
    double at;
    std::uint8_t note;
    bool on;
};

enum class Play { Chord, Phrase, Hit };

Play play_of(std::string_view category) {
    if (category == "Lead" || category == "Bass") return Play::Phrase;
    if (category == "Perc" || category == "SoundFX") return Play::Hit;
    return Play::Chord;
}

std::uint8_t root_of(std::string_view category) { return category == "Bass" ? 36 : 60; }

constexpr double phrase_step = 0.3;
constexpr int phrase_offsets[] = {0, 3, 7, 10, 12, 10, 7, 3};

std::vector<NoteEvent> events_of(Play play, std::uint8_t root) {
    switch (play) {
    case Play::Chord: {
        std::vector<NoteEvent> e;
        for (int offset : {0, 4, 7, 11}) e.push_back({0.0, std::uint8_t(root + offset), true});
        for (int offset : {0, 4, 7, 11}) e.push_back({3.0, std::uint8_t(root + offset), false});
        return e;
    }
    case Play::Phrase: {
        // Legato: each note starts 10 ms before the one before it ends.
        std::vector<NoteEvent> e;
        for (std::size_t i = 0; i < std::size(phrase_offsets); ++i) {
            const auto note = std::uint8_t(root + phrase_offsets[i]);
            e.push_back({i * phrase_step, note, true});
            e.push_back({(i + 1) * phrase_step + 0.01, note, false});
        }
        std::stable_sort(e.begin(), e.end(), [](const NoteEvent& a, const NoteEvent& b) { return a.at < b.at; });
        return e;
    }
    case Play::Hit:
        return {{0.0, root, true}, {0.25, root, false}};
    }
    return {};
}

double seconds_of(Play play) { return play == Play::Chord ? 4.5 : play == Play::Phrase ? 3.5 : 2.0; }

struct Take {
    std::vector<float> left, right;
    float least_limiter_gain = 1.0f;
};

Take render(const banks::PresetSpec& spec, const std::vector<NoteEvent>& events, double seconds) {
    engine::start_seed_counters_from(1);
    banks::PresetSound sound = banks::preset_sound(spec.settings, rate);
    sound.config.clock_in_start_phases = false;
    engine::Engine synth = engine::new_engine(std::move(sound.config));
    engine::apply_final_gain(synth, sound.params.finalGain);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Take take{std::vector<float>(frames), std::vector<float>(frames)};
    std::size_t next = 0;
    for (std::size_t at = 0; at < frames; at += block) {
        for (; next < events.size() && events[next].at * rate <= double(at); ++next) {
            if (events[next].on) engine::note_on(synth, events[next].note, 0.8f);
            else engine::note_off(synth, events[next].note);
        }
        const std::size_t n = std::min(block, frames - at);
        engine::render_block(synth, std::span<float>(take.left).subspan(at, n), std::span<float>(take.right).subspan(at, n));
        take.least_limiter_gain = std::min(take.least_limiter_gain, synth.master_limiter.current_gain);
    }
    return take;
}

double db(double x) { return 20.0 * std::log10(std::max(x, 1e-10)); }

// The loudest RMS over a sliding window within [from, to) frames, in dBFS.
double loudest_rms_db(const Take& t, std::size_t from, std::size_t to, double window_seconds = 0.3) {
    to = std::min(to, t.left.size());
    const auto window = std::min(static_cast<std::size_t>(window_seconds * rate), to - from);
    double sum = 0.0, best = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += 0.5 * (double(t.left[i]) * t.left[i] + double(t.right[i]) * t.right[i]);
        if (i >= from + window) {
            const std::size_t j = i - window;
            sum -= 0.5 * (double(t.left[j]) * t.left[j] + double(t.right[j]) * t.right[j]);
        }
        if (i + 1 >= from + window) best = std::max(best, sum / double(window));
    }
    return 10.0 * std::log10(std::max(best, 1e-20));
}

double peak_db(const Take& t) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < t.left.size(); ++i) peak = std::max({peak, std::fabs(t.left[i]), std::fabs(t.right[i])});
    return db(peak);
}

// Single notes across the category's range, each alone: how far the loudest and quietest differ.
// With `levels`, each note's level is added to it, lowest note first.
double note_swing_db(const banks::PresetSpec& spec, Play play, std::string* levels) {
    if (play == Play::Hit) return 0.0;
    const int low = spec.category == "Bass" ? 28 : 48;
    double loudest = -200.0, quietest = 200.0;
    for (int note = low; note <= low + 36; note += 6) {
        const Take t = render(spec, {{0.0, std::uint8_t(note), true}, {1.0, std::uint8_t(note), false}}, 1.2);
        const double level = loudest_rms_db(t, 0, t.left.size(), 0.1);
        if (levels) {
            char text[32];
            std::snprintf(text, sizeof text, "%s%.1f", levels->empty() ? "" : " ", level);
            *levels += text;
        }
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
    }
    return loudest - quietest;
}

// Within the phrase: the level of each note's own stretch, loudest less quietest.
double phrase_swing_db(const Take& t) {
    double loudest = -200.0, quietest = 200.0;
    for (std::size_t i = 0; i < std::size(phrase_offsets); ++i) {
        const auto from = static_cast<std::size_t>((i * phrase_step + 0.05) * rate);
        const auto to = static_cast<std::size_t>((i + 1) * phrase_step * rate);
        const double level = loudest_rms_db(t, from, to, 0.1);
        loudest = std::max(loudest, level);
        quietest = std::min(quietest, level);
    }
    return loudest - quietest;
}

const char* play_name(Play p) { return p == Play::Chord ? "chord" : p == Play::Phrase ? "phrase" : "hit"; }

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::filesystem::path> wavs;
    std::vector<std::string> names;
    bool notes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--wavs" && i + 1 < argc) wavs = argv[++i];
        else if (a == "--notes") notes = true;
        else names.emplace_back(a);
    }
    engine::prepare_basic_tables(rate);
    const auto specs = banks::authored_preset_specs();
    std::printf("row\tname\tcategory\tplay\tpeak_db\trms_db\tlimiter_db\tnote_swing_db\tphrase_swing_db%s\n", notes ? "\tnote_levels_db" : "");
    for (std::size_t row = 0; row < specs.size(); ++row) {
        const auto& spec = specs[row];
        if (!names.empty() && std::find(names.begin(), names.end(), spec.name) == names.end()) continue;
        const Play play = play_of(spec.category);
        const Take t = render(spec, events_of(play, root_of(spec.category)), seconds_of(play));
        std::string levels;
        const double swing = note_swing_db(spec, play, notes ? &levels : nullptr);
        const double phrase = play == Play::Phrase ? phrase_swing_db(t) : 0.0;
        std::printf("%zu\t%s\t%s\t%s\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f%s%s\n", row, std::string(spec.name).c_str(),
                    std::string(spec.category).c_str(), play_name(play), peak_db(t), loudest_rms_db(t, 0, t.left.size()),
                    -db(t.least_limiter_gain), swing, phrase, notes ? "\t" : "", levels.c_str());
        std::fflush(stdout);
        if (wavs) {
            std::filesystem::create_directories(*wavs);
            const auto image = host::pcm16_stereo_wav(t.left, t.right, static_cast<std::uint32_t>(rate));
            (void)library::write_file_whole(*wavs / (std::string(spec.name) + ".wav"), image);
        }
    }
    return 0;
}
