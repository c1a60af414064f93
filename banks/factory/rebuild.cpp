/*
 * Reinstalls the factory bank and condenses the result into one report, adding a category count
 * taken from the authored list.
 */
#include "banks/factory/rebuild.hpp"

#include <mutex>
#include <set>
#include <string_view>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/generator.hpp"
#include "banks/factory/install.hpp"
#include "library/factory_bank.hpp"

namespace tamberline::banks {

std::uint64_t count_spec_categories() {
    // The set holds views, so equal texts count once and none is copied.
    std::set<std::string_view> categories;
    for (const PresetSpec& spec : authored_preset_specs()) categories.insert(spec.category);
    return categories.size();
}

BankReport rebuild_factory_bank(library::ProgressCallback building, library::ProgressCallback done) {
    const std::lock_guard held(library::factory_bank_lock());
    const auto folder = library::factory_dir();
    building(0, factory_bank_size);
    InstallOutcome outcome = install_factory_bank(folder, synth_params_text, building);
    // Called even when the outcome carries errors; the caller learns of those from the report.
    done(factory_bank_size, factory_bank_size);
    BankReport report;
    report.banks = count_spec_categories();
    report.written = outcome.written;
    report.errors = std::move(outcome.errors);
    report.outDir = folder.string();
    return report;
}

}  // namespace tamberline::banks
