#pragma once
// The engine before the voice speed-up playing a benchmark sound (see reference_engine.cmake).
#include <memory>
#include <span>

#include "bench/render_sound_codes.hpp"

namespace reference_render {

class Render {
public:
    virtual ~Render() = default;
    virtual void block(std::span<float> left, std::span<float> right) = 0;
};

std::unique_ptr<Render> start(render_sound::Code code);

}  // namespace reference_render
