/*
 * Tests the decision whether the machine can render with graphics hardware. Most of it runs on
 * made-up device lists, so the result does not depend on the machine; only the last test probes
 * the real one.
 */
#include "shell/graphics_driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace tamberline::shell {
namespace {

// One made-up machine and the expected verdict; what is printed when the case fails.
struct Case {
    const char* what;
    bool forced;
    std::vector<GraphicsDevice> devices;
    bool hardware;
};

TEST(GraphicsDriver, OnlyARenderNodeWithAHardwareDriverComposites) {
    // In order: a software device, no render node, no driver name. Paired with a real GPU below,
    // it must not spoil the verdict.
    const GraphicsDevice mesa_software{true, false, ""};
    const std::vector<Case> cases{
        {"no device at all", false, {}, false},
        {"Mesa's software device alone (a machine without a graphics driver)", false, {mesa_software}, false},
        {"a render node served by kms_swrast", false, {mesa_software, {false, true, "kms_swrast"}}, false},
        {"a render node served by swrast", false, {{false, true, "swrast"}}, false},
        {"a device without a render node", false, {{false, false, "iris"}}, false},
        {"a render node with a GPU driver", false, {mesa_software, {false, true, "radeonsi"}}, true},
        {"a render node whose driver Mesa does not name (another vendor's EGL)", false, {{false, true, ""}}, true},
        {"a GPU while LIBGL_ALWAYS_SOFTWARE is set", true, {{false, true, "iris"}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hardware_rendering({c.forced, c.devices}), c.hardware) << c.what;
    }
}

TEST(GraphicsDriver, ReadsLibglAlwaysSoftwareAsMesaDoes) {
    // A null pointer stands for an unset variable, as getenv returns it.
    EXPECT_FALSE(software_forced(nullptr));
    EXPECT_FALSE(software_forced(""));
    EXPECT_FALSE(software_forced("0"));
    EXPECT_FALSE(software_forced("false"));
    EXPECT_TRUE(software_forced("1"));
    EXPECT_TRUE(software_forced("true"));
}

// A machine without any DRM render node has no graphics driver to render with.
TEST(GraphicsDriver, FindsNoHardwareRenderingWithoutARenderNode) {
    std::error_code error;
    // With the error argument, a missing /dev/dri gives an empty loop instead of an exception, and
    // the test goes on to the probe.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) GTEST_SKIP() << "this machine has a render node";
    EXPECT_FALSE(probe_hardware_rendering());
}

}  // namespace
}  // namespace tamberline::shell
