// Compiled against the old engine's headers, whose namespace is renamed; the interface names no
// engine type, so both engines link into one program.
#include "bench/speed_before/speed_before_render.hpp"

#include "bench/engine_render_sounds.hpp"
#include "bench/patch_engine_run.hpp"

namespace speed_before {
namespace {

template <class Run>
class OldRender final : public Render {
public:
    template <class... Args>
    explicit OldRender(Args&&... args) : run_(std::forward<Args>(args)...) {}
    void block(std::span<float> left, std::span<float> right) override { run_.render(left, right); }

private:
    Run run_;
};

}  // namespace

std::unique_ptr<Render> start(render_sound::Code code) {
    return std::make_unique<OldRender<tamberline::engine::bench::SoundRun>>(code);
}

std::unique_ptr<Render> start_patch(std::string_view params_json, const std::filesystem::path& data_folder, float rate) {
    return std::make_unique<OldRender<tamberline::engine::bench::PatchRun>>(params_json, data_folder, rate);
}

}  // namespace speed_before
