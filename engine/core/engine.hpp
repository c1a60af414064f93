#pragma once
// The top of the synthesis engine: its layers in order, then a per-channel DC blocker, the master
// gain and the lookahead limiter over their sum.
//
// A host builds the engine off the audio thread (after prepare_basic_tables() for the rate), then
// calls the operations below on the rendering thread, between blocks. None of them allocates,
// locks, blocks or frees a configuration or a wavetable there: a replaced configuration comes
// back in the caller's record (set_config), and wavetable references the audio thread lets go of
// wait in the engine until the host takes them (exchange_retired_tables).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/config.hpp"
#include "engine/core/dc_blocker.hpp"
#include "engine/numeric/fixed_vector.hpp"
#include "engine/core/master_limiter.hpp"
#include "engine/core/setting_ramp.hpp"
#include "engine/patterns/pattern_settings.hpp"

namespace tamberline::engine {

struct Layer;          // engine/core/layer.hpp
class RetiredTables;   // engine/core/retired_tables.hpp

inline constexpr std::size_t max_polyphony = 16;
inline constexpr std::size_t sound_source_count = 10;  // oscillators 1-8, then noise 1-2
inline constexpr std::size_t retired_table_capacity = 512;

enum class LayerModeKind : std::uint8_t { single = 0, split = 1, layered = 2 };

// How note-ons reach the layers: the first only, split at a key between the first two, or all.
struct LayerMode {
    LayerModeKind kind = LayerModeKind::single;
    std::uint8_t split_key = 0;  // split: notes below it go to the first layer, the others to the second
};

struct Engine {
    std::vector<Layer> layers;
    MasterLimiter master_limiter;
    DcBlocker dc_left;
    DcBlocker dc_right;
    float master_gain = 1.0f;  // after the DC blocker, before the limiter
    float final_gain = 1.0f;   // the limiter's input gain, 0..2
    SettingRamp final_gain_ramp;  // glides to final_gain once sound has started
    float peak_left = 0.0f;    // largest output magnitudes of the last block
    float peak_right = 0.0f;
    LayerMode layer_mode;
    // The sustain pedal: note-offs that arrive while it is down wait here until it goes up.
    bool pedal_down = false;
    FixedVector<std::uint8_t, 128> pedal_held_notes;

    Engine();
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
};

// Building (off the audio thread).

// An engine over the given layers; its sample rate is the first layer's (44,100 Hz without one).
Engine new_engine(std::vector<Layer> layers);
// The hosts' engine: one layer running `config`.
Engine new_engine(EngineConfig config);

// The first layer's sample rate (44,100 Hz without layers); the engine's own constants were
// sized for it when the engine was built.
float engine_sample_rate(const Engine& engine);

// Rendering: overwrites both buffers (equal lengths, any length including 0) with the next
// frames and returns the output peaks (left, right), also kept in the engine.
std::pair<float, float> render_block(Engine& engine, std::span<float> left, std::span<float> right);

// Host events, each routed to the layers as the layer mode says. Notes are 0..127, channels
// 0..15 (higher bits ignored), velocities and pressures 0..1.
void note_on(Engine& engine, std::uint8_t note, float velocity);
void note_off(Engine& engine, std::uint8_t note);
void channel_note_on(Engine& engine, std::uint8_t note, float velocity, std::uint8_t channel, bool unison_mode);
void channel_note_off(Engine& engine, std::uint8_t note, std::uint8_t channel, bool unison_mode);
// Per-channel expression: bend −1..1 (scaled by the bend range), timbre 0..1; either may be absent.
void channel_expression(Engine& engine, std::uint8_t channel, std::optional<float> bend, std::optional<float> timbre);
void sustain_pedal(Engine& engine, bool down);
void all_notes_off(Engine& engine);
void poly_pressure(Engine& engine, std::uint8_t note, float pressure);
// A MIDI controller 0..127 with its value 0..127.
void control_change(Engine& engine, std::uint8_t controller, std::uint8_t value);
// Pitch wheel −1..1.
void pitch_wheel(Engine& engine, float bend);
void channel_pressure(Engine& engine, float pressure);
void seq_transport(Engine& engine, bool play);
// Swaps in a new sound: afterwards `config` holds the configuration the first layer ran before,
// for the host to free off the audio thread. Sounding notes keep playing, controllers keep their
// values. The host must have run prepare_basic_tables() for the record's rate. (An engine of
// several layers copies the record for the later layers and frees their old records here; the
// hosts build one layer.)
void set_config(Engine& engine, EngineConfig& config);
// The limiter's input gain, clamped to 0..2.
void apply_final_gain(Engine& engine, float gain);

// Meters, read after a block.

// Per sound source, the largest meter value over the live voices of all layers.
std::array<float, sound_source_count> collect_osc_meter(const std::vector<Layer>& layers);
// The level 0..1 of every voice slot of the first layer, one entry per slot.
FixedVector<float, max_polyphony> voice_levels(const Engine& engine);
// The step each lane of the first layer's sequencer showed last, while the sequencer plays.
std::array<std::optional<std::uint8_t>, sequencer_track_count> sequencer_lane_steps(const Engine& engine);

// Wavetable references let go of on the audio thread wait in the layers' retired lists (a
// finished voice keeps its references until its storage plays another note). Exchanges the first
// non-empty list with `spare`, an empty list built with retired_table_capacity, and returns true;
// returns false when every list is empty. The host drops the full list off the audio thread and
// may trade it in again once empty.
bool exchange_retired_tables(Engine& engine, RetiredTables& spare);

}  // namespace tamberline::engine
