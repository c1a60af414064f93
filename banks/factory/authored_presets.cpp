/*
 * Assembles the authored list block by block in a fixed order, then finishes it as a whole. Each
 * block's position sets the index of its presets, so inserting or swapping a call shifts those
 * after it. Finishing runs last, when all the rows are in.
 */
#include "banks/factory/authored_presets.hpp"

#include "banks/factory/authored_rows.hpp"
#include "banks/factory/extra_presets.hpp"
#include "banks/factory/preset_finishing.hpp"
#include "banks/factory/sound_fx.hpp"

namespace tamberline::banks {
namespace {

void append(std::vector<PresetSpec>& list, std::vector<PresetSpec> rows) {
    for (auto& row : rows) list.push_back(std::move(row));
}

}  // namespace

std::vector<PresetSpec> authored_preset_specs() {
    std::vector<PresetSpec> list;
    list.reserve(authored_preset_count);
    append(list, authored_rows_main());
    // Fills the gap from row 90 to row 117, so there must be 28 kinds for the next block to start
    // at 118.
    for (std::size_t k = 0; k < sound_fx_kind_count; ++k) {
        const auto kind = static_cast<SoundFxKind>(k);
        const SoundFxText& text = sound_fx_text(kind);
        list.push_back(PresetSpec{.name = text.name,
                                  .category = "SoundFX",
                                  .mood = text.mood,
                                  .description = text.description,
                                  .settings = sound_fx_spec(kind, 0.5f)});
    }
    append(list, authored_rows_arp_perc_evolving());
    append(list, authored_rows_arp());
    append(list, extra_preset_specs());
    finish_authored_specs(list);
    return list;
}

}  // namespace tamberline::banks
