#pragma once
// One sounding note: its oscillators and sources, envelopes, LFOs, filters, modulation routes
// and every setting it copied from the configuration when it started.
//
// Storage. A voice owns everything it plays with and is built once, off the render thread, with
// room for the highest sample rate it will run at (the plucked string's delay lines). Starting a
// note (`build_voice`), refreshing it for a new configuration (`refresh_voice`), releasing and
// rendering it reuse that storage and allocate nothing. Voices may be swapped or moved between
// a pool and its release tails; that moves their buffers and allocates nothing either.
//
// Slots that are off are neither sampled nor modulate: their phases keep running and their
// special sources wait where they are until a new configuration switches them on.
//
// Wavetables. Each oscillator slot holds one reference to its shared wavetable, so a voice stays
// playable however long it outlives the configuration it came from. The voice never lets go of
// such a reference on the render thread: when a start or refresh replaces one, the old reference
// is moved into the caller's RetiredTables, and the owner of the voices decides where it is
// dropped (a table that its running configuration also holds may go at once; any other must be
// handed to another thread, because dropping the last reference frees the table).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "engine/filters/analog_filter.hpp"
#include "engine/tables/basic_wave_tables.hpp"
#include "engine/core/config.hpp"
#include "engine/filters/digital_filter.hpp"
#include "engine/modulators/envelope.hpp"
#include "engine/numeric/fixed_vector.hpp"
#include "engine/voice/fm_operators.hpp"
#include "engine/voice/karplus_string.hpp"
#include "engine/modulators/lfo.hpp"
#include "engine/voice/noise_generator.hpp"
#include "engine/core/retired_tables.hpp"
#include "engine/voice/super_stack.hpp"
#include "engine/core/voice_setting_ramps.hpp"

namespace tamberline::engine {

// The voice's seven envelopes: the two noise envelopes, then the five general ones.
inline constexpr std::size_t voice_envelope_count = noise_count + envelope_count;
inline constexpr std::size_t noise_envelope_index(std::size_t source) { return source; }
inline constexpr std::size_t general_envelope_index(std::size_t k) { return noise_count + k; }
inline constexpr std::size_t amplitude_envelope_index = general_envelope_index(0);

inline constexpr std::size_t meter_count = oscillator_count + noise_count;
inline constexpr std::uint8_t no_mod_sum = 255;  // a route whose destination nothing reads

// The special source of an oscillator slot. `kind` says which member plays (source_kind_*);
// every member keeps its storage whatever the kind, so a refresh can switch kinds without
// allocating. Only the slot that always holds the string gets delay lines; a string asked of
// another slot stays silent.
struct SpecialSource {
    std::uint8_t kind = source_kind_table;  // table: no special source
    SuperStack stack;
    KarplusString string;
    FmOperatorSet fm;
};

struct OscillatorState {
    SpecialSource source;
    bool has_table = false;
    std::uint8_t shape = 0;          // basic shape code without a table
    float table_position = 127.5f;
    SharedWavetable table;           // the voice's reference to the slot's wavetable
    Envelope env;
    std::uint64_t mip_level = 0;
    float level = 0.0f;
    float pan = 0.0f;                // −1..1
    float pan_left = 0.0f;           // sqrt((1 − pan) / 2)
    float pan_right = 0.0f;          // sqrt((1 + pan) / 2)
    float width = 0.5f;              // 0.02..0.98
    float pitch_value = 0.0f;        // semitones, ratio or Hz by pitch_mode
    float phase = 0.0f;
    float phase_inc = 0.0f;          // cycles per sample
    float sync_phase = 0.0f;
    float feedback = 0.0f;           // 0..1
    float prev_out = 0.0f;
    float keytrack = 1.0f;           // −2..2
    float mod_sign = 0.0f;
    float initial_level = 0.0f;      // 0..128
    float env_level = 0.0f;          // −128..128
    float velocity_amount = 0.0f;    // −64..64
    float polyat_amount = 0.0f;      // −64..64
    float cached_freq = 0.0f;        // increment the mip level was chosen for
    float checked_increment = 0.0f;  // the last increment compared with cached_freq
    bool on = false;
    bool invert = false;
    std::uint8_t pitch_mode = 0;
    std::uint8_t env_source = 0;     // 0 own envelope, 1..3 general envelope 1..3
    std::uint8_t mode = 1;           // what the slot does as a modulator
};

// Which slots take part in each step of the oscillator stage.
struct SlotRoles {
    FixedVector<std::uint8_t, oscillator_count> carriers;        // the algorithm's carriers
    FixedVector<std::uint8_t, oscillator_count> modulators;      // plain slots that are not carriers and act
    FixedVector<std::uint8_t, oscillator_count> width_modulators; // modulators in pulse-width mode
    FixedVector<std::uint8_t, oscillator_count> square_carriers;  // carriers of the plain square
    FixedVector<std::uint8_t, oscillator_count> heard;            // on, and a carrier or a special source
    FixedVector<std::uint8_t, oscillator_count> on;               // every slot that is on
};

struct LfoRoute {
    std::uint8_t dest = 0;  // 0 off, 1 pitch, 2 cutoff, 3 reso, 4 vca, 5 pan, 6 wave
    float amount = 0.0f;
};

struct Voice {
    std::array<bool, oscillator_count> slot_on{};  // carriers of the configuration's algorithm
    FixedVector<ModRoute, max_route_count> routes;
    std::array<std::uint8_t, max_route_count> route_sums{};  // the sum each route adds into
    std::array<OscillatorState, oscillator_count> oscs;
    std::array<NoiseSettings, noise_count> noise_settings{};
    DigitalFilterSettings dfilter_settings;
    std::array<Envelope, voice_envelope_count> envs{};
    std::array<DigitalFilter, 2> dfilters{};  // left, right
    std::array<AnalogFilter, 2> afilters{};
    std::array<LfoRoute, lfo_count> lfo_routes{};
    SharedBasicWaveTables tables;
    std::array<NoiseGenerator, noise_count> noise_gens{};
    std::uint64_t sample_count = 0;
    std::array<float, oscillator_count> base_pitch{};
    std::array<float, meter_count> meters{};
    VcaSettings vca_settings;
    AnalogFilterSettings afilter_settings;
    std::array<Lfo, lfo_count> lfos{};
    float pitch = 0.0f;      // semitones; the glide target
    float velocity = 0.0f;
    float pan = 0.5f;
    float fm_depth = 0.0f;
    float ring_depth = 0.0f;
    float scan_position = 127.5f;
    float sample_rate = 44100.0f;
    float analog_amount = 0.0f;
    float analog_power_in = 0.0f;
    float analog_power_out = 0.0f;
    float retune_pitch = 0.0f;
    float poly_pressure = 0.0f;
    float ring_phase = 0.0f;
    float fade_gain = 1.0f;
    float fade_step = 0.0f;  // 0 = no fade
    // On, every frame steps its own envelopes and works out its own controls, even where a chunk
    // could step them ahead or keep its first frame's: the reference the render tests hold the
    // chunked render to.
    bool frame_by_frame = false;
    ControllerBlock controllers;
    float note_random = 0.0f;
    std::array<float, lfo_count> lfo_rates{};
    std::array<float, lfo_count> lfo_depths{};
    std::array<float, lfo_count> lfo_levels{};
    float mpe_bend = 0.0f;
    float mpe_timbre = 0.0f;
    float mpe_timbre_raw = 0.5f;
    float step_mod = 0.0f;
    float glide_offset = 0.0f;
    float glide_coef = 0.0f;
    VoiceSettingRamps setting_ramps;  // settings gliding after a configuration swap
    bool released = false;
    std::uint8_t note = 0;
    std::uint8_t channel = 0;
    // The render's last cutoff settings (0..128 scale) and their frequencies, so that a cutoff
    // that stands still costs no power function. Pure functions of the setting: never stale.
    std::array<float, 2> cutoff_setting_cache{std::numeric_limits<float>::quiet_NaN(),
                                              std::numeric_limits<float>::quiet_NaN()};
    std::array<float, 2> cutoff_hz_cache{};
    // The last output pan and its left and right gains, √(1 − pan) and √pan.
    float pan_gain_for = std::numeric_limits<float>::quiet_NaN();
    float pan_gain_left = 0.0f;
    float pan_gain_right = 0.0f;
    // Which modulators something reads under the current settings; the others only advance
    // their state, decided again whenever the settings change (read_modulators).
    std::array<bool, voice_envelope_count> env_read{};
    std::array<bool, oscillator_count> osc_env_read{};
    std::array<bool, lfo_count> lfo_read{};
    // The same but for a filter whose envelope or LFO amount is 0 with no route to move it: its
    // term is then ±0 whatever the modulator gives. Holds while no setting ramp runs.
    std::array<bool, voice_envelope_count> env_read_settled{};
    std::array<bool, lfo_count> lfo_read_settled{};
    // The slots by role under the current settings, in slot order (plan_slot_roles).
    SlotRoles slot_roles;

    Voice() = default;
    // Storage for notes at rates up to `max_sample_rate`: the string slot's delay lines.
    explicit Voice(float max_sample_rate);
};

// What a voice takes from the running configuration: a view that copies nothing, valid while
// the configuration and the tables it names live.
struct VoiceSnapshot {
    const EngineConfig& config;
    const SharedBasicWaveTables& tables;
    std::span<const ModRoute> routes;  // at most max_route_count; routes beyond are not used
    std::array<const EnvelopeSettings*, voice_envelope_count> envelopes;
};

VoiceSnapshot voice_snapshot(const EngineConfig& config, const SharedBasicWaveTables& tables);

// The pitch of a note in semitones: note + tuning cents / 100 + global pitch.
float note_pitch(const EngineConfig& config, std::uint8_t note);

// An oscillator's frequency in Hz for the pitch P (semitones) by its pitch mode: semitone offset,
// frequency ratio or fixed frequency; keytrack is clamped to −2..2.
float oscillator_frequency(std::uint8_t pitch_mode, float pitch_value, float keytrack, float pitch);

// Starts `voice` for a note, in its existing storage. References to wavetables the voice held
// and the configuration no longer names go to `retired`.
void build_voice(Voice& voice, const EngineConfig& config, const SharedBasicWaveTables& tables, std::uint8_t note,
                 float velocity, std::uint8_t channel, std::optional<float> last_pitch, float step_mod,
                 RetiredTables& retired);

// Brings a sounding voice to a new configuration in place: its settings, filters, oscillators
// and sources follow the snapshot; its pitch, phases, envelope stages and memories stay.
void refresh_voice(Voice& voice, const VoiceSnapshot& snapshot, RetiredTables& retired);

// Legato: moves a sounding voice to another note and pitch, gliding when `glide` (seconds) is
// above 0.0005; nothing restarts.
void retune_voice(Voice& voice, std::uint8_t note, float pitch, float glide);

// Moves every envelope of the voice into its release.
void release_voice(Voice& voice);

// Released with its amplitude envelope idle, or at the end of a steal fade.
bool voice_finished(const Voice& voice);

}  // namespace tamberline::engine
