/*
 * Takes crafted and exported soundbank files through the export, inspect, import and information
 * commands and checks their exact answers. The helpers seal a payload under a fixed test password,
 * write it as a .tam file into a temporary data folder and import it from there. Hostile or
 * oversized banks must be refused before the users folder comes into being, while good ones must
 * land in a folder of their own. Since imports change that folder, the checks that nothing was
 * written stand before the first step that creates something.
 */
#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "banks/soundbanks/base64.hpp"
#include "banks/soundbanks/tests/sealed_bank.hpp"
#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;

// The dumped text is a temporary that lives until `invoke` has returned, so the pointer stays
// valid for the whole call.
testing::Answer call(AppState& state, const std::string& name, const nlohmann::json& args) {
    return testing::invoke(state, name, args.dump().c_str());
}

// A crafted bank written as a .tam file of the data folder, to be inspected and imported.
std::string tam_file(const tamberline::testing::TemporaryDataFolder& data, const std::string& name,
                     std::string_view payload, std::string_view header_members = "", std::string_view header_prefix = "") {
    // `header_members` is spliced in behind members already there and so has to begin with a
    // comma; `header_prefix` goes before the header text.
    const auto bytes = banks::testing::sealed_bank(payload, header_members, header_prefix);
    const fs::path file = data.path() / (name + ".tam");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

// Works only for files made by `tam_file`, which are sealed with this password; an exported bank
// has the one given at export.
testing::Answer import(AppState& state, const std::string& file) {
    return call(state, "import_tam", {{"path", file}, {"password", banks::testing::sealed_bank_password}});
}

// `head`, `count` copies of `element` between commas, `tail`: appended, as "literal" + text trips a
// false -Wrestrict of GCC 12 at -O3.
std::string repeated(std::string_view head, std::size_t count, std::string_view element, std::string_view tail) {
    std::string text(head);
    // The comma goes before every element but the first: three copies of "0" give "0,0,0". Zero
    // copies leave just head and tail.
    for (std::size_t i = 0; i < count; ++i) (i ? text.append(",") : text).append(element);
    return text.append(tail);
}

// The page's road: export a user patch, inspect the file, import it, then ask for the bank's information.
TEST(SoundbankCommands, ExportInspectImportAndBankInfo) {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    const fs::path patch = data.users() / "Mine" / "Glass.tamberline";
    // The export reads the patch from disk, so it has to be written first.
    ASSERT_TRUE(library::write_patch_file(patch, library::new_patch_document("Glass", R"({"x":1})")));

    const auto exported = call(state, "export_tam",
                               {{"name", "Glassy"}, {"paths", {patch.string()}}, {"kind", "user"}, {"password", "pw"},
                                {"description", nullptr}, {"legal", nullptr}, {"destination", nullptr},
                                {"author", "Me"}, {"cover", nullptr}, {"category", nullptr}});
    // With a null destination the bank goes to the exports folder below patches, named after the
    // bank.
    const std::string file = (data.patches() / "exports" / "Glassy.tam").string();
    EXPECT_EQ(exported, testing::ok(nlohmann::json(file).dump()));

    // No password is given: name, author and patch count can be read without one. A null
    // description comes back as an empty string, while a null `legal` stays null.
    const auto inspected = call(state, "inspect_tam", {{"path", file}});
    EXPECT_EQ(inspected, testing::ok(R"({"path":)" + nlohmann::json(file).dump() +
                                     R"(,"name":"Glassy","description":"","legal":null,"count":1,"author":"Me","cover":null})"));

    // `approved` may be null, as here, or left out, as in the next call. A failed attempt leaves
    // the file fit for a second try.
    EXPECT_EQ(call(state, "import_tam", {{"path", file}, {"password", "nope"}, {"approved", nullptr}}),
              testing::error("wrong password (or the bank is damaged)"));
    EXPECT_EQ(call(state, "import_tam", {{"path", file}, {"password", "pw"}}),
              testing::ok(R"({"bank":"Glassy","owner":"Users","written":1,"folder":"Users/Glassy","categories":[""]})"));
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/Glassy"}}),
              testing::ok(R"({"name":"Glassy","author":"Me","description":"","cover":null})"));
    // An unknown bank is no error but a null answer.
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/None"}}), testing::null_answer);
    EXPECT_EQ(call(state, "read_image", {{"path", "/x/y.txt"}}), testing::error("not a picture: /x/y.txt"));
    EXPECT_FALSE(call(state, "export_tam", {{"name", "x"}}).ok);  // paths is required
}

// A few bytes of deflated text can stand for a list of millions of patches: a bank holds at most
// 10000, refused before anything is written, however the payload is read.
TEST(SoundbankCommands, ABankOfTooManyPatchesIsRefusedAndWritesNothing) {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    const std::string too_many = "the bank holds more than 10000 patches";
    // One patch over the limit.
    EXPECT_EQ(import(state, tam_file(data, "plain", repeated(R"({"patches":[)", 10'001, R"({"params":"x"})", "]}"))),
              testing::error(too_many));
    // The limit counts list elements, not usable patches: empty objects are refused just the same,
    // and another member before the list makes no difference.
    EXPECT_EQ(import(state, tam_file(data, "general", repeated(R"({"n":1e5,"patches":[)", 10'001, "{}", "]}"))),
              testing::error(too_many));
    // The patch list is empty here, so the patch limit does not apply; the 640,001 values in an
    // unrelated member are refused with an error of their own.
    EXPECT_EQ(import(state, tam_file(data, "values", repeated(R"({"n":1e5,"patches":[],"x":[)", 640'001, "0", "]}"))),
              testing::error("the bank is too large to open"));
    // Has to stand before the next import, which succeeds and claims a folder under Users.
    EXPECT_FALSE(fs::exists(data.users()));
    // Exactly at the limit the bank is accepted. Objects without params are not written, hence 0,
    // and a payload without a name falls back to "Soundbank".
    EXPECT_EQ(import(state, tam_file(data, "full", repeated(R"({"patches":[)", 10'000, "{}", "]}"))),
              testing::ok(R"({"bank":"Soundbank","owner":"Users","written":0,"folder":"Users/Soundbank","categories":["Uncategorised"]})"));
}

// Nesting far beyond any real document is refused by the header, payload and bank.json readers
// alike, and so is a byte-order mark before the header or the payload.
TEST(SoundbankCommands, DeepNestingAndAByteOrderMarkAreRefused) {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    // The brackets balance, so the text is well-formed JSON and only its depth can be the reason
    // for a refusal.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string empty = R"({"patches":[]})";
    // The first file has the deep list as an extra header member, the second a byte-order mark
    // before the header. Inspecting and importing both read the header first and must answer
    // alike.
    for (const std::string& file : {tam_file(data, "deep header", empty, ",\"x\":" + deep),
                                    tam_file(data, "marked header", empty, "", "\xEF\xBB\xBF")}) {
        EXPECT_EQ(call(state, "inspect_tam", {{"path", file}}), testing::error("the bank header is not readable"));
        EXPECT_EQ(import(state, file), testing::error("the bank header is not readable"));
    }
    EXPECT_EQ(import(state, tam_file(data, "deep payload", R"({"patches":[],"x":)" + deep + "}")),
              testing::error("the bank body is damaged: JSON nested deeper than 512 levels"));
    EXPECT_EQ(import(state, tam_file(data, "marked payload", "\xEF\xBB\xBF" + empty)),
              testing::error("the bank body is damaged: parse error at line 1, column 1: a byte-order mark before the value"));
    // Checked before the lines below create the users folder themselves.
    EXPECT_FALSE(fs::exists(data.users()));

    fs::create_directories(data.users() / "Deep");
    // This file is plain JSON on disk, not sealed. One that cannot be read gives the same null
    // answer as an unknown bank.
    std::ofstream(data.users() / "Deep" / "bank.json") << deep;
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/Deep"}}), testing::null_answer);
}

// The patches of an imported bank name the folder the import claimed, so that bank information
// finds that folder's description and cover, never another bank's.
TEST(SoundbankCommands, ImportedPatchesNameTheFolderTheirBankLandedIn) {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    // A bank folder the user already has, with a description of its own that the import of "Bass/"
    // must neither take over nor change into its own.
    fs::create_directories(data.users() / "Bass");
    std::ofstream(data.users() / "Bass" / "bank.json") << R"({"name":"Mine"})";
    // The cover member carries no picture type, yet the last answer below says image/png: the type
    // is told from these leading bytes.
    const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
    const std::string cover = ",\"cover\":\"" + banks::base64_encode(png) + "\"";
    const std::string patch = R"({"name":"P","category":"Keys","params":"{}"})";

    // The slash becomes an underscore in the folder name only; the bank keeps the name "Bass/".
    // The result "Bass_" is therefore not the existing "Bass".
    EXPECT_EQ(import(state, tam_file(data, "bass", R"({"name":"Bass/","patches":[)" + patch + "]}")),
              testing::ok(R"({"bank":"Bass/","owner":"Users","written":1,"folder":"Users/Bass_","categories":["Keys"]})"));
    EXPECT_EQ(import(state, tam_file(data, "rock", R"({"name":"Rock/Pop","patches":[)" + patch + "]}", cover)).ok, true);
    // The same bank name again, this time without a cover: it must get the folder "Rock_Pop 2"
    // instead of joining the first.
    EXPECT_EQ(import(state, tam_file(data, "again", R"({"name":"Rock/Pop","patches":[)" + patch + "]}")).ok, true);

    std::map<std::string, std::string> bank_of_file;
    for (const auto& entry : fs::recursive_directory_iterator(data.users())) {
        // Passes over the folders and the banks' own files, such as bank.json.
        if (entry.path().extension() != ".tamberline") continue;
        const auto document = library::parse_patch_file(entry.path());
        ASSERT_TRUE(document) << document.error();
        // Patches lie at Users/bank/category/file, so two steps up from the file is the bank's
        // folder, here the part above "Keys".
        bank_of_file[entry.path().parent_path().parent_path().filename()] = document->bank;
    }
    EXPECT_EQ(bank_of_file, (std::map<std::string, std::string>{
                                {"Bass_", "Users/Bass_"}, {"Rock_Pop", "Users/Rock_Pop"}, {"Rock_Pop 2", "Users/Rock_Pop 2"}}));
    // Looked up by folder, answered with the name as the bank spelled it.
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/Bass_"}}),
              testing::ok(R"({"name":"Bass/","author":"","description":"","cover":null})"));
    EXPECT_EQ(call(state, "bank_info", {{"bank", "Users/Rock_Pop"}}),
              testing::ok(R"({"name":"Rock/Pop","author":"","description":"","cover":"data:image/png;base64,)" +
                          banks::base64_encode(png) + "\"}"));
}

}  // namespace
}  // namespace tamberline::app
