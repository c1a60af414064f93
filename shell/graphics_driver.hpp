#pragma once
// Whether the web view may composite on the GPU. Mesa's software renderer crashes inside WebKit's
// compositing, so the web view composites only where a graphics driver of the machine renders.
#include <span>
#include <string>
#include <string_view>

namespace tamberline::shell {

// One EGL device as the probe found it.
struct GraphicsDevice {
    bool software = false;        // Mesa's own software device
    bool has_render_node = false; // a DRM render node the web process can render on
    std::string driver;           // Mesa's driver name for the device, empty when unknown
};

struct GraphicsFacts {
    bool software_forced = false; // LIBGL_ALWAYS_SOFTWARE
    std::span<const GraphicsDevice> devices;
};

// True when a device renders in hardware: a render node whose driver is not one of Mesa's software ones.
bool hardware_rendering(const GraphicsFacts& facts);

// True for a truthy LIBGL_ALWAYS_SOFTWARE value as Mesa reads it.
bool software_forced(const char* libgl_always_software);

// Asks EGL for the machine's devices and their drivers (a few milliseconds; no context is made).
bool probe_hardware_rendering();

}  // namespace tamberline::shell
