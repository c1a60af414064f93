// Compiled against the old engine's headers, whose namespace is renamed; the interface names no
// engine type, so both engines link into one program.
#include "bench/reference/reference_render.hpp"

#include "bench/engine_render_sounds.hpp"

namespace reference_render {
namespace {

class OldRender final : public Render {
public:
    explicit OldRender(render_sound::Code code) : run_(code) {}
    void block(std::span<float> left, std::span<float> right) override { run_.render(left, right); }

private:
    tamberline::engine::bench::SoundRun run_;
};

}  // namespace

std::unique_ptr<Render> start(render_sound::Code code) { return std::make_unique<OldRender>(code); }

}  // namespace reference_render
