#pragma once
// What the back end holds of the running shell (its application-handle slot): events to the page,
// the native dialogs and the system's link handler.
#include "shell/command_channel.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::shell {

struct FileFilter {
    std::string name;                     // "Pictures"
    std::vector<std::string> extensions;  // without the dot, any letter case matches
};

const FileFilter& picture_filter();     // "Pictures": png jpg jpeg webp bmp gif
const FileFilter& soundbank_filter();   // "Tamberline soundbank": tam

class ShellHandle {
public:
    virtual ~ShellHandle() = default;

    // Any thread; the payload is a JSON text. Delivered on the page's loop, in order, to the
    // page's listeners; an event nobody listens to is dropped.
    virtual void emit(std::string event, std::string json_payload) = 0;

    // Blocking: call from a worker thread (the blocking pool), never from the page's loop.
    // The chosen path, or nothing when the user cancelled or no dialog could be shown.
    virtual std::optional<std::string> pick_file(const FileFilter& filter) = 0;
    virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start) = 0;

    // Any thread. Only http:// and https:// links, else "only http(s) links can be opened".
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

    std::optional<std::string> pick_image_file() { return pick_file(picture_filter()); }
    std::optional<std::string> pick_tam_file() { return pick_file(soundbank_filter()); }
};

// The set-up step: called once on the page's loop when the window exists, before the page loads.
using SetupStep = std::function<void(std::shared_ptr<ShellHandle>)>;

// What the back end hands the shell at start.
struct ShellConfig {
    CommandHandler handle_command = no_commands_handler();
    SetupStep setup = [](std::shared_ptr<ShellHandle>) {};
};

}  // namespace tamberline::shell
