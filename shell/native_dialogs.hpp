#pragma once
// The system's open-file and folder dialogs (GTK), without an owner window or title. Each runs on
// the GTK main loop; the caller, normally a worker thread, waits for the user's choice.
#include "shell/shell_handle.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace tamberline::shell {

std::optional<std::string> run_file_dialog(const FileFilter& filter);
std::optional<std::string> run_folder_dialog(const std::optional<std::string>& start);

// The dialogs as they would be shown, for a look at their settings; the caller unrefs them.
// Main loop thread only.
GtkFileChooserNative* make_file_dialog(const FileFilter& filter);
GtkFileChooserNative* make_folder_dialog(const std::optional<std::string>& start);

// The folder dialog's start: the given path only when it names a folder (links followed).
std::optional<std::string> start_folder_for(const std::optional<std::string>& start);

// A pattern that matches the extension in any letter case: "tam" -> "*.[tT][aA][mM]".
std::string any_case_pattern(std::string_view extension);

}  // namespace tamberline::shell
