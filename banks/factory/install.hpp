#pragma once
// Putting the factory bank on disk: one patch file per generated entry below the factory folder,
// stale patch files pruned, and the version stamp written last, only once every patch is in
// place, so an installation that failed or was cut short is tried again.
#include <cstdint>
#include <filesystem>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "banks/factory/preset_spec.hpp"
#include "library/patch_progress.hpp"
#include "params/synth_params.hpp"

namespace tamberline::banks {

struct InstallOutcome {
    std::uint64_t written = 0;
    std::vector<std::string> errors;
};

using ParamsWriter = std::string (*)(const params::SynthParams&);
using KeepSet = std::set<std::filesystem::path>;

// The record's compact JSON, or "{}" should the writer fail.
std::string synth_params_text(const params::SynthParams& params);

// "0042_" and the name through the patch file-name rules.
std::string factory_patch_file_name(std::size_t position, const std::string& name);

// Some regular file at any depth below `folder` has the patch extension.
bool has_patch_files(const std::filesystem::path& folder);

// Removes patch files not in `keep` and the folders left empty, depth first, never following a
// link and never removing `folder` itself; failures are appended to `errors`.
void prune_stale_patches(const std::filesystem::path& folder, const KeepSet& keep, std::vector<std::string>& errors);

// The stamp holds the current version: optional blanks, an optional "+", digits, value 14.
bool factory_stamp_is_current(const std::filesystem::path& folder);

// Writes `entries` below `folder`; reports (i, n) for every tenth entry and the last, then (n, n).
// A stop request ends it between two entries, before the prune and without a stamp.
InstallOutcome install_bank_entries(const std::vector<BankEntry>& entries, const std::filesystem::path& folder,
                                    ParamsWriter writer, library::ProgressCallback progress, std::stop_token stop = {});
// The generated bank into `folder`. The caller holds the factory-bank lock.
InstallOutcome install_factory_bank(const std::filesystem::path& folder, ParamsWriter writer,
                                    library::ProgressCallback progress, std::stop_token stop = {});

// Under the lock: installs into the factory folder when the stamp is not current or no patch
// file is there, reporting (0, 2000) first. The outcome is dropped.
void ensure_factory_bank(library::ProgressCallback progress, std::stop_token stop = {});

// The body of the start-up thread "tamberline-factory-bank"; `stop` is the application's
// shutdown, which cuts an installation short as the end of the process would.
void factory_bank_thread(std::stop_token stop = {});

}  // namespace tamberline::banks
