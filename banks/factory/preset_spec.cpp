/*
 * Turns an authored record into an entry that owns its four texts; string views inside the
 * settings stay views.
 */
#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

BankEntry bank_entry_from_spec(const PresetSpec& spec) {
    return BankEntry{
        .name = std::string(spec.name),
        .category = std::string(spec.category),
        .mood = std::string(spec.mood),
        .description = std::string(spec.description),
        .settings = spec.settings,
    };
}

}  // namespace tamberline::banks
