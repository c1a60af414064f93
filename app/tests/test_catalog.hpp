#pragma once
// A real wavetable catalog over a temporary data folder, so tests never read the user's files.
#include <optional>

#include "app/app_state.hpp"
#include "audio/tests/running_app_state.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::app::testing {

using TemporaryFolder = audio::testing::DataFolder;

// Points the state at a catalog of the built-in tables only.
inline void use_built_in_catalog(AppState& state) {
    static const TemporaryFolder data;
    static const host::WavetableCatalog catalog = host::build_wavetable_catalog(std::nullopt, data.path());
    state.catalog = []() -> const host::WavetableCatalog& { return catalog; };
}

}  // namespace tamberline::app::testing
