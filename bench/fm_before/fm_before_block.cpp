/*
 * Keeps an FM operator set behind a type its header only declares: make_default_operators fills
 * and resets one, and render_block then draws samples from it.
 */
#include "bench/fm_before/fm_before_block.hpp"

#include "engine/voice/fm_operators.hpp"

namespace fm_before {

struct Operators {
    tamberline::engine::FmOperatorSet set;
};

std::unique_ptr<Operators, void (*)(Operators*)> make_default_operators(float sample_rate, float feedback) {
    using namespace tamberline::engine;
    auto* operators = new Operators;
    PatchOscillator settings = default_patch_oscillator(7);
    settings.special_params[0] = feedback;
    make_fm_operators(operators->set, settings, sample_rate);
    reset_fm_operators(operators->set);
    // The deleter is made here, where Operators is complete, since callers see only its
    // declaration.
    return {operators, [](Operators* p) { delete p; }};
}

float render_block(Operators& operators, float frequency, std::size_t count) {
    // Every sample goes into the returned sum; a count of 0 gives 0.
    float sum = 0.0f;
    for (std::size_t i = 0; i < count; ++i) sum += tamberline::engine::fm_sample(operators.set, frequency, false);
    return sum;
}

}  // namespace fm_before
