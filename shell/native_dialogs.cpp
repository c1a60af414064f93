/*
 * Builds GTK open dialogs and turns the user's answer into page text, or nullopt when nothing was
 * chosen. On the loop's own thread the dialog runs in a nested loop; from another thread a heap
 * job goes to the main loop and its promise wakes the waiting caller. That wait has no timeout, so
 * the main loop must be running and must not itself wait for the caller.
 */
#include "shell/native_dialogs.hpp"

#include "shell/main_loop.hpp"
#include "shell/path_text.hpp"

#include <filesystem>
#include <future>
#include <memory>

namespace tamberline::shell {

std::string any_case_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
        // Digits and other characters without case stay bare: "mp3" gives "*.[mM][pP]3".
        if (lower == upper) pattern += c;
        else pattern += std::string("[") + lower + upper + "]";
    }
    return pattern;
}

GtkFileChooserNative* make_file_dialog(const FileFilter& filter) {
    auto* dialog = gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileFilter* files = gtk_file_filter_new();
    gtk_file_filter_set_name(files, filter.name.c_str());
    for (const auto& extension : filter.extensions) gtk_file_filter_add_pattern(files, any_case_pattern(extension).c_str());
    // The chooser takes over the filter's floating reference, so the filter needs no unref here.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), files);
    return dialog;
}

std::optional<std::string> start_folder_for(const std::optional<std::string>& start) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as no folder instead of throwing.
    if (start && std::filesystem::is_directory(*start, ec)) return start;
    return std::nullopt;
}

GtkFileChooserNative* make_folder_dialog(const std::optional<std::string>& start) {
    auto* dialog = gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (const auto folder = start_folder_for(start))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
    return dialog;
}

namespace {

using Choice = std::optional<std::string>;

Choice chosen_path(GtkFileChooserNative* dialog, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (!name) return std::nullopt;
    // The name is the system's raw bytes; a file whose name is not valid UTF-8 comes back altered
    // and may no longer open by this text.
    Choice path = path_text(name);
    g_free(name);
    return path;
}

// Owned by whichever main loop step ends the request: show_dialog when no dialog was made,
// otherwise on_response.
struct DialogJob {
    std::function<GtkFileChooserNative*()> make;
    std::promise<Choice> choice;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* job = static_cast<DialogJob*>(data);
    // The path must be read before the unref, which gives up the reference that kept the dialog
    // alive since show_dialog. Deleting the job afterwards is fine for the waiter, whose future
    // shares the result.
    job->choice.set_value(chosen_path(GTK_FILE_CHOOSER_NATIVE(dialog), response));
    g_object_unref(dialog);
    delete job;
}

void show_dialog(DialogJob* job) {
    GtkFileChooserNative* dialog = job->make();
    if (!dialog) {
        job->choice.set_value(std::nullopt);
        delete job;
        return;
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Choice run_dialog(std::function<GtkFileChooserNative*()> make) {
    if (on_main_loop()) {
        // Asked on the loop itself: a nested loop keeps the window alive while the dialog is open.
        GtkFileChooserNative* dialog = make();
        if (!dialog) return std::nullopt;
        const auto choice = chosen_path(dialog, gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)));
        g_object_unref(dialog);
        return choice;
    }
    auto* job = new DialogJob{std::move(make), {}};
    // The future is taken before posting, because the main loop may answer and delete the job at
    // once.
    auto choice = job->choice.get_future();
    post_to_main_loop([job] { show_dialog(job); });
    return choice.get();
}

}  // namespace

std::optional<std::string> run_file_dialog(const FileFilter& filter) {
    return run_dialog([filter] { return make_file_dialog(filter); });
}

std::optional<std::string> run_folder_dialog(const std::optional<std::string>& start) {
    return run_dialog([start] { return make_folder_dialog(start); });
}

}  // namespace tamberline::shell
