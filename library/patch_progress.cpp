/*
 * Turns a pair of work counts into a progress record and the record into JSON text; the percentage
 * is computed when the record is built, and the JSON copies it as stored.
 */
#include "library/patch_progress.hpp"

#include <algorithm>

#include "params/json_writer.hpp"

namespace tamberline::library {

std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 100;
    // Wide enough that min(done, total) * 100 never wraps, whatever the counts.
    __extension__ using wide = unsigned __int128;
    // Multiplying before dividing keeps the fraction: 1 of 3 is 100 / 3, so 33, and 5 of 4 is
    // capped to 4 of 4, so 100.
    return static_cast<std::uint32_t>(static_cast<wide>(std::min(done, total)) * 100 / total);
}

PatchProgress patch_progress(std::string_view stage, std::uint64_t done, std::uint64_t total) {
    return {std::string(stage), done, total, progress_percent(done, total)};
}

std::string patch_progress_json(const PatchProgress& progress) {
    params::JsonWriter w;
    w.begin_object();
    w.key("stage");
    w.string(progress.stage);
    w.key("done");
    w.unsigned_integer(progress.done);
    w.key("total");
    w.unsigned_integer(progress.total);
    w.key("percent");
    w.unsigned_integer(progress.percent);
    w.end_object();
    return w.take();
}

}  // namespace tamberline::library
