#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;

testing::Answer call(AppState& state, const std::string& name, const nlohmann::json& args) {
    return testing::invoke(state, name, args.dump().c_str());
}

// The page's road: export a user patch, inspect the file, import it, then ask for the bank's information.
TEST(SoundbankCommands, ExportInspectImportAndBankInfo) {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    const fs::path patch = data.users() / "Mine" / "Glass.tamberline";
    ASSERT_TRUE(library::write_patch_file(patch, library::new_patch_document("Glass", R"({"x":1})")));

    const auto exported = call(state, "export_tam",
                               {{"name", "Glassy"}, {"paths", {patch.string()}}, {"kind", "user"}, {"password", "pw"},
                                {"description", nullptr}, {"legal", nullptr}, {"destination", nullptr},
                                {"author", "Me"}, {"cover", nullptr}, {"category", nullptr}});
    const std::string file = (data.patches() / "exports" / "Glassy.tam").string();
    EXPECT_EQ(exported, testing::ok(nlohmann::json(file).dump()));

    const auto inspected = call(state, "inspect_tam", {{"path", file}});
    EXPECT_EQ(inspected, testing::ok(R"({"path":)" + nlohmann::json(file).dump() +
                                     R"(,"name":"Glassy","description":"","legal":null,"count":1,"author":"Me","cover":null})"));

    EXPECT_EQ(call(state, "import_tam", {{"path", file}, {"password", "nope"}, {"approved", nullptr}}),
              testing::error("wrong password (or the bank is damaged)"));
    EXPECT_EQ(call(state, "import_tam", {{"path", file}, {"password", "pw"}}),
              testing::ok(R"({"bank":"Glassy","owner":"Users","written":1,"categories":[""]})"));
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/Glassy"}}),
              testing::ok(R"({"name":"Glassy","author":"Me","description":"","cover":null})"));
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/None"}}), testing::null_answer);
    EXPECT_EQ(call(state, "read_image", {{"path", "/x/y.txt"}}), testing::error("not a picture: /x/y.txt"));
    EXPECT_FALSE(call(state, "export_tam", {{"name", "x"}}).ok);  // paths is required
}

}  // namespace
}  // namespace tamberline::app
