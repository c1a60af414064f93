/*
 * Checks the WAV reader at two levels: parse() runs the parser on bytes held in memory, and the
 * last test reads real paths from disk. Two tables list layouts that must load and layouts that
 * must be refused with an exact message. Accepted samples must come back bit for bit equal in
 * value, without scaling or clipping. The disk test adds what the parser cannot see: missing
 * files, other kinds of file and the size limit.
 */
#include "host/wavetable_wav.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>

#include "host/tests/wavetable_test_files.hpp"

namespace tamberline::host {
namespace {

using testing::float_bytes;
using testing::TemporaryFolder;
using testing::WavFile;
using testing::write_file;

// Views the string's bytes without copying them; the string must stay alive during the call.
std::expected<WavetableFrames, std::string> parse(const std::string& bytes) {
    return parse_wavetable_wav(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

std::vector<float> ramp(std::size_t count) {
    std::vector<float> samples(count);
    // Neighbouring samples differ, so data read from a wrong offset cannot pass for the right
    // samples.
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i) * 0.001f - 1.0f;
    return samples;
}

TEST(WavetableWav, AcceptedLayouts) {
    const auto one = ramp(2048);
    const auto two = ramp(4096);
    auto loud = ramp(2048);
    loud[7] = 3.5f;  // values above 1 load unchanged
    struct Case {
        const char* name;
        std::string file;
        const std::vector<float>* samples;
    };
    // In each row the reader has to get past one oddity and still find the same samples. A 4-byte
    // fmt is too short to count, the last fmt before the data decides, and two stray bytes after
    // 8192 bytes of floats are dropped. The chunk after the data declares an impossible size,
    // which does no harm because reading has ended by then. The rows point at the vectors above,
    // which must outlive the table.
    const std::vector<Case> cases = {
        {"plain", WavFile().float_format().data(one).bytes(), &one},
        {"two frames", WavFile().float_format().data(two).bytes(), &two},
        {"LIST between", WavFile().float_format().chunk("LIST", "INFOabcd").data(one).bytes(), &one},
        {"odd chunk with pad byte", WavFile().chunk("junk", "abc").float_format().data(one).bytes(), &one},
        {"format extension", WavFile().format(3, 1, 32, std::string("\0\0", 2)).data(one).bytes(), &one},
        {"short fmt skipped", WavFile().chunk("fmt ", "abcd").float_format().data(one).bytes(), &one},
        {"later fmt overrides", WavFile().format(1, 2, 16).float_format().data(one).bytes(), &one},
        {"trailing bytes of data ignored", WavFile().float_format().chunk("data", float_bytes(one) + "xy").bytes(), &one},
        {"chunks after data unread", WavFile().float_format().data(one).chunk_declaring("LIST", 0xFFFFFFFF, "").bytes(), &one},
        {"values above one", WavFile().float_format().data(loud).bytes(), &loud},
    };
    for (const auto& c : cases) {
        const auto frames = parse(c.file);
        ASSERT_TRUE(frames) << c.name << ": " << frames.error();
        // 2048 samples make one frame, so `two` with 4096 samples must report 2.
        EXPECT_EQ(frames->frame_count, c.samples->size() / 2048) << c.name;
        EXPECT_EQ(frames->samples, *c.samples) << c.name;
    }
}

TEST(WavetableWav, RefusalsAndTheirMessages) {
    const auto one = ramp(2048);
    auto with_nan = one;
    with_nan[5] = std::numeric_limits<float>::quiet_NaN();
    auto with_infinity = one;
    with_infinity[2047] = -std::numeric_limits<float>::infinity();
    // The broken headers are made from this valid file by changing or cutting single places, so
    // nothing else can cause the refusal.
    const std::string valid = WavFile().float_format().data(one).bytes();
    std::string rifx = valid;
    rifx[3] = 'X';
    std::string wave = valid;
    // The form type starts at byte 8, after the RIFF tag and its size. The tag is case-sensitive.
    wave[8] = 'w';
    struct Case {
        const char* name;
        std::string file;
        const char* message;
    };
    // Each message tells how far the reader got. Cuts at 11 and 19 bytes fall just inside the
    // 12-byte file header and the first 8-byte chunk header. A size of 0xFFFFFFFF must end the
    // search and not wrap the position back into the file. Without its pad byte, an odd chunk
    // makes the reader skip the first letter of the next id, so no later chunk is recognised. With
    // fmt after data the tag is still 0 when the data is reached.
    const std::vector<Case> cases = {
        {"empty", "", "not a RIFF/WAVE file"},
        {"eleven bytes", valid.substr(0, 11), "not a RIFF/WAVE file"},
        {"wrong RIFF tag", rifx, "not a RIFF/WAVE file"},
        {"wrong WAVE tag", wave, "not a RIFF/WAVE file"},
        {"header only", valid.substr(0, 12), "no data chunk found"},
        {"partial chunk header", valid.substr(0, 19), "no data chunk found"},
        {"no data chunk", WavFile().float_format().chunk("LIST", "abcd").bytes(), "no data chunk found"},
        {"data runs past the end", WavFile().float_format().chunk_declaring("data", 8196, float_bytes(one)).bytes(),
         "no data chunk found"},
        {"chunk size near 4 GiB", WavFile().chunk_declaring("LIST", 0xFFFFFFFF, "abcd").float_format().data(one).bytes(),
         "no data chunk found"},
        {"odd chunk without pad byte", WavFile().chunk("junk", "abc", false).float_format().data(one).bytes(),
         "no data chunk found"},
        {"fmt after data", WavFile().data(one).float_format().bytes(),
         "unsupported format tag 0 (expected 3 = IEEE float)"},
        {"16-bit PCM", WavFile().format(1, 1, 16).data(one).bytes(),
         "unsupported format tag 1 (expected 3 = IEEE float)"},
        {"extensible", WavFile().format(65534, 1, 32).data(one).bytes(),
         "unsupported format tag 65534 (expected 3 = IEEE float)"},
        {"64-bit float", WavFile().format(3, 1, 64).data(one).bytes(), "unsupported bit depth 64 (expected 32)"},
        {"stereo", WavFile().format(3, 2, 32).data(one).bytes(), "unsupported channel count 2 (expected 1)"},
        {"3000 samples", WavFile().float_format().data(ramp(3000)).bytes(),
         "sample count 3000 is not a multiple of 2048"},
        {"zero frames", WavFile().float_format().chunk("data", "abc").bytes(), "data chunk holds no samples"},
        {"not a number", WavFile().float_format().data(with_nan).bytes(), "sample 5 is not a finite number"},
        {"infinite", WavFile().float_format().data(with_infinity).bytes(), "sample 2047 is not a finite number"},
    };
    for (const auto& c : cases) {
        const auto frames = parse(c.file);
        // Fatal, because error() may only be read when parsing failed.
        ASSERT_FALSE(frames) << c.name;
        EXPECT_EQ(frames.error(), c.message) << c.name;
    }
}

// The checks on file type and size come before the content is read, so each refusal here has its
// own message.
TEST(WavetableWav, ReadsOnlyRegularFilesOfBoundedSize) {
    const TemporaryFolder folder;
    const auto one = ramp(2048);
    write_file(folder.path() / "good.wav", WavFile().float_format().data(one).bytes());
    const auto good = read_wavetable_wav(folder.path() / "good.wav");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(good->samples, one);

    EXPECT_EQ(read_wavetable_wav(folder.path() / "missing.wav").error(), "I/O error: No such file or directory");
    std::filesystem::create_directories(folder.path() / "folder.wav");
    EXPECT_EQ(read_wavetable_wav(folder.path() / "folder.wav").error(), "I/O error: not a regular file");
    // A pipe without a writer would block a plain read forever.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe.wav").c_str(), 0600), 0);
    EXPECT_EQ(read_wavetable_wav(folder.path() / "pipe.wav").error(), "I/O error: not a regular file");

    // Sparse files: the size is refused before anything is read.
    const auto at_limit = folder.path() / "limit.wav";
    // The file starts with a valid tag but holds zeros where `WAVE` belongs, since resize_file
    // fills the added space with zeros.
    write_file(at_limit, "RIFF");
    std::filesystem::resize_file(at_limit, WAVETABLE_FILE_MAX_BYTES);
    // A file of exactly the limit passes the size check, so the refusal comes from the parser; one
    // byte more is refused for its size.
    EXPECT_EQ(read_wavetable_wav(at_limit).error(), "not a RIFF/WAVE file");
    std::filesystem::resize_file(at_limit, WAVETABLE_FILE_MAX_BYTES + 1);
    EXPECT_EQ(read_wavetable_wav(at_limit).error(), "file is larger than 64 MiB");
}

}  // namespace
}  // namespace tamberline::host
