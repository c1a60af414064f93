#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "banks/hydra/tests/bank_fixture.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using banks::hydra::testing::damage_stored_content;
using banks::hydra::testing::patch_entry;
using banks::hydra::testing::patch_with_words;
using banks::hydra::testing::write_bank;
using banks::hydra::testing::write_bank_repeating_record;
using testing::error;
using testing::ok;

// The commands find the banks from the working folder, as the program does when started there.
struct HydraCommands : ::testing::Test {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    fs::path previous = fs::current_path();

    void TearDown() override { fs::current_path(previous); }
    void work_in(const fs::path& folder) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    testing::Answer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        return testing::invoke(state, name, args.dump().c_str());
    }
};

TEST_F(HydraCommands, ListAndConvertTheBanksFoundAboveTheWorkingFolder) {
    const fs::path banks = data.path() / "Info" / "patches";
    write_bank(banks / "Old_Set.hydra", {{"b.patch", patch_with_words(11, "Lead JS", {40})},
                                         {"a.patch", patch_with_words(0, "Pad", {10})}});
    std::ofstream(banks / "hydra_map.json") << R"([{"word": 0, "param": "level", "scale": 0.5}])";
    work_in(data.path() / "one" / "two");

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
    ASSERT_GE(library.size(), 2u);
    EXPECT_EQ(library[0], nlohmann::json({{"path", (converted / "Old Set" / "000_Pad.tamberline").string()},
                                          {"name", "Pad"}, {"category", "Pad"}, {"mood", ""}, {"designer", "Pad"},
                                          {"bank", "Old Set"}, {"slot", 0}, {"owned", false}}));
    EXPECT_EQ(library[1]["path"], (converted / "Old Set" / "001_Lead JS.tamberline").string());
    EXPECT_EQ(call("load_tampatch", {{"path", library[1]["path"]}}), ok(nlohmann::json(R"({"level":20.0000,"pan":0.5})").dump()));
}

// A bank is read only as far as it is used: entries without a role are never inflated, and what
// would be kept is measured on the sizes the archive states before anything is.
TEST_F(HydraCommands, BanksAreReadOnlyAsFarAsTheyAreUsed) {
    const fs::path banks = data.path() / "Info" / "patches";
    const std::string junk = "stored junk" + std::string((16 << 20) - 11, 'j');
    std::vector<std::string> copies;
    for (int i = 0; i < 2000; ++i) copies.push_back("junk" + std::to_string(i) + ".bin");
    write_bank_repeating_record(banks / "A.hydra", {{"a.patch", patch_entry(0, "Pad")}, {"junk.bin", junk}}, "junk.bin",
                                copies);
    damage_stored_content(banks / "A.hydra", "stored junk");
    work_in(data.path() / "w");
    EXPECT_EQ(call("list_patch_banks"), ok(R"([{"name":"A","patches":[{"index":0,"name":"Pad"}]}])"));

    // An empty file is no archive, as a damaged one is none.
    std::ofstream(banks / "Empty.hydra").close();
    const std::string not_an_archive = (banks / "Empty.hydra").string() + ": zip error: Not a zip archive";
    EXPECT_EQ(call("list_patch_banks"), error(not_an_archive));
    EXPECT_EQ(call("list_patches"), error(not_an_archive));
    fs::remove(banks / "Empty.hydra");

    // Eighteen entries of 15 MiB and a few bytes: each is allowed, their total is not.
    const std::string patch = patch_entry(0, "Big") + std::string((15 << 20) + 15, '\0');
    write_bank_repeating_record(banks / "B.hydra", {{"p0.patch", patch, true}}, "p0.patch",
                                {"p1.patch", "p2.patch", "p3.patch", "p4.patch", "p5.patch", "p6.patch", "p7.patch",
                                 "p8.patch", "p9.patch", "pa.patch", "pb.patch", "pc.patch", "pd.patch", "pe.patch",
                                 "pf.patch", "pg.patch", "ph.patch"});
    EXPECT_EQ(call("list_patches"), error((banks / "B.hydra").string() + ": I/O error: entries of " +
                                          std::to_string(18 * patch.size()) +
                                          " bytes in all are more than a bank may hold (268435456)"));
}

// A mapped value lands in the first field of its name at any depth that holds a number, never in
// a text such as a route's destination; default text that is no object is refused.
TEST_F(HydraCommands, MappedValuesReachNestedNumberFieldsOnly) {
    const fs::path banks = data.path() / "Info" / "patches";
    write_bank(banks / "Set.hydra", {{"a.patch", patch_with_words(0, "Pad", {3})}});
    std::ofstream(banks / "hydra_map.json") << R"([{"word": 0, "param": "reso"}, {"word": 0, "param": "cutoff"},
        {"word": 0, "param": "attack"}, {"word": 0, "param": "dest"}, {"word": 0, "param": "level"}])";
    work_in(data.path() / "w");
    const fs::path converted = data.patches() / "converted";
    for (const char* not_an_object : {"[1]", "7"})
        EXPECT_EQ(call("import_hydra", {{"defaultParams", not_an_object}}), error("defaultParams is not a JSON object"));
    const testing::Answer broken = call("import_hydra", {{"defaultParams", "{\"level\":"}});
    EXPECT_TRUE(!broken.ok && broken.text.starts_with("defaultParams is not a JSON object: parse error")) << broken;
    EXPECT_FALSE(fs::exists(converted));

    const std::string defaults = R"({"mods":[{"source":"env2","dest":"cutoff","amount":40.0}],"oscs":[{"level":0.5,)"
                                 R"("env":{"attack":0.01}}],"dfilter":{"cutoff":1000.0,"reso":0.2},"level":0.8})";
    EXPECT_EQ(call("import_hydra", {{"defaultParams", defaults}}),
              ok(R"({"banks":1,"written":1,"errors":[],"mappedPerPatch":4,"outDir":")" + converted.string() + "\"}"));
    EXPECT_EQ(call("load_tampatch", {{"path", (converted / "Set" / "000_Pad.tamberline").string()}}),
              ok(nlohmann::json(R"({"mods":[{"source":"env2","dest":"cutoff","amount":40.0}],"oscs":[{"level":3.0000,)"
                                R"("env":{"attack":3.0000}}],"dfilter":{"cutoff":3.0000,"reso":3.0000},"level":0.8})")
                     .dump()));
}

TEST_F(HydraCommands, WithoutABankFolder) {
    work_in(data.path() / "elsewhere");
    EXPECT_EQ(call("list_patches"), error("patch banks not found (looked for Info/patches next to the app)"));
    EXPECT_EQ(call("list_patch_banks"), error("patch banks not found (looked for Info/patches next to the app)"));
    EXPECT_EQ(call("import_hydra", {{"defaultParams", "{}"}}),
              error("no .hydra banks found (Info/patches is only present in the project folder)"));
}

}  // namespace
}  // namespace tamberline::app
