#include "host/wav_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamberline::host {

namespace {

void put_u32(std::vector<char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::vector<char>& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put_tag(std::vector<char>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::int16_t pcm16_from_float(float sample) {
    if (std::isnan(sample)) return 0;
    const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::vector<char> pcm16_stereo_wav(std::span<const float> left, std::span<const float> right, std::uint32_t rate) {
    const std::size_t frames = std::min(left.size(), right.size());
    const auto data_bytes = static_cast<std::uint32_t>(frames * 4);
    std::vector<char> out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 2);
    put_u32(out, rate);
    put_u32(out, rate * 4);
    put_u16(out, 4);
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (std::size_t k = 0; k < frames; ++k) {
        put_u16(out, static_cast<std::uint16_t>(pcm16_from_float(left[k])));
        put_u16(out, static_cast<std::uint16_t>(pcm16_from_float(right[k])));
    }
    return out;
}

}  // namespace tamberline::host
