// Drives the native dialogs for dialog_test.py: "inspect [image]" prints how the dialogs are set
// up; "pick-tam", "pick-image" and "pick-folder [start]" ask from a worker thread, as the back end
// does, and print "chosen: <path>" or "chosen: null".
#include "shell/main_loop.hpp"
#include "shell/native_dialogs.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

using namespace tamberline::shell;

namespace {

// `contains` tells GTK which fields of the struct are filled in. Both the display name and the
// file name are given, so a rule on either can be judged, and no file with that name has to exist.
bool filter_takes(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
    info.display_name = name;
    info.filename = name;
    return gtk_file_filter_filter(filter, &info);
}

// Builds both dialogs without showing them and prints their settings as plain lines.
void inspect(const FileFilter& wanted, const std::optional<std::string>& start) {
    GtkFileChooserNative* dialog = make_file_dialog(wanted);
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
    std::printf("filters: %u\n", g_slist_length(filters));
    for (GSList* f = filters; f; f = f->next) {
        auto* filter = GTK_FILE_FILTER(f->data);
        std::printf("filter: %s\n", gtk_file_filter_get_name(filter));
        // The names mix upper and lower case, and "d.tam.txt" has the wanted extension in the
        // middle only, which shows whether a pattern is tied to the end.
        for (const char* name : {"a.tam", "B.TAM", "c.Tam", "d.tam.txt", "e.png", "f.JPG", "g.jpeg", "h.webp", "i.BMP",
                                 "j.gif", "k.tiff"})
            std::printf("takes %s: %s\n", name, filter_takes(filter, name) ? "yes" : "no");
    }
    // Frees the list nodes alone; the filters still belong to the dialog.
    g_slist_free(filters);
    std::printf("title: %s\n", gtk_native_dialog_get_title(GTK_NATIVE_DIALOG(dialog)) ? "set" : "none");
    g_object_unref(dialog);

    GtkFileChooserNative* folder = make_folder_dialog(start);
    std::printf("folder action: %s\n",
                gtk_file_chooser_get_action(GTK_FILE_CHOOSER(folder)) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "select folder"
                                                                                                               : "other");
    g_object_unref(folder);
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means no mode was given or GTK could not open a display.
    if (argc < 2 || !gtk_init_check(nullptr, nullptr)) return 2;
    const std::string mode = argv[1];
    const std::optional<std::string> start = argc > 2 ? std::optional<std::string>(argv[2]) : std::nullopt;
    if (mode == "inspect") {
        // In this mode the second argument picks the filter and is not a start folder; anything
        // but "image" gives the soundbank one.
        inspect(start == "image" ? picture_filter() : soundbank_filter(), std::nullopt);
        return 0;
    }
    // The dialog calls block this thread while the main thread runs the GTK loop below. A mode
    // that matches neither file case falls through to the folder dialog.
    std::thread worker([&] {
        std::optional<std::string> chosen;
        if (mode == "pick-tam") chosen = run_file_dialog(soundbank_filter());
        else if (mode == "pick-image") chosen = run_file_dialog(picture_filter());
        else chosen = run_folder_dialog(start);
        std::printf("chosen: %s\n", chosen ? chosen->c_str() : "null");
        std::fflush(stdout);
        // Quitting is posted so that it runs on the loop's own thread, after the answer has been
        // printed.
        post_to_main_loop([] { gtk_main_quit(); });
    });
    gtk_main();
    worker.join();
    return 0;
}
