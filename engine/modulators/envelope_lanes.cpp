#include "engine/modulators/envelope.hpp"

namespace tamberline::engine {

void envelope_step_many(std::span<Envelope* const> envelopes, std::size_t frames, std::span<float* const> outs) {
    envelope_step_many_baseline(envelopes, frames, outs);
}

void envelope_step_many_baseline(std::span<Envelope* const> envelopes, std::size_t frames,
                                 std::span<float* const> outs) {
    for (std::size_t j = 0; j < envelopes.size(); ++j)
        if (envelopes[j] != nullptr) envelope_step_frames(*envelopes[j], {outs[j], frames});
}

}  // namespace tamberline::engine
