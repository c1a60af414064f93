#pragma once
// One super stack rendering blocks of frames for the stack benchmark. The same code builds it on
// the engine before the voice speed-up (bench/reference/), so its set-up is plain numbers outside
// the engine's namespace.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/tables/basic_wave_tables.hpp"
#include "engine/voice/super_stack.hpp"

namespace stack_bench {

inline constexpr float rate = 48000.0f;
inline constexpr std::size_t block_frames = 256;

struct Setup {
    std::uint8_t shape = 2;  // basic wave code
    bool moving = false;     // a vibrato on the pitch and a swept detune route, both every frame
};

}  // namespace stack_bench

namespace tamberline::engine::bench {

class StackRun {
public:
    explicit StackRun(stack_bench::Setup setup) {
        prepare_basic_tables(stack_bench::rate);
        tables_ = basic_tables_for_rate(stack_bench::rate);
        PatchOscillator osc = default_patch_oscillator(3);
        osc.basic_wave = setup.shape;
        constexpr float frequency = 220.0f;
        make_super_stack(stack_, osc, frequency, stack_bench::rate);
        seed_stack_phases(stack_, 1, 57, 3);
        for (std::size_t i = 0; i < stack_bench::block_frames; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(stack_bench::block_frames);
            const float wobble = setup.moving ? std::sin(6.2831853f * t) : 0.0f;
            increments_.push_back(frequency / stack_bench::rate * (1.0f + 0.004f * wobble));
            detune_mods_.push_back(0.2f * wobble);
        }
    }

    // `form` is super_stack_sample or another form with its arguments.
    template <class Form>
    void render(std::span<float> left, std::span<float> right, Form form) {
        for (std::size_t i = 0; i < left.size(); ++i) {
            const StereoSample s = form(stack_, tables_.get(), increments_[i], detune_mods_[i]);
            left[i] = s.left;
            right[i] = s.right;
        }
    }

    // The same frames `chunk` at a time through `form`, super_stack_samples or another form with
    // its arguments.
    template <class ChunkForm>
    void render_chunks(std::span<float> left, std::span<float> right, std::size_t chunk, ChunkForm form) {
        std::vector<StereoSample>& out = chunk_out_;
        out.resize(chunk);
        for (std::size_t at = 0; at < left.size(); at += chunk) {
            const std::size_t n = std::min(chunk, left.size() - at);
            form(stack_, tables_.get(), std::span<const float>(increments_).subspan(at, n),
                 std::span<const float>(detune_mods_).subspan(at, n), std::span<StereoSample>(out).first(n));
            for (std::size_t i = 0; i < n; ++i) {
                left[at + i] = out[i].left;
                right[at + i] = out[i].right;
            }
        }
    }

private:
    SharedBasicWaveTables tables_;
    std::vector<StereoSample> chunk_out_;
    SuperStack stack_;
    std::vector<float> increments_;
    std::vector<float> detune_mods_;
};

}  // namespace tamberline::engine::bench
