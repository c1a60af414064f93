#include "host/wav_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamberline::host {

namespace {

// Little-endian fields written at a position of a buffer already sized: growing the vector field by
// field trips GCC's -O3 overflow analysis (a false alarm, but the stock release build must pass).
char* put_u32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = static_cast<char>((v >> (8 * i)) & 0xff);
    return at;
}
char* put_u16(char* at, std::uint16_t v) {
    *at++ = static_cast<char>(v & 0xff);
    *at++ = static_cast<char>(v >> 8);
    return at;
}
char* put_tag(char* at, const char (&tag)[5]) { return std::copy(tag, tag + 4, at); }

}  // namespace

std::int16_t pcm16_from_float(float sample) {
    if (std::isnan(sample)) return 0;
    const float scaled = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

std::vector<char> pcm16_stereo_wav(std::span<const float> left, std::span<const float> right, std::uint32_t rate) {
    const std::size_t frames = std::min(left.size(), right.size());
    const auto data_bytes = static_cast<std::uint32_t>(frames * 4);
    std::vector<char> out(44 + std::size_t{data_bytes});
    char* at = put_tag(out.data(), "RIFF");
    at = put_u32(at, 36 + data_bytes);
    at = put_tag(at, "WAVE");
    at = put_tag(at, "fmt ");
    at = put_u32(at, 16);
    at = put_u16(at, 1);  // PCM
    at = put_u16(at, 2);
    at = put_u32(at, rate);
    at = put_u32(at, rate * 4);
    at = put_u16(at, 4);
    at = put_u16(at, 16);
    at = put_tag(at, "data");
    at = put_u32(at, data_bytes);
    for (std::size_t k = 0; k < frames; ++k) {
        at = put_u16(at, static_cast<std::uint16_t>(pcm16_from_float(left[k])));
        at = put_u16(at, static_cast<std::uint16_t>(pcm16_from_float(right[k])));
    }
    return out;
}

}  // namespace tamberline::host
