#pragma once
// Asks the product's web site whether a newer version is published.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::app {

struct UpdateInfo {
    std::string current;
    std::string latest;
    bool newer = false;
    std::string url;
    std::string notes;
    bool operator==(const UpdateInfo&) const = default;
};

// Where and how the check asks. The defaults are the product's site; tests point it elsewhere.
struct UpdateSettings {
    std::string manifest_url;      // https://…/version.json
    std::string download_url;      // used when the manifest names no download address
    std::string current_version;   // the running program's version
    std::string ca_file;           // extra certificate authority bundle; empty: the system's
    long connect_timeout_ms = 4000;
    long total_timeout_ms = 15000; // a server that accepts and then stays silent must not hang the check
};

UpdateSettings default_update_settings();

// Numbers of a version text: "v1.2.3" → 1, 2, 3; parts that do not start with a digit are 0.
std::vector<std::uint64_t> parse_version(std::string_view text);

// True when `published` names a later version than `current`.
bool is_newer_version(std::string_view published, std::string_view current);

// The answer for a manifest body that was fetched; a manifest that is not valid gives the failure answer.
UpdateInfo update_info_from_manifest(std::string_view body, const UpdateSettings& settings);

// What the check answers when it could not reach or read the manifest.
UpdateInfo failed_update_info(const UpdateSettings& settings);

// The blocking work: fetch, read and compare. Never fails; failures fold into the answer.
UpdateInfo check_for_update(const UpdateSettings& settings);

}  // namespace tamberline::app
