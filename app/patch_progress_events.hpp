#pragma once
// "patch-progress" events: long file work reports its counts through a ProgressCallback, and
// these turn them into events sent straight through the application handle (no slot lock held).
#include <cstdint>
#include <memory>
#include <string_view>

#include "audio/frontend_events.hpp"
#include "library/patch_progress.hpp"

namespace tamberline::app {

// The handle in the slot now, copied out so that events go without the slot's lock.
std::shared_ptr<audio::FrontendEvents> event_handle(audio::FrontendSlot& slot);

// Sends one event; nothing happens without a handle, and a failed send is dropped.
void emit_patch_progress(audio::FrontendEvents* handle, std::string_view stage, std::uint64_t done, std::uint64_t total);

// ProgressCallback functions whose context is an audio::FrontendEvents (or null).
void report_listing_progress(void* context, std::uint64_t done, std::uint64_t total);
void report_building_progress(void* context, std::uint64_t done, std::uint64_t total);

inline library::ProgressCallback listing_progress(audio::FrontendEvents* handle) {
    return {handle, report_listing_progress};
}
inline library::ProgressCallback building_progress(audio::FrontendEvents* handle) {
    return {handle, report_building_progress};
}

}  // namespace tamberline::app
