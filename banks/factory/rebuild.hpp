#pragma once
// Rebuilding the factory bank on demand: always reinstalls, whatever the stamp says.
#include <cstdint>

#include "banks/factory/bank_report.hpp"
#include "library/patch_progress.hpp"

namespace tamberline::banks {

// The number of distinct category texts among the authored presets.
std::uint64_t count_spec_categories();

// Under the factory-bank lock: `building` gets (0, 2000) and then the installer's reports,
// `done` gets (2000, 2000) once the bank is written. Failures travel in the report's errors;
// outDir is the factory folder as it stands on disk (the caller makes it display text).
BankReport rebuild_factory_bank(library::ProgressCallback building, library::ProgressCallback done);

}  // namespace tamberline::banks
