/*
 * Plays a fixed figure through an engine of its own and stores the sound as a WAV file. The
 * command reads the path, render_demo copies the parameters and wavetables out of the shared
 * state, and render_demo_wav computes the samples from those copies alone. Locks are therefore
 * held for the copying and not while the engine renders.
 */
#include "app/demo_render.hpp"

#include <algorithm>
#include <array>

#include "app/command_args.hpp"
#include "engine/numeric/denormals.hpp"
#include "engine/core/engine.hpp"
#include "host/engine_config_builder.hpp"
#include "host/wav_writer.hpp"
#include "host/wavetable_cache_fill.hpp"
#include "host/wavetable_catalog.hpp"
#include "host/wavetable_source.hpp"
#include "library/data_dir.hpp"
#include "library/path_guards.hpp"
#include "library/write_file_whole.hpp"

namespace tamberline::app {

namespace fs = std::filesystem;

namespace {
// One note per slot. The count has to stay in step with the 12 in demo_frames: a longer figure
// would copy past the end of the output buffers.
constexpr std::array<std::uint8_t, 12> figure = {60, 64, 67, 72, 67, 64, 60, 57, 64, 67, 72, 76};
constexpr float figure_velocity = 0.85f;
}  // namespace

std::vector<char> render_demo_wav(const params::SynthParams& params, const engine::WavetableMap& wavetables) {
    engine::ScopedFlushToZero flush;
    engine::Engine engine = engine::new_engine(host::build_engine_config(params, static_cast<float>(demo_rate), wavetables));
    std::vector<float> left(demo_frames, 0.0f), right(demo_frames, 0.0f);
    std::vector<float> block_left(demo_sounding_frames), block_right(demo_sounding_frames);
    for (std::size_t slot = 0; slot < figure.size(); ++slot) {
        engine::note_on(engine, figure[slot], figure_velocity);
        // The block buffers are reused, so the previous note's samples are cleared first.
        std::fill(block_left.begin(), block_left.end(), 0.0f);
        std::fill(block_right.begin(), block_right.end(), 0.0f);
        engine::render_block(engine, block_left, block_right);
        // Slot 1 fills frames 11025 to 16536; the 5513 frames after that keep their initial zeros.
        // The engine is not run through this gap, so what it does after note_off is heard at the
        // start of the next slot.
        std::copy(block_left.begin(), block_left.end(), left.begin() + static_cast<std::ptrdiff_t>(slot * demo_slot_frames));
        std::copy(block_right.begin(), block_right.end(), right.begin() + static_cast<std::ptrdiff_t>(slot * demo_slot_frames));
        engine::note_off(engine, figure[slot]);
    }
    return host::pcm16_stereo_wav(left, right, demo_rate);
}

std::expected<void, std::string> render_demo(AppState& state, const std::string& out_path) {
    std::vector<std::uint64_t> ids;
    // The lock ends with this statement, so the cache is filled without holding the parameters. If
    // it cannot be taken, the list stays empty and the lock below is the one that reports it.
    if (auto held = state.current_params->lock()) ids = host::collect_wavetable_ids((**held).oscs);
    host::fill_wavetable_cache(*state.wavetable_cache, state.catalog(), ids);
    params::SynthParams params;
    {
        auto held = state.current_params->lock();
        if (!held) return std::unexpected(std::string(host::poisoned_lock_message));
        params = **held;
    }
    engine::WavetableMap tables;
    // The map is copied so that rendering runs without the cache's lock. If that lock fails, the
    // map stays empty and the render goes on.
    if (auto held = state.wavetable_cache->lock()) tables = (**held).tables;
    const auto wav = render_demo_wav(params, tables);
    if (auto refused = library::check_write_target(out_path); !refused) return refused;
    // The path exactly as given: no extension added. The page renders into the default export
    // folder, which is the program's own and may not exist yet; no other folder is created.
    const std::span<const char> bytes(wav.data(), wav.size());
    const fs::path target(out_path);
    // Paths are compared as written, component by component: another spelling of the export
    // folder, such as one with `..` in it, does not match and gets the plain write.
    if (target.parent_path() == library::exports_dir()) return library::write_file_creating_parents(target, bytes);
    return library::write_file_whole(target, bytes);
}

void render(AppState& state, CommandRequest& request) {
    const auto out_path = CommandArgs(request.name, request.args).text("outPath");
    if (!out_path) return request.answer_error(out_path.error());
    const auto written = render_demo(state, *out_path);
    if (!written) return request.answer_error(written.error());
    request.answer_null();
}

}  // namespace tamberline::app
