#pragma once
// The engine as it stood before the moving sounds' render was made cheaper, playing a benchmark
// sound or a patch (see speed_before.cmake).
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "bench/render_sound_codes.hpp"

namespace speed_before {

class Render {
public:
    virtual ~Render() = default;
    virtual void block(std::span<float> left, std::span<float> right) = 0;
};

std::unique_ptr<Render> start(render_sound::Code code);
std::unique_ptr<Render> start_patch(std::string_view params_json, const std::filesystem::path& data_folder, float rate);

}  // namespace speed_before
