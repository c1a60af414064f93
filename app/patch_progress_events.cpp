/*
 * Carries progress counts from file work to the page. The handle travels as the callback's untyped
 * context, and a null one is dropped only in emit_patch_progress.
 */
#include "app/patch_progress_events.hpp"

namespace tamberline::app {

std::shared_ptr<audio::FrontendEvents> event_handle(audio::FrontendSlot& slot) {
    const auto held = slot.lock();
    if (!held) return nullptr;
    // The copy shares ownership, so the handle outlives the lock released on return.
    return **held;
}

void emit_patch_progress(audio::FrontendEvents* handle, std::string_view stage, std::uint64_t done, std::uint64_t total) {
    if (!handle) return;
    try {
        handle->emit("patch-progress", library::patch_progress_json(library::patch_progress(stage, done, total)));
    } catch (...) {
        // Progress is advisory: the work goes on without the page.
    }
}

void report_listing_progress(void* context, std::uint64_t done, std::uint64_t total) {
    // The context must have been stored as exactly this pointer type, as listing_progress does.
    emit_patch_progress(static_cast<audio::FrontendEvents*>(context), "listing", done, total);
}

void report_building_progress(void* context, std::uint64_t done, std::uint64_t total) {
    emit_patch_progress(static_cast<audio::FrontendEvents*>(context), "building", done, total);
}

}  // namespace tamberline::app
