/*
 * Drives open_output against a fake device library and checks which device it picks, the text of
 * each failure, and the samples it then delivers. A test first describes the devices in the
 * FakeBackend, then opens through Opening, and finally either reads the result or sends notes and
 * pulls frames with the backend's fill. The backend outlives the library made for the call, so it
 * serves as the device side after opening.
 */
#include "audio/open_output.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/tests/fake_output_library.hpp"
#include "audio/tests/test_sound.hpp"

namespace tamberline::audio {
namespace {

using testing::FakeBackend;
using testing::FakeDevice;
using testing::FakeOutputLibrary;

// Holds the far ends of everything the output is given. One Opening serves one open, because the
// event receiver is moved out; the sender stays here for playing notes.
struct Opening {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    EventChannel events = EventChannel::make();
    ControlChannel control = ControlChannel::make();
    SharedMeterBuffers meters = std::make_shared<MeterBuffers>();

    std::expected<OpenedOutput, std::string> open(const std::optional<std::string>& device,
                                                  OutputSound sound = testing::init_patch_sound()) {
        FakeOutputLibrary library(backend);
        // The aliasing pointer refers to stream_lost but shares ownership of the whole
        // MeterBuffers, so the flag cannot dangle while the errors object lives.
        auto errors = std::make_shared<StreamErrors>(std::shared_ptr<std::atomic<bool>>(meters, &meters->stream_lost));
        return open_output(library, device, sound, std::move(events.receiver), CallbackShare{control.callback_tx, meters},
                           errors);
    }
};

TEST(OpenOutput, ChoosesTheDeviceByExactNameOrTheDefault) {
    const std::vector<FakeDevice> devices = {
        {"Speakers", {44100, 2}}, {"USB Box", {96000, 2}}, {"USB Box", {48000, 2}}, {"", {22050, 1}}};
    // Success and failure both become one string. The rates all differ, so they identify the
    // device: 96000 rather than 48000 shows which "USB Box" was taken.
    struct Case {
        std::optional<std::string> request;
        std::string result;  // the device's rate, or the error text
    };
    const Case cases[] = {
        {std::nullopt, "44100"},
        {"USB Box", "96000"},  // the first of two with that name
        {"usb box", "audio output not found: usb box"},
        {" USB Box", "audio output not found:  USB Box"},
        {"", "22050"},  // an empty name is a name like any other
    };
    for (const Case& c : cases) {
        Opening o;
        o.backend->devices = devices;
        o.backend->default_device = 0;
        const auto opened = o.open(c.request);
        EXPECT_EQ(opened ? std::to_string(opened->info.rate) : opened.error(), c.result) << c.request.value_or("(default)");
    }

    Opening no_empty_name;
    no_empty_name.backend->devices = {{"Speakers", {44100, 2}}};
    // With no nameless device present, an empty request is an error and does not fall back to the
    // default. The text ends right after the colon and space.
    EXPECT_EQ(no_empty_name.open("").error(), "audio output not found: ");
}

TEST(OpenOutput, ReportsEachFailureWithItsText) {
    // Starts from a working default device and lets setup break it, so the error comes from that
    // change. An unexpected success returns "opened" and shows up in the caller's comparison.
    const auto failing = [](auto setup, std::optional<std::string> request) {
        Opening o;
        o.backend->devices = {{"Speakers", {48000, 2}}};
        o.backend->default_device = 0;
        setup(*o.backend);
        const auto opened = o.open(request);
        // Holds for every case here, including the one where opening the stream itself fails.
        EXPECT_EQ(o.backend->streams_opened, 0);
        return opened ? std::string("opened") : opened.error();
    };
    EXPECT_EQ(failing([](FakeBackend& b) { b.default_device.reset(); }, std::nullopt), "no audio output device found");
    EXPECT_EQ(failing([](FakeBackend& b) { b.enumeration_error = "bus gone"; }, "Speakers"),
              "could not enumerate output devices: bus gone");
    // The list is not read for the default device.
    EXPECT_EQ(failing([](FakeBackend& b) { b.enumeration_error = "bus gone"; b.open_error = "x"; }, std::nullopt),
              "could not open the output stream: x");
    EXPECT_EQ(failing([](FakeBackend& b) { b.format_error = "busy"; }, std::nullopt), "no default output config: busy");
    for (auto [format, name] : {std::pair{SampleFormat::i32, "I32"}, {SampleFormat::u8, "U8"}, {SampleFormat::f64, "F64"}})
        EXPECT_EQ(failing([f = format](FakeBackend& b) { b.devices[0].format.sample_format = f; }, std::nullopt),
                  std::string("unsupported output sample format: ") + name);
}

TEST(OpenOutput, ASixChannelUnsigned16BitDeviceGetsItsFormatAndTheEngineItsRate) {
    Opening o;
    o.backend->devices = {{std::nullopt, {48000, 6, SampleFormat::u16}}};
    o.backend->default_device = 0;
    // Filled in with the rate the engine is built for. It starts at 0, so an engine that was never
    // built cannot pass the 48000 check below.
    auto built_at = std::make_shared<std::atomic<float>>(0.0f);
    const auto opened = o.open(std::nullopt, testing::init_patch_sound(1.0f, built_at));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->info.device_name, "Default output");  // it has no name of its own
    EXPECT_EQ(opened->info.rate, 48000u);
    EXPECT_EQ(opened->info.channel_count, 6u);
    EXPECT_EQ(built_at->load(), 48000.0f);

    ASSERT_TRUE(o.events.sender.send(NoteOn{69, 1.0f}));
    // The first 1024 frames, about 21 ms, are thrown away so that the checked block lies past the
    // very start of the note.
    o.backend->fill<std::uint16_t>(1024, 6);
    const auto frames = o.backend->fill<std::uint16_t>(256, 6);
    bool sounded = false;
    for (std::size_t i = 0; i < 256; ++i) {
        // Unsigned 16-bit silence is the midpoint 32768, not 0. Samples are interleaved, so frame
        // 10 starts at index 60; channel 0 must move at some point, while channels 2 to 5 must
        // rest at the midpoint throughout.
        sounded |= frames[6 * i] != 32768;
        for (std::size_t c = 2; c < 6; ++c) ASSERT_EQ(frames[6 * i + c], 32768u);
    }
    EXPECT_TRUE(sounded);
}

TEST(OpenOutput, TheFinalGainIsClampedAtStart) {
    // Plays the same note through a fresh output each time, so two results can differ only through
    // the gain. Comparing them sample for sample relies on rendering being repeatable.
    const auto play = [](float final_gain) {
        Opening o;
        o.backend->devices = {{"Speakers", {48000, 2, SampleFormat::i16}}};
        o.backend->default_device = 0;
        const auto opened = o.open(std::nullopt, testing::init_patch_sound(final_gain));
        EXPECT_TRUE(opened);
        EXPECT_TRUE(o.events.sender.send(NoteOn{69, 0.3f}));
        return o.backend->fill<std::int16_t>(2048, 2);
    };
    // 3.5 sounding like 2.0 shows the upper limit, and -1.0 giving silence shows the lower limit
    // of 0. The middle check proves that the gain has an effect at all; without it, the first
    // could pass with the gain ignored. 2048 stereo frames make 4096 samples.
    EXPECT_EQ(play(3.5f), play(2.0f));
    EXPECT_NE(play(2.0f), play(1.0f));
    EXPECT_EQ(play(-1.0f), std::vector<std::int16_t>(4096, 0));
}

}  // namespace
}  // namespace tamberline::audio
