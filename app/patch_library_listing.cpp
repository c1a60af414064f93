/*
 * Builds the listing in a fixed order: install the factory bank if needed, read the library,
 * report the end, then write the three groups into one array. The bank has to come first, or its
 * patches could be missing from the read that follows. Without a handle the same work is done and
 * only the events are dropped.
 */
#include "app/patch_library_listing.hpp"

#include "app/patch_progress_events.hpp"
#include "banks/factory/install.hpp"
#include "host/lossy_utf8.hpp"
#include "library/patch_listing.hpp"
#include "params/json_writer.hpp"

namespace tamberline::app {

namespace {

// Ownership is not read from the patch: the caller sets it for a whole group, and only the user's
// group gets true.
void write_entries(params::JsonWriter& w, const library::PatchFiles& files, bool owned) {
    for (const auto& [path, document] : files) {
        w.begin_object();
        w.key("path");
        w.string(host::lossy_utf8(path.native()));
        w.key("name");
        w.string(document.name);
        w.key("category");
        w.string(document.category);
        w.key("mood");
        w.string(document.mood);
        w.key("designer");
        w.string(document.designer);
        w.key("bank");
        w.string(document.bank);
        w.key("slot");
        // A patch without a slot is written as 0, so each entry has the key.
        w.unsigned_integer(document.slot.value_or(0));
        w.key("owned");
        w.boolean(owned);
        w.end_object();
    }
}

}  // namespace

std::string list_tampatches_json(audio::FrontendEvents* handle) {
    banks::ensure_factory_bank(building_progress(handle));  // a start-up install in progress is waited for
    const library::PatchLibrary found = library::read_patch_library(listing_progress(handle));
    // The fixed count of 1 of 1 marks the end even for an empty library.
    emit_patch_progress(handle, "done", 1, 1);
    params::JsonWriter w;
    w.begin_array();
    write_entries(w, found.converted, false);
    write_entries(w, found.factory, false);
    write_entries(w, found.user, true);
    w.end_array();
    return w.take();
}

}  // namespace tamberline::app
