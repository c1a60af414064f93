#include "banks/soundbanks/settings.hpp"

#include <cstdlib>

namespace tamberline::banks {

namespace {

// The setting's default, the passphrase every factory bank so far was exported with.
constexpr const char* default_factory_passphrase = "QRV-5b81e0c67da2-#harvest-1964-%plume";

}  // namespace

const std::string& factory_passphrase() {
    static const std::string value = [] {
        const char* configured = std::getenv("TAMBERLINE_FACTORY_PASSPHRASE");
        return std::string(configured && *configured ? configured : default_factory_passphrase);
    }();
    return value;
}

}  // namespace tamberline::banks
