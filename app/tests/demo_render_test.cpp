/*
 * Renders the demo to memory and to disk and pins down the exact size, the silent stretches and
 * the error texts. render_demo_wav answers the whole WAV image, which the first test reads with
 * memcpy and sample_at; render_demo writes to a path and answers success or an error text, which
 * the other tests compare word for word. The disk tests work in a folder named with the process
 * id, so test processes running at once do not share files, and remove it at the end.
 */
#include "app/demo_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;

// Skips the 44-byte header, then 4 bytes per frame (two 16-bit channels): channel 1 of frame 10
// starts at 44 + 40 + 2 = 86. The bytes are taken in the machine's own order, which fits WAV on a
// little-endian host. Nothing checks the range, so the caller keeps the frame inside the data.
std::int16_t sample_at(const std::vector<char>& wav, std::size_t frame, int channel) {
    std::int16_t s;
    std::memcpy(&s, wav.data() + 44 + frame * 4 + static_cast<std::size_t>(channel) * 2, 2);
    return s;
}

TEST(DemoRender, FixedSizeHeaderAndSilentHalfSlots) {
    const auto wav = render_demo_wav(params::default_synth_params(), {});
    // Three seconds at 44100 frames of 4 bytes make 529200 bytes, and the header adds 44.
    ASSERT_EQ(wav.size(), 529244u);
    EXPECT_EQ(std::string(wav.data(), 4), "RIFF");
    std::uint32_t riff = 0, rate = 0, data = 0;
    // The RIFF size at offset 4 leaves out the first 8 bytes, hence 529244 - 8 = 529236; the data
    // size at offset 40 counts the samples alone.
    std::memcpy(&riff, wav.data() + 4, 4);
    std::memcpy(&rate, wav.data() + 24, 4);
    std::memcpy(&data, wav.data() + 40, 4);
    EXPECT_EQ(riff, 529236u);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(data, 529200u);
    bool sounding = false;
    for (std::size_t slot = 0; slot < 12; ++slot) {
        // One non-zero left sample anywhere in the twelve slots is enough here, since a waveform
        // passes through zero even while it sounds.
        for (std::size_t f = slot * demo_slot_frames; f < slot * demo_slot_frames + demo_sounding_frames; ++f)
            sounding = sounding || sample_at(wav, f, 0) != 0;
        // The rest of the slot must be exactly zero in both channels, so a release tail running
        // past the sounding frames fails at its first frame.
        for (std::size_t f = slot * demo_slot_frames + demo_sounding_frames; f < (slot + 1) * demo_slot_frames; ++f) {
            ASSERT_EQ(sample_at(wav, f, 0), 0) << f;
            ASSERT_EQ(sample_at(wav, f, 1), 0) << f;
        }
    }
    EXPECT_TRUE(sounding);

    // With every oscillator and noise source off the length stays the same and each byte after the
    // header is zero, so neither dither nor an offset may be added.
    params::SynthParams silent;
    for (auto& osc : silent.oscs) osc.on = false;
    for (auto& n : silent.noise) n.on = false;
    const auto quiet = render_demo_wav(silent, {});
    ASSERT_EQ(quiet.size(), 529244u);
    for (std::size_t i = 44; i < quiet.size(); ++i) ASSERT_EQ(quiet[i], 0) << i;
}

TEST(DemoRender, WritesExactlyThePathOrTheSystemsWords) {
    AppState state;
    const fs::path dir = fs::temp_directory_path() / ("tamberline-demo-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "demo.wav";
    // The file already holds three bytes; the exact size afterwards shows that it was replaced,
    // not appended to.
    std::ofstream(out) << "old";
    ASSERT_TRUE(render_demo(state, out.string()));
    EXPECT_EQ(fs::file_size(out), 529244u);
    // A real audio tool reads it as three seconds of 16-bit stereo at 44.1 kHz.
    std::string info;
    // Needs sox on the path. Its error output is merged in, so when it cannot run, the checks
    // below fail and print the shell's message.
    if (FILE* p = popen(("sox --i '" + out.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) info += buf;
        pclose(p);
    }
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    EXPECT_NE(info.find("Duration       : 00:00:03.00 = 132300 samples"), std::string::npos) << info;
    // A missing parent folder is not created for an arbitrary path; the caller gets the system's
    // own text.
    const auto missing = render_demo(state, (dir / "no" / "such.wav").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(dir / "no"));

    // The default export folder, where the page renders, is made when it is missing.
    ::setenv("TAMBERLINE_DATA_DIR", (dir / "data").c_str(), 1);
    // The state was built before the variable was set, so this folder counts as the default only
    // if it is looked up after that.
    const fs::path exported = dir / "data" / "patches" / "exports" / "tamberline-demo.wav";
    EXPECT_TRUE(render_demo(state, exported.string()));
    ::unsetenv("TAMBERLINE_DATA_DIR");
    EXPECT_EQ(fs::file_size(exported), 529244u);
    fs::remove_all(dir);
}

TEST(DemoRender, RefusesTargetsThatAreNotRegularFilesAndPathsWithANul) {
    AppState state;
    const fs::path dir = fs::temp_directory_path() / ("tamberline-demo-targets-" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id would make the links, the pipe and the
    // bind fail on names already taken.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "kept.wav") << "kept";
    fs::create_symlink(dir / "kept.wav", dir / "link.wav");
    fs::create_symlink(dir / "nowhere.wav", dir / "dangling.wav");
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    // Binding is what creates the socket's node in the folder; nobody needs to listen on it.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short, so the path stays terminated.
    std::strncpy(address.sun_path, (dir / "socket.wav").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::pair<std::string, std::string> refused[] = {
        {"link.wav", "the path names a symbolic link, not a regular file"},
        {"dangling.wav", "the path names a symbolic link, not a regular file"},
        {"pipe.wav", "the path names a named pipe, not a regular file"},
        {"socket.wav", "the path names a socket, not a regular file"},
    };
    for (const auto& [name, text] : refused) {
        // symlink_status looks at the link itself; status would follow it and report the target's
        // type, or nothing found for the dangling one.
        const auto type = fs::symlink_status(dir / name).type();
        const auto written = render_demo(state, (dir / name).string());
        ASSERT_FALSE(written) << name;
        EXPECT_EQ(written.error(), text);
        EXPECT_EQ(fs::symlink_status(dir / name).type(), type) << name << " stays what it was";
    }
    // Still the 4 bytes of "kept", and no nowhere.wav below: neither link was written through.
    EXPECT_EQ(fs::file_size(dir / "kept.wav"), 4u);
    EXPECT_FALSE(fs::exists(dir / "nowhere.wav"));
    EXPECT_EQ(render_demo(state, dir.string()).error(), "Is a directory");
    // A node of the null device's numbers, where the test may make one (as root).
    if (mknod((dir / "device.wav").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_EQ(render_demo(state, (dir / "device.wav").string()).error(), "the path names a device, not a regular file");
        EXPECT_EQ(fs::symlink_status(dir / "device.wav").type(), fs::file_type::character);
    }

    // The NUL is added as a counted string because a literal would end at it. Handed to the system
    // as a C string, the path would stop at cut.wav, which is why that file must not appear.
    const std::string with_nul = (dir / "cut.wav").string() + std::string(1, '\0') + ".txt";
    EXPECT_EQ(render_demo(state, with_nul).error(), "a path cannot hold a NUL byte");
    EXPECT_FALSE(fs::exists(dir / "cut.wav"));
    close(listener);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tamberline::app
