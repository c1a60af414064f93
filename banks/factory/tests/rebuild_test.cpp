/*
 * Checks the JSON text of a bank report, the category count, and a rebuild in which no patch can
 * be written. The rebuild runs against a temporary data folder and reports through two callbacks,
 * whose calls are recorded and compared with the final report.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "banks/factory/authored_presets.hpp"
#include "banks/factory/rebuild.hpp"
#include "library/factory_bank.hpp"
#include "testsupport/temporary_data_folder.hpp"

namespace tamberline::banks {
namespace {

TEST(BankReport, CompactJsonInKeyOrder) {
    EXPECT_EQ(write_bank_report({}), R"({"banks":0,"written":0,"errors":[],"mappedPerPatch":0,"outDir":""})");
    // A quote and a backslash each gain a backslash in the JSON, so c\d comes out as c\\d.
    EXPECT_EQ(write_bank_report({12, 2000, {"a \"b\"", "c\\d"}, 0, "/x/y"}),
              R"({"banks":12,"written":2000,"errors":["a \"b\"","c\\d"],"mappedPerPatch":0,"outDir":"/x/y"})");
}

TEST(FactoryBankRebuild, CountsAuthoredCategories) {
    std::set<std::string_view> categories;
    for (const auto& spec : authored_preset_specs()) categories.insert(spec.category);
    EXPECT_EQ(count_spec_categories(), categories.size());
    // Without this, an empty preset list would pass, as both counts would be 0.
    EXPECT_GT(count_spec_categories(), 1u);
}

// Every write fails: still a report, with one text per patch and the unstamped bank's text.
TEST(FactoryBankRebuild, UnwritableFolderIsAReportNotAFailure) {
    testing::TemporaryDataFolder data;
    std::filesystem::create_directories(data.patches());
    // A plain file takes the bank folder's path, so nothing can be created below it. The
    // directories are made first because an ofstream creates none.
    std::ofstream(library::factory_dir()) << "in the way";
    std::vector<std::pair<std::uint64_t, std::uint64_t>> building, done;
    // It captures nothing; the list to fill arrives through the context pointer, so one function
    // serves both callbacks.
    const auto record = [](void* context, std::uint64_t d, std::uint64_t t) {
        static_cast<std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(context)->emplace_back(d, t);
    };
    const BankReport report = rebuild_factory_bank({&building, record}, {&done, record});
    EXPECT_EQ(report.written, 0u);
    EXPECT_EQ(report.errors.size(), 2001u);
    EXPECT_EQ(report.errors.back(), "the bank was not stamped: 2000 of 2000 patches could not be written");
    EXPECT_EQ(report.banks, count_spec_categories());
    EXPECT_EQ(report.mappedPerPatch, 0u);
    EXPECT_EQ(report.outDir, library::factory_dir().string());
    // ASSERT, because the next lines index into the list. Progress counts patches tried, not
    // written: it reaches 2000 although nothing was stored.
    ASSERT_EQ(building.size(), 203u);
    EXPECT_EQ(building[0], (std::pair<std::uint64_t, std::uint64_t>{0, 2000}));
    EXPECT_EQ(building[1], (std::pair<std::uint64_t, std::uint64_t>{0, 2000}));
    EXPECT_EQ(building.back(), (std::pair<std::uint64_t, std::uint64_t>{2000, 2000}));
    EXPECT_EQ(done, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2000, 2000}}));
}

}  // namespace
}  // namespace tamberline::banks
