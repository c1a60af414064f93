/*
 * Shared helpers that turn float samples into WAV bytes and put them on disk. WavFile collects
 * chunks in call order and bytes() wraps them in the RIFF header, so the calls can be chained in
 * one expression. The chunks are not validated, which lets tests build malformed files with the
 * same calls as valid ones.
 */
#pragma once
// Real files for the wavetable tests: a temporary folder that removes itself, and WAV files
// built chunk by chunk.
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/temporary_folder.hpp"

namespace tamberline::host::testing {

using tamberline::testing::TemporaryFolder;

// Creates missing parent folders first, so tests can name a deep path directly. An existing file
// is replaced. The stream is flushed and closed on return, so the file can be read at once.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void append_u32(std::string& bytes, std::uint32_t value) {
    // Lowest byte first, as RIFF requires, whatever the byte order of the machine: 0x01020304 is
    // written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void append_u16(std::string& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

inline std::string float_bytes(std::span<const float> samples) {
    std::string bytes;
    // Copies the bit pattern, so NaN and infinity reach the file unchanged.
    for (const float sample : samples) append_u32(bytes, std::bit_cast<std::uint32_t>(sample));
    return bytes;
}

// A RIFF/WAVE file assembled from chunks; the RIFF size is filled in by bytes().
class WavFile {
public:
    WavFile& chunk(std::string_view id, std::string_view body, bool pad_odd = true) {
        body_.append(id);
        append_u32(body_, static_cast<std::uint32_t>(body.size()));
        body_.append(body);
        // RIFF aligns chunks to even offsets. The pad byte is not counted in the declared size: a
        // 3-byte body declares 3 but occupies 4. Passing false leaves it out to build a misaligned
        // file.
        if (pad_odd && body.size() % 2 == 1) body_.push_back('\0');
        return *this;
    }
    // A chunk header that declares `declared_size` bytes, followed by `body` only.
    WavFile& chunk_declaring(std::string_view id, std::uint32_t declared_size, std::string_view body) {
        body_.append(id);
        append_u32(body_, declared_size);
        body_.append(body);
        return *this;
    }
    WavFile& format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits,
                    std::string_view extension = {}) {
        std::string body;
        append_u16(body, tag);
        append_u16(body, channels);
        append_u32(body, 48000);
        // Bytes per second, then bytes per sample frame: mono with 32 bits gives 192000 and 4.
        append_u32(body, 48000u * channels * bits / 8);
        append_u16(body, static_cast<std::uint16_t>(channels * bits / 8));
        append_u16(body, bits);
        body.append(extension);
        return chunk("fmt ", body);
    }
    WavFile& float_format() { return format(3, 1, 32); }
    WavFile& data(std::span<const float> samples) { return chunk("data", float_bytes(samples)); }
    std::string bytes() const {
        std::string file = "RIFF";
        // The RIFF size leaves out its own 8-byte header but counts the four bytes of `WAVE`. One
        // mono frame of 2048 floats has a body of 24 + 8200 bytes, so 8228 is written for a file
        // of 8236.
        append_u32(file, static_cast<std::uint32_t>(4 + body_.size()));
        file.append("WAVE");
        file.append(body_);
        return file;
    }

private:
    std::string body_;
};

// `frames` cycles of sin(2π·n/2048) scaled by `gain`.
inline std::vector<float> sine_frames(std::size_t frames, float gain = 1.0f) {
    std::vector<float> samples(frames * 2048);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The modulo restarts the phase in each frame, so the frames are identical bit for bit
        // instead of drifting with rounding.
        samples[i] = gain * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(i % 2048) / 2048.0));
    }
    return samples;
}

}  // namespace tamberline::host::testing
