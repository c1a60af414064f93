/*
 * Checks a WAV file held in memory and extracts its samples as whole wavetable frames. The path
 * version reads the bytes under a size limit and hands them to the parser, which walks the chunks
 * in file order. It remembers the format fields as it passes them, and the first data chunk ends
 * the walk, so the format must come before the data.
 */
#include "host/wavetable_wav.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/bounded_file_read.hpp"

namespace tamberline::host {
namespace {

constexpr std::uint16_t IEEE_FLOAT_TAG = 3;

// Does no bounds check: the caller must know that the tag's bytes lie inside the file.
bool has_tag(std::span<const std::byte> file, std::size_t at, std::string_view tag) {
    return std::memcmp(file.data() + at, tag.data(), tag.size()) == 0;
}

// Assembles the bytes with shifts, lowest first, so the result depends on neither the host's byte
// order nor alignment.
std::uint32_t read_u32(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
           static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

std::uint16_t read_u16(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned>(file[at]) |
                                      static_cast<unsigned>(file[at + 1]) << 8);
}

// The zero defaults make a data chunk with no format ahead of it fail on the tag check.
struct FormatFields {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
};

std::expected<WavetableFrames, std::string> read_samples(std::span<const std::byte> body,
                                                         const FormatFields& format) {
    if (format.tag != IEEE_FLOAT_TAG) {
        return std::unexpected("unsupported format tag " + std::to_string(format.tag) +
                               " (expected 3 = IEEE float)");
    }
    if (format.bits != 32) {
        return std::unexpected("unsupported bit depth " + std::to_string(format.bits) + " (expected 32)");
    }
    if (format.channels != 1) {
        return std::unexpected("unsupported channel count " + std::to_string(format.channels) +
                               " (expected 1)");
    }
    // Whole samples only: 8192 bytes make 2048 samples, one frame, and a remainder of one to three
    // bytes is dropped by the division.
    const std::size_t sample_count = body.size() / 4;
    if (sample_count % WAVETABLE_FRAME_SIZE != 0) {
        return std::unexpected("sample count " + std::to_string(sample_count) +
                               " is not a multiple of 2048");
    }
    // The engine needs at least one frame to read.
    if (sample_count == 0) return std::unexpected(std::string("data chunk holds no samples"));
    WavetableFrames frames;
    frames.samples.resize(sample_count);
    for (std::size_t i = 0; i < sample_count; ++i) {
        const float sample = std::bit_cast<float>(read_u32(body, 4 * i));
        // One NaN or infinity would spread to every harmonic of its frame in the later analysis,
        // so it refuses the file.
        if (!std::isfinite(sample)) {
            return std::unexpected("sample " + std::to_string(i) + " is not a finite number");
        }
        frames.samples[i] = sample;
    }
    frames.frame_count = sample_count / WAVETABLE_FRAME_SIZE;
    return frames;
}

}  // namespace

std::expected<WavetableFrames, std::string> parse_wavetable_wav(std::span<const std::byte> file) {
    if (file.size() < 12 || !has_tag(file, 0, "RIFF") || !has_tag(file, 8, "WAVE")) {
        return std::unexpected(std::string("not a RIFF/WAVE file"));
    }
    FormatFields format;
    // 64-bit offsets: a declared size near 4 GiB cannot wrap past the end of the file.
    std::uint64_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint64_t size = read_u32(file, at + 4);
        const std::uint64_t body = at + 8;
        // A chunk that claims more bytes than remain ends the walk, and the file is reported as
        // having no data chunk.
        if (body + size > file.size()) break;
        if (has_tag(file, at, "data")) return read_samples(file.subspan(body, size), format);
        if (has_tag(file, at, "fmt ") && size >= 16) {
            format.tag = read_u16(file, body);
            format.channels = read_u16(file, body + 2);
            format.bits = read_u16(file, body + 14);
        }
        // Chunks are padded to even length: one of 5 bytes with its body at 20 is followed by the
        // next header at 26.
        at = body + size + (size % 2);
    }
    return std::unexpected(std::string("no data chunk found"));
}

std::expected<WavetableFrames, std::string> read_wavetable_wav(const std::filesystem::path& path) {
    auto bytes = read_regular_file(path, WAVETABLE_FILE_MAX_BYTES);
    if (!bytes) {
        switch (bytes.error().failure) {
        case FileReadFailure::NotRegularFile: return std::unexpected(std::string("I/O error: not a regular file"));
        case FileReadFailure::TooLarge: return std::unexpected(std::string("file is larger than 64 MiB"));
        case FileReadFailure::SystemError: break;
        }
        return std::unexpected("I/O error: " + bytes.error().system_text);
    }
    return parse_wavetable_wav(*bytes);
}

}  // namespace tamberline::host
