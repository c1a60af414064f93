#pragma once
// Everything the shell is built from, fixed for the life of the process.
#include "shell/embedded_files.hpp"
#include "shell/shell_settings.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tamberline::shell {

struct ShellContext {
    WindowSettings window;
    std::string content_security_policy;
    std::span<const EmbeddedFile> files;
};

// The page's policy. The command channel is the page's own origin; the script directive adds the
// digest of the shell's bridge script.
std::string content_security_policy(std::string_view channel_origin);

// Fails when the file table has no start page.
std::expected<ShellContext, std::string> build_shell_context(std::string_view channel_origin);

}  // namespace tamberline::shell
