/*
 * Runs the bank listing and import commands on small bank files made by the test. The first test
 * follows two patches from a .hydra file through listing, conversion, the library list and
 * loading; the second checks the error texts when no bank folder is found. The working folder
 * belongs to the whole process, so these tests cannot run side by side in one process.
 */
#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "banks/hydra/tests/bank_fixture.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using banks::hydra::testing::patch_with_words;
using banks::hydra::testing::write_bank;
using testing::error;
using testing::ok;

// The commands find the banks from the working folder, as the program does when started there.
struct HydraCommands : ::testing::Test {
    // Declared before the state, so the data folder is in place when the state is built and
    // outlives it.
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    fs::path previous = fs::current_path();

    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time data goes.
    void TearDown() override { fs::current_path(previous); }
    void work_in(const fs::path& folder) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    // The dumped text is a temporary, but it lasts until invoke returns, and invoke has parsed it
    // by then.
    testing::Answer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        return testing::invoke(state, name, args.dump().c_str());
    }
};

TEST_F(HydraCommands, ListAndConvertTheBanksFoundAboveTheWorkingFolder) {
    const fs::path banks = data.path() / "Info" / "patches";
    // a.patch is written second yet comes out as slot 0. Sorting by patch name would put Lead JS
    // first, so the slots do not follow that either.
    write_bank(banks / "Old_Set.hydra", {{"b.patch", patch_with_words(11, "Lead JS", {40})},
                                         {"a.patch", patch_with_words(0, "Pad", {10})}});
    // The single map entry scales word 0 by 0.5 into level, so the 40 of Lead JS becomes 20.
    std::ofstream(banks / "hydra_map.json") << R"([{"word": 0, "param": "level", "scale": 0.5}])";
    // Two folders below the one that holds Info, so the search has to climb.
    work_in(data.path() / "one" / "two");

    // The underscore in the file name turns into a space. The designer is the last word of the
    // patch name: JS from Lead JS, and Pad from a name of one word.
    EXPECT_EQ(call("list_patches"),
              ok(R"([{"bank":"Old Set","slot":0,"name":"Pad","category":"Pad","mood":"","designer":"Pad"},)"
                 R"({"bank":"Old Set","slot":1,"name":"Lead JS","category":"Lead","mood":"","designer":"JS"}])"));
    EXPECT_EQ(call("list_patch_banks"),
              ok(R"([{"name":"Old Set","patches":[{"index":0,"name":"Pad"},{"index":1,"name":"Lead JS"}]}])"));

    EXPECT_EQ(call("import_hydra"),
              error("invalid args `defaultParams` for command `import_hydra`: command import_hydra missing required key defaultParams"));
    const fs::path converted = data.patches() / "converted";
    EXPECT_EQ(call("import_hydra", {{"defaultParams", R"({"level":1.0,"pan":0.5})"}}),
              ok(R"({"banks":1,"written":2,"errors":[],"mappedPerPatch":1,"outDir":")" + converted.string() + "\"}"));

    const testing::Answer listed = call("list_tampatches");
    ASSERT_TRUE(listed.ok) << listed.text;
    const auto library = nlohmann::json::parse(listed.text);
    // Further patches may follow; the two converted ones are expected at the front, and the check
    // guards the indexing below.
    ASSERT_GE(library.size(), 2u);
    EXPECT_EQ(library[0], nlohmann::json({{"path", (converted / "Old Set" / "000_Pad.tamberline").string()},
                                          {"name", "Pad"}, {"category", "Pad"}, {"mood", ""}, {"designer", "Pad"},
                                          {"bank", "Old Set"}, {"slot", 0}, {"owned", false}}));
    EXPECT_EQ(library[1]["path"], (converted / "Old Set" / "001_Lead JS.tamberline").string());
    // The mapped level, 40 * 0.5, replaces the default 1.0 and is written with four decimals; pan
    // has no map entry and keeps its default. The answer is the patch's text as a JSON string,
    // hence the extra dump.
    EXPECT_EQ(call("load_tampatch", {{"path", library[1]["path"]}}), ok(nlohmann::json(R"({"level":20.0000,"pan":0.5})").dump()));
}

TEST_F(HydraCommands, WithoutABankFolder) {
    work_in(data.path() / "elsewhere");
    EXPECT_EQ(call("list_patches"), error("patch banks not found (looked for Info/patches next to the app)"));
    EXPECT_EQ(call("list_patch_banks"), error("patch banks not found (looked for Info/patches next to the app)"));
    // Import has an error text of its own, unlike the two listing commands.
    EXPECT_EQ(call("import_hydra", {{"defaultParams", "{}"}}),
              error("no .hydra banks found (Info/patches is only present in the project folder)"));
}

}  // namespace
}  // namespace tamberline::app
