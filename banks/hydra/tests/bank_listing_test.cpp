/*
 * Checks the two JSON listings of a folder of banks, one flat with a row per patch and one grouped
 * by bank, and the folder scan and display names beneath them. Each test writes small archives
 * into a temporary folder, calls the listing functions on it and compares the whole text, so
 * order, slot numbers and field order all count. One bank that cannot be read turns either listing
 * into an error carrying that bank's path.
 */
#include "banks/hydra/bank_listing.hpp"

#include <gtest/gtest.h>

#include "banks/hydra/bank_folder.hpp"
#include "banks/hydra/tests/bank_fixture.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks::hydra {
namespace {

namespace fs = std::filesystem;
using testing::patch_entry;
using testing::write_bank;

struct HydraBankListing : ::testing::Test {
    tamberline::testing::TemporaryDataFolder data;
    // Initialised from data, so it must stay declared after it. The folder itself does not exist
    // until a test writes a bank.
    fs::path banks = data.path() / "Info" / "patches";
};

TEST_F(HydraBankListing, EveryPatchOfEveryBankInOrder) {
    // Stored in reverse on purpose: slots follow the sorted entry names, so a.patch gets 0,
    // m.patch 1 and z.patch 2.
    write_bank(banks / "b.hydra", {{"z.patch", patch_entry(200, "Odd")},
                                   {"m.patch", patch_entry(2, "Bass")},
                                   {"a.patch", patch_entry(2, "Dark Bass KS")}});
    write_bank(banks / "A_Set.hydra", {{"one.patch", patch_entry(18, "Choir mk", "body")}});
    // A bank without patches adds no row to the flat listing but still appears in the grouped one,
    // with an empty array.
    write_bank(banks / "Empty.hydra", {{"readme.txt", "nothing to play"}});
    write_bank(banks / "Bank.HYDRA", {{"a.patch", patch_entry(0, "Not listed")}});
    write_bank(banks / "..hydra", {{"a.patch", patch_entry(0, "Dots")}});

    EXPECT_EQ(list_patches_task(banks).value_or("failed"),
              R"([{"bank":".","slot":0,"name":"Dots","category":"Pad","mood":"","designer":""},)"
              R"({"bank":"A Set","slot":0,"name":"Choir mk","category":"Vocal","mood":"","designer":"mk"},)"
              R"({"bank":"b","slot":0,"name":"Dark Bass KS","category":"Bass","mood":"","designer":"KS"},)"
              R"({"bank":"b","slot":1,"name":"Bass","category":"Bass","mood":"","designer":""},)"
              R"({"bank":"b","slot":2,"name":"Odd","category":"Other","mood":"","designer":"Odd"}])");
    EXPECT_EQ(list_patch_banks_task(banks).value_or("failed"),
              R"([{"name":".","patches":[{"index":0,"name":"Dots"}]},)"
              R"({"name":"A Set","patches":[{"index":0,"name":"Choir mk"}]},)"
              R"({"name":"Empty","patches":[]},)"
              R"({"name":"b","patches":[{"index":0,"name":"Dark Bass KS"},{"index":1,"name":"Bass"},)"
              R"({"index":2,"name":"Odd"}]}])");
}

TEST_F(HydraBankListing, OneUnreadableBankFailsBothListings) {
    const std::string not_found = "patch banks not found (looked for Info/patches next to the app)";
    EXPECT_EQ(list_patches_task(std::nullopt).error(), not_found);
    EXPECT_EQ(list_patch_banks_task(std::nullopt).error(), not_found);
    // Has to run before the first write_bank, which creates the folder.
    EXPECT_EQ(list_patches_task(banks).error(), "cannot read " + banks.string() + ": No such file or directory");

    write_bank(banks / "Good.hydra", {{"a.patch", patch_entry(0, "Fine")}});
    // The explicit length keeps the zero bytes, which would otherwise end the literal at once.
    write_bank(banks / "Short.hydra", {{"a.patch", std::string("\0\0\0\0", 4)}});
    const std::string too_short = (banks / "Short.hydra").string() + ": patch too short: 4 bytes";
    EXPECT_EQ(list_patches_task(banks).error(), too_short);
    EXPECT_EQ(list_patch_banks_task(banks).error(), too_short);

    fs::remove(banks / "Short.hydra");
    fs::create_directories(banks / "Folder.hydra");
    EXPECT_EQ(list_patches_task(banks).error(), (banks / "Folder.hydra").string() + ": I/O error: not a regular file");
}

TEST(HydraBankFolder, BanksAndTheirDisplayNames) {
    const tamberline::testing::TemporaryDataFolder data;
    for (const char* name : {"b.hydra", "Bank 2.hydra", "Bank 10.hydra", ".hydra", "x.hydra.bak", "Y.Hydra", "..hydra"})
        std::ofstream(data.path() / name) << "x";
    // The scan goes by name and does not reject a folder; that one fails only when it is read as a
    // bank.
    fs::create_directories(data.path() / "Set.hydra");
    const auto paths = hydra_bank_paths(data.path());
    ASSERT_TRUE(paths) << paths.error();
    std::vector<std::string> found;
    for (const fs::path& bank : *paths) found.push_back(bank.filename().string());
    // Plain byte order, not numeric: "Bank 10" precedes "Bank 2" because '1' is below '2', and
    // capitals precede small letters.
    EXPECT_EQ(found, (std::vector<std::string>{"..hydra", "Bank 10.hydra", "Bank 2.hydra", "Set.hydra", "b.hydra"}));

    EXPECT_EQ(bank_display_name("/x/Vintage_Pads_2.hydra"), "Vintage Pads 2");
    EXPECT_EQ(bank_display_name("/x/My_Bank.hydra"), "My Bank");
    EXPECT_EQ(bank_display_name("/x/...hydra"), "..");
    EXPECT_EQ(bank_display_name("/x/a.b.hydra"), "a.b");
    EXPECT_EQ(bank_display_name("/x/\xFF_.hydra"), "\xEF\xBF\xBD ");
}

}  // namespace
}  // namespace tamberline::banks::hydra
