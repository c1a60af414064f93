// The offline render plays a patch file as the program plays it: the same samples as the engine
// built with the catalog's tables and the final gain, repeatable with a seed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/incoming_sound.hpp"
#include "engine/core/engine.hpp"
#include "engine/numeric/seed_counters.hpp"
#include "host/engine_config_builder.hpp"
#include "host/wav_writer.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_loader.hpp"
#include "host/wavetable_source.hpp"
#include "library/data_dir.hpp"
#include "library/patch_document.hpp"
#include "testsupport/child_process.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline {
namespace {

namespace fs = std::filesystem;

// The tool and the in-process render both work from these four values. They give 24000 frames: 93
// blocks of 256 and a last one of 192.
constexpr float rate = 48000.0f;
constexpr std::size_t block = 256;
constexpr double seconds = 0.5;
constexpr std::uint8_t note = 57;

// A wavetable oscillator through a chorus (random start phase), with a final gain above 1.
params::SynthParams wavetable_sound() {
    params::SynthParams p = params::default_synth_params();
    p.oscs[0].source = "wt:7";
    p.oscs[0].wtName.clear();  // the catalog fills it in, as for a patch from an older program
    p.fx.chorusOn = true;
    p.finalGain = 1.6f;
    return p;
}

// A file that cannot be opened gives an empty vector, not an error, so two missing files would
// compare equal. The tests assert the exit status before they read.
std::vector<char> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives back the status that the tests compare with 0 or 2. std::to_string writes the length as
// "0.500000", which parses back to exactly 0.5, so both renders get the same frame count.
int render_with_tool(const fs::path& patch, const fs::path& out, const std::string& seed) {
    return testsupport::run_command({TAMBERLINE_RENDER_TOOL, "--patch", patch.string(), "--notes", std::to_string(note),
                                     "--seconds", std::to_string(seconds), "--rate", "48000", "--block",
                                     std::to_string(block), "--seed", seed, "--out", out.string()});
}

// The engine played directly, as the program builds its sound, with the tool's seed.
std::vector<char> render_in_process(params::SynthParams sound, std::uint32_t seed, bool load_tables) {
    const auto& catalog = host::wavetable_catalog(library::data_dir());
    // `sound` is this function's own copy, so settling it leaves the caller's record as it was for
    // the next render. It comes before the ids are collected, so the tables are chosen from the
    // settled oscillators.
    app::settle_incoming_sound(sound, app::catalog_entry_names(catalog));
    engine::WavetableMap tables;
    // Without this step the map stays empty, which gives the test its counterexample. An index
    // whose table does not load is left out of the map.
    if (load_tables)
        for (const auto index : host::collect_wavetable_ids(sound.oscs))
            if (auto table = host::load_catalog_wavetable(catalog, index))
                tables.emplace(index, std::make_shared<const engine::LoadedWavetable>(std::move(*table)));
    engine::EngineConfig config = host::build_engine_config(sound, rate, tables);
    // The results are compared byte for byte, so the start phases must not depend on the time of
    // the run. This has to be set before the configuration is moved into the engine.
    config.clock_in_start_phases = false;
    // The call takes no engine, so the counters are shared by all renders in this process. Each
    // render starts them again before it builds its engine; otherwise its result could depend on
    // the renders before it.
    engine::start_seed_counters_from(seed);
    engine::Engine synth = engine::new_engine(std::move(config));
    // Gain first, then the note at velocity 0.8, as in the tool's main; a different velocity there
    // or here would break the match.
    engine::apply_final_gain(synth, sound.finalGain);
    engine::note_on(synth, note, 0.8f);
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> left(frames), right(frames);
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        engine::render_block(synth, std::span<float>(left).subspan(at, n), std::span<float>(right).subspan(at, n));
    }
    return host::pcm16_stereo_wav(left, right, static_cast<std::uint32_t>(rate));
}

TEST(RenderTool, PlaysAPatchFileAsTheEngineWithItsWavetablesAndFinalGain) {
    testing::TemporaryDataFolder data;
    const params::SynthParams sound = wavetable_sound();
    const fs::path patch = data.path() / "Glass.tamberline";
    ASSERT_TRUE(library::write_patch_file(patch, library::new_patch_document("Glass", params::write_synth_params_json(sound))));
    const fs::path out = data.path() / "out.wav";
    // Stops the test on a failed run, before the output is read.
    ASSERT_EQ(render_with_tool(patch, out, "7"), 0);
    const auto rendered = read_bytes(out);

    const auto expected = render_in_process(sound, 7, true);
    ASSERT_EQ(rendered.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints this sentence and not the bytes of two
    // WAV files.
    EXPECT_TRUE(rendered == expected) << "the tool's samples are not the engine's";
    // Each part of the match matters: without the tables the slot plays another wave, and
    // without the final gain the level differs.
    EXPECT_FALSE(rendered == render_in_process(sound, 7, false));
    // Only the gain changes, from 1.6 to 1, so a difference in the bytes can come from nothing
    // else.
    params::SynthParams unity = sound;
    unity.finalGain = 1.0f;
    EXPECT_FALSE(rendered == render_in_process(unity, 7, true));
}

TEST(RenderTool, RepeatsARenderExactlyWithASeed) {
    testing::TemporaryDataFolder data;
    const fs::path patch = data.path() / "sound.json";
    // The unnamed stream closes at the end of the statement, so the whole text is on disk before
    // the tool starts. This file holds the bare parameter JSON, without the patch document around
    // it.
    std::ofstream(patch) << params::write_synth_params_json(wavetable_sound());
    const fs::path first = data.path() / "first.wav", second = data.path() / "second.wav", other = data.path() / "other.wav";
    ASSERT_EQ(render_with_tool(patch, first, "42"), 0);
    ASSERT_EQ(render_with_tool(patch, second, "42"), 0);
    ASSERT_EQ(render_with_tool(patch, other, "43"), 0);
    EXPECT_TRUE(read_bytes(first) == read_bytes(second));
    // A sound with nothing random in it would pass the equality above with any seed; the second
    // seed rules that out.
    EXPECT_FALSE(read_bytes(first) == read_bytes(other)) << "the seed does not reach the random phases";
}

TEST(RenderTool, RefusesAPatchFileItCannotRead) {
    testing::TemporaryDataFolder data;
    const fs::path patch = data.path() / "broken.tamberline";
    std::ofstream(patch) << "not a patch\n";
    // 2 is the status the tool's fail returns. The tool writes its WAV as the last step before its
    // report, so a refusal leaves no output file behind.
    EXPECT_EQ(render_with_tool(patch, data.path() / "out.wav", "1"), 2);
    EXPECT_FALSE(fs::exists(data.path() / "out.wav"));
    EXPECT_EQ(render_with_tool(data.path() / "missing.tamberline", data.path() / "out.wav", "1"), 2);
}

}  // namespace
}  // namespace tamberline
