#pragma once
// The hand-written rows of the authored list, as a sound designer wrote them: before the
// sound-effect rows and the extra presets join them and before the finishing passes.
#include <vector>

#include "banks/factory/preset_spec.hpp"

namespace tamberline::banks {

std::vector<PresetSpec> authored_rows_main();               // rows 0 to 89
std::vector<PresetSpec> authored_rows_arp_perc_evolving();  // rows 118 to 142
std::vector<PresetSpec> authored_rows_arp();                // rows 143 to 156

}  // namespace tamberline::banks
