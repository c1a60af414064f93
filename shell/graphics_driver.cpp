/*
 * Decides whether some graphics device renders in hardware. The probe turns the environment and
 * EGL's device list into plain facts, and hardware_rendering() judges those without calling EGL.
 * Each step that cannot get its answer from EGL counts against hardware, except an unknown driver
 * name on a device with a render node.
 */
#include "shell/graphics_driver.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tamberline::shell {
namespace {

constexpr std::array<std::string_view, 4> software_drivers{"swrast", "kms_swrast", "llvmpipe", "softpipe"};

// Compares whole words, because a plain substring search would find "EGL_EXT_device" inside
// "EGL_EXT_device_base". A null list, which EGL returns on failure, counts as empty.
bool has_extension(const char* list, std::string_view name) {
    if (!list) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

template <typename F>
F egl_function(const char* name) {
    // EGL may return an address even for a function it does not support, so callers check the
    // extension as well as the pointer.
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

// Mesa names the driver that a display on this device would use.
std::string driver_of(EGLDeviceEXT device) {
    const auto get_display = egl_function<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!get_display) return {};
    EGLDisplay display = get_display(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return {};
    std::string name;
    if (has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_MESA_query_driver")) {
        using DriverName = const char* (*)(EGLDisplay);
        if (const auto query = egl_function<DriverName>("eglGetDisplayDriverName"))
            if (const char* text = query(display)) name = text;
    }
    // The name was copied into a std::string first, since the driver's text need not outlive the
    // display.
    eglTerminate(display);
    return name;
}

}  // namespace

bool hardware_rendering(const GraphicsFacts& facts) {
    if (facts.software_forced) return false;
    for (const auto& device : facts.devices) {
        if (device.software || !device.has_render_node) continue;
        bool software = false;
        // Only the listed names are rejected, so an empty driver name still counts as hardware.
        for (auto name : software_drivers) software = software || device.driver == name;
        if (!software) return true;
    }
    return false;
}

bool software_forced(const char* value) {
    if (!value || !*value) return false;
    const std::string_view text(value);
    // Only these exact spellings mean off: "0" gives false, while "1" and even "False" give true.
    return !(text == "0" || text == "false" || text == "FALSE" || text == "no" || text == "n");
}

bool probe_hardware_rendering() {
    GraphicsFacts facts;
    facts.software_forced = software_forced(std::getenv("LIBGL_ALWAYS_SOFTWARE"));
    if (facts.software_forced) return false;
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!has_extension(client, "EGL_EXT_device_enumeration") && !has_extension(client, "EGL_EXT_device_base")) return false;
    const auto query_devices = egl_function<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    const auto device_string = egl_function<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    if (!query_devices || !device_string) return false;
    EGLint count = 0;
    // With a null array the call only reports the count; the second call fills the handles and
    // updates count, which then bounds the loop.
    if (!query_devices(0, nullptr, &count) || count <= 0) return false;
    std::vector<EGLDeviceEXT> handles(static_cast<std::size_t>(count));
    if (!query_devices(count, handles.data(), &count)) return false;
    std::vector<GraphicsDevice> devices;
    for (EGLint i = 0; i < count; ++i) {
        GraphicsDevice device;
        device.software = has_extension(device_string(handles[i], EGL_EXTENSIONS), "EGL_MESA_device_software");
        // Software devices skip this query and the driver lookup, so no display is initialised for
        // them.
        device.has_render_node = !device.software && device_string(handles[i], EGL_DRM_RENDER_NODE_FILE_EXT) != nullptr;
        if (device.has_render_node) device.driver = driver_of(handles[i]);
        devices.push_back(std::move(device));
    }
    // The span is set only after the vector is full, because push_back may move the elements and
    // leave an earlier span dangling.
    facts.devices = devices;
    return hardware_rendering(facts);
}

}  // namespace tamberline::shell
