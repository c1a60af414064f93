#pragma once
// The running shell as the back end reaches it through the application-handle slot: events to
// the page, the native dialogs and the system's link handler.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/frontend_events.hpp"

namespace tamberline::app {

class AppHandle : public audio::FrontendEvents {
public:
    // Blocking until the user closes the dialog: call from the blocking pool. Nothing when the
    // user cancelled or no dialog could be shown.
    virtual std::optional<std::string> pick_image_file() = 0;
    virtual std::optional<std::string> pick_tam_file() = 0;
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start) = 0;
    // Hands a web link to the system without waiting.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
};

// The handle in the slot, when the shell has filled it (and its lock is sound).
std::shared_ptr<AppHandle> current_app_handle(audio::FrontendSlot& slot);

}  // namespace tamberline::app
