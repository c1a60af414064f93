#pragma once
// Progress of long file work (reading the library, building the factory bank). The workers only
// call a ProgressCallback with two counts; what the counts become ("patch-progress" events for
// the page) is the caller's business.
#include <cstdint>
#include <string>
#include <string_view>

namespace tamberline::library {

// A context owned by the caller, valid for the whole call it is handed to, and a function of it.
struct ProgressCallback {
    void* context = nullptr;
    void (*report)(void* context, std::uint64_t done, std::uint64_t total) = nullptr;

    void operator()(std::uint64_t done, std::uint64_t total) const {
        if (report) report(context, done, total);
    }
};

// Reports nothing (the factory bank build at start-up).
inline ProgressCallback no_progress() { return {}; }

// The payload of a "patch-progress" event.
struct PatchProgress {
    std::string stage;  // "listing", "building" or "done"
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint32_t percent = 0;
};

// 100 when total is 0, else min(done, total) * 100 / total truncated.
std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total);

PatchProgress patch_progress(std::string_view stage, std::uint64_t done, std::uint64_t total);

// {"stage":…,"done":…,"total":…,"percent":…}, compact.
std::string patch_progress_json(const PatchProgress& progress);

}  // namespace tamberline::library
