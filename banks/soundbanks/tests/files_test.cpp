/*
 * Runs the soundbank tasks on real files: patches are saved into a temporary data folder, exported
 * to a .tam file, inspected and imported again, and the resulting folders are compared by file
 * name and content. A test that needs files creates its data folder first, since the paths it uses
 * are taken from it. The factory passphrase is passed in as an argument. Further tests cover the
 * lookup of a bank folder's facts and the reading of pictures, both of which hand pictures out as
 * data URLs.
 */
#include "banks/soundbanks/base64.hpp"
#include "banks/soundbanks/imported_bank_info.hpp"
#include "banks/soundbanks/export.hpp"
#include "banks/soundbanks/import.hpp"
#include "banks/soundbanks/inspection.hpp"
#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tamberline::banks {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr std::string_view factory_key = "QRV-5b81e0c67da2-#harvest-1964-%plume";

// Both begin like real picture files but hold no image. That is enough wherever the type is told
// from the leading bytes.
const Bytes tiny_png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const Bytes tiny_jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9};

// Binary mode keeps line ends and picture bytes as they are on disk, so the text can be compared
// byte for byte.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the folders above the file, so a test can name a nested path directly. An existing file
// is replaced.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Saves a patch and returns its path for use in the same expression. Only a patch named "Sub" gets
// a designer; the others have none, and the import test relies on that to see the fallback.
fs::path save(const fs::path& path, const std::string& name, const std::string& category, const std::string& params) {
    library::PatchDocument d = library::new_patch_document(name, params);
    d.category = category;
    d.mood = "Warm";
    d.designer = name == "Sub" ? "Dee" : "";
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
    EXPECT_TRUE(library::write_patch_file(path, d));
    return path;
}

std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    // Directory iteration has no defined order, so the list is sorted before it can be compared.
    // Folders are not listed, and an empty one would go unnoticed.
    std::sort(out.begin(), out.end());
    return out;
}

std::string data_url(std::string_view type, const Bytes& bytes) { return "data:" + std::string(type) + ";base64," + base64_encode(bytes); }

TEST(SoundbankFiles, ExportInspectImportIntoAFreshFolderBesideAnExistingBank) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    // The order of this list is the order in the bank and later shows in the numbers 0000 to 0002.
    // Imported files are named after the patch and not after the old file: "Empty.tamberline"
    // comes back as "Hollow".
    const std::vector<std::string> paths = {
        save(users / "Mine" / "Sub.tamberline", "Sub", "Bass/Deep", R"({"sub":1})").string(),
        save(users / "Mine" / "Empty.tamberline", "Hollow", "Pads", "{}").string(),
        save(users / "Mine" / "Lead.tamberline", "Lead", "", R"({"lead":2})").string(),
    };
    SoundbankExportRequest request;
    request.name = "Bass";
    request.paths = paths;
    request.password = "s3cret";
    request.description = " For low ends ";
    request.author = " Studio ";
    request.legal = "No resale.\r\nCredit us.";
    request.cover = data_url("image/png", tiny_png);
    // The path has no .tam extension and is therefore taken as a folder, which the export creates;
    // the file in it is named after the bank.
    request.destination = (data.path() / "out").string();
    const auto exported = export_soundbank_task(request, factory_key);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(*exported, (data.path() / "out" / "Bass.tam").string());

    // No password is given: these facts come from the header, which is readable without a key. The
    // texts are already trimmed and the CR LF is already a line feed.
    const auto info = inspect_soundbank_task(*exported);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(*info, R"({"path":")" + *exported +
                         R"(","name":"Bass","description":"For low ends","legal":"No resale.\nCredit us.","count":3,)"
                         R"("author":"Studio","cover":")" + data_url("image/png", tiny_png) + R"("})");

    // An earlier bank folder "Bass" with its own cover and description stays as it was.
    write_text(users / "Bass" / "bank.json", R"({"name":"Bass","author":"Old"})");
    // A bank folder of the same name is already there, so the import has to choose another one.
    write_text(users / "Bass" / "cover.jpg", std::string(tiny_jpeg.begin(), tiny_jpeg.end()));
    write_text(users / "Bass" / "Bass" / "0000_Sub.tamberline", "old");

    // The three refused imports must leave no folder behind. If one did, the successful import
    // below would not get the name "Bass 2".
    EXPECT_EQ(import_soundbank_task(*exported, "wrong", "No resale.\nCredit us.", factory_key).error(),
              "wrong password (or the bank is damaged)");
    EXPECT_EQ(import_soundbank_task(*exported, "s3cret", std::nullopt, factory_key).error(),
              "this bank's legal statement must be approved before it is imported");
    // The legal text "x" is not approved either, yet the answer is about the password, so a blank
    // password is refused before the approval is looked at.
    EXPECT_EQ(import_soundbank_task(*exported, " ", "x", factory_key).error(), "this bank needs its password");
    const auto imported = import_soundbank_task(*exported, "s3cret", "No resale.\nCredit us.", factory_key);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->bank, "Bass 2");
    EXPECT_EQ(imported->written, 3u);
    std::vector<std::string> categories = imported->categories;
    // Sorted because the order in which the categories are reported is not what this test is
    // about.
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (std::vector<std::string>{"", "Bass/Deep", "Pads"}));

    EXPECT_EQ(files_below(users / "Bass"), (std::vector<std::string>{"Bass/0000_Sub.tamberline", "bank.json", "cover.jpg"}));
    EXPECT_EQ(read_text(users / "Bass" / "bank.json"), R"({"name":"Bass","author":"Old"})");
    const fs::path bank = users / "Bass 2";
    // One category is one folder: the slash in "Bass/Deep" becomes an underscore instead of a
    // second level, and the empty category goes to "Untitled". The patch itself keeps its real
    // category, as checked below.
    EXPECT_EQ(files_below(bank), (std::vector<std::string>{"Bass_Deep/0000_Sub.tamberline", "Pads/0001_Hollow.tamberline",
                                                           "Terms of use.txt", "Untitled/0002_Lead.tamberline", "bank.json",
                                                           "cover.png"}));
    // The bank keeps its own name here; the " 2" belongs to the folder.
    EXPECT_EQ(read_text(bank / "bank.json"), R"({"author":"Studio","description":"For low ends","name":"Bass","patches":3})");
    EXPECT_EQ(read_text(bank / "Terms of use.txt"), "Bass\n\nFor low ends\n\nNo resale.\nCredit us.\n");
    EXPECT_EQ(read_text(bank / "cover.png"), std::string(tiny_png.begin(), tiny_png.end()));

    const auto sub = library::parse_patch_file(bank / "Bass_Deep" / "0000_Sub.tamberline").value();
    EXPECT_EQ(sub.category, "Bass/Deep");
    EXPECT_EQ(sub.designer, "Dee");
    EXPECT_EQ(sub.origin, "tam");
    // Unlike bank.json, the patch refers to the bank by its folder, number included.
    EXPECT_EQ(sub.bank, "Users/Bass 2");
    EXPECT_EQ(sub.slot, 0u);
    EXPECT_EQ(sub.params, R"({"sub":1})");
    // Lead was saved without a designer, so the bank's author takes that place.
    EXPECT_EQ(library::parse_patch_file(bank / "Untitled" / "0002_Lead.tamberline")->designer, "Studio");

    // The path names a category folder inside the bank, and the answer is that of the bank folder.
    const auto info_json = bank_info("Users/Bass 2/Bass_Deep");
    ASSERT_TRUE(info_json);
    EXPECT_EQ(*info_json, R"({"name":"Bass","author":"Studio","description":"For low ends","cover":")" +
                              data_url("image/png", tiny_png) + R"("})");
}

// Names from the file are turned into single folder and file names, so neither "../.." nor "/etc"
// leads out of the bank's folder. The texts themselves are reported unchanged.
TEST(SoundbankFiles, ImportSkipsEmptyParameterBlocksAndNamesStayInsideTheBankFolder) {
    testing::TemporaryDataFolder data;
    SoundbankContent content;
    content.name = "../../Escape";
    content.owner = "Factory";
    content.user_bank = false;
    // A blank author counts as none, which is why the patch ends up with the designer "Imported".
    content.author = "   ";
    // The second patch has nothing but blanks as parameters and is skipped, while "{}" is a
    // parameter block and is written.
    content.patches = {{"One", "../..", "", "", "{}"}, {"Two", "x", "", "", "  "}, {"../Three", "/etc", "", "", "{}"}};
    const Bytes file = write_soundbank(content, factory_key, 5).value();
    // The extension is accepted in capitals.
    const fs::path path = data.path() / "in.TAM";
    write_text(path, std::string(file.begin(), file.end()));

    const auto imported = import_soundbank_task(path.string(), "typed", std::nullopt, factory_key);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->bank, "../../Escape");
    // The bank says "Factory", but an import belongs to "Users".
    EXPECT_EQ(imported->owner, "Users");
    EXPECT_EQ(imported->written, 2u);
    // Two files are written, yet the category "x" of the skipped patch is still listed.
    EXPECT_EQ(imported_bank_json(*imported),
              R"({"bank":"../../Escape","owner":"Users","written":2,"folder":"Users/_.._Escape","categories":["../..","x","/etc"]})");
    // The slashes become underscores and leading dots are dropped: "../../Escape" turns into
    // "_.._Escape" and "../Three" into "_Three". The skipped patch leaves a gap, so the numbers go
    // from 0000 to 0002.
    EXPECT_EQ(files_below(data.patches()), (std::vector<std::string>{"Users/_.._Escape/_/0000_One.tamberline",
                                                                     "Users/_.._Escape/_etc/0002__Three.tamberline",
                                                                     "Users/_.._Escape/bank.json"}));
    // A file that cannot be read gives an empty document, so the test fails on the comparison
    // instead of on an exception.
    EXPECT_EQ(library::parse_patch_file(data.users() / "_.._Escape/_/0000_One.tamberline").value_or(library::PatchDocument{}).designer,
              "Imported");
    // The count here is that of the bank's patches, 3, and not that of the files written.
    EXPECT_EQ(read_text(data.users() / "_.._Escape" / "bank.json"),
              R"({"author":"","description":"","name":"../../Escape","patches":3})");

    // The same bank again lands beside the first import.
    EXPECT_EQ(import_soundbank_task(path.string(), "typed", std::nullopt, factory_key)->bank, "../../Escape 2");
    // The number is added to the folder name after the clean-up of the slashes.
    EXPECT_TRUE(fs::exists(data.users() / "_.._Escape 2" / "bank.json"));
}

// The name is judged before the disk is asked: the first three paths do not exist, but they are
// refused for their extension. "missing.Tam" passes that check and gets the system's message, and
// "junk.tam" exists and fails on its content.
TEST(SoundbankFiles, FileNamesAndFilesThatAreNoBank) {
    testing::TemporaryDataFolder data;
    const fs::path folder = data.path();
    write_text(folder / "junk.tam", "TAMPACK");
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {(folder / "x.tam.bak").string(), "not a .tam soundbank: " + (folder / "x.tam.bak").string()},
        {(folder / ".tam").string(), "not a .tam soundbank: " + (folder / ".tam").string()},
        {(folder / "plain").string(), "not a .tam soundbank: " + (folder / "plain").string()},
        {(folder / "missing.Tam").string(), (folder / "missing.Tam").string() + ": No such file or directory"},
        {(folder / "junk.tam").string(), "not a Tamberline soundbank (.tam)"},
    };
    for (const auto& c : cases) {
        // Inspection and import must refuse the same path with the same words. The import never
        // gets as far as its password.
        EXPECT_EQ(inspect_soundbank_task(c.path).error(), c.error) << c.path;
        EXPECT_EQ(import_soundbank_task(c.path, "pw", std::nullopt, factory_key).error(), c.error) << c.path;
    }
}

TEST(SoundbankFiles, InspectionTakesHeaderFactsWithDefaults) {
    // A tag of zeros is enough, because inspection reads the header without a key and so cannot
    // check the tag.
    const auto facts_of = [](std::string header) {
        std::string file = "TAMPACK1" + header + "\n" + std::string(32, '\0');
        return inspect_soundbank(byte_span(file)).value();
    };
    const std::string base = R"("format":"tamberline-bank","packVersion":1)";
    const auto bare = facts_of("{" + base + "}");
    EXPECT_EQ(bare.name, "Soundbank");
    EXPECT_EQ(bare.count, 0u);
    EXPECT_EQ(bare.legal, std::nullopt);
    // An empty name is kept, since the default is for a missing one. The negative count and the
    // cover without a type do not make the inspection fail.
    EXPECT_EQ(facts_of("{" + base + R"(,"name":"","count":-1,"cover":"AA"})").name, "");
    // A count that is not a whole number becomes 0; it is neither rounded nor, as in the next
    // line, read from a text.
    EXPECT_EQ(facts_of("{" + base + R"(,"count":2.5})").count, 0u);
    EXPECT_EQ(facts_of("{" + base + R"(,"count":"3"})").count, 0u);
    // A type alone makes no cover.
    EXPECT_EQ(facts_of("{" + base + R"(,"coverType":"image/png"})").cover, std::nullopt);
}

TEST(SoundbankFiles, ExportGathersByPathOrCategoryAndChecksKindAndPassword) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    // Each file stands for one rule of gathering by category. Subfolders are included, the capital
    // extension and the unreadable file are left out without an error, and "Bass Deep" does not
    // count as part of "Bass" although its name starts the same way.
    save(users / "Bass" / "b.tamberline", "b", "Bass", "{}");
    save(users / "Bass" / "Deep" / "a.tamberline", "a", "Bass", "{}");
    save(users / "Bass" / "B.tamberline", "B", "Bass", "{}");
    save(users / "Bass" / "Caps.TAMBERLINE", "Caps", "Bass", "{}");
    write_text(users / "Bass" / "broken.tamberline", "not a patch");
    save(users / "Bass Deep" / "no.tamberline", "no", "Bass Deep", "{}");
    // A patch directly in the user folder belongs to no category folder and joins whichever
    // category is exported.
    save(users / "loose.tamberline", "loose", "", "{}");
    // This file is inside the patches folder but not below the user folder, which is where
    // exported patches have to be.
    const fs::path converted = save(data.patches() / "converted" / "c.tamberline", "c", "", "{}");
    // The link points back to its own parent, so a search that followed it would meet the same
    // patches again and again.
    fs::create_directory_symlink(users / "Bass", users / "Bass" / "Deep" / "loop");

    // Supplies a name and a password but no patches, so each case states what it selects and what
    // it spoils.
    const auto export_with = [&](auto change) {
        SoundbankExportRequest r;
        r.name = "Out";
        r.password = "pw";
        change(r);
        return export_soundbank_task(r, factory_key);
    };
    // Reads the exported file back and lists the patch names in bank order, followed by the owner,
    // so one text shows selection, order and kind.
    const auto names_in = [&](const std::string& file, std::string_view password) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        auto content = read_soundbank(byte_span(bytes), password, std::nullopt, factory_key).value();
        std::string names;
        for (const auto& p : content.patches) names += p.name + " ";
        return names + content.owner;
    };
    // The category matches the folder "Bass" without regard to case.
    const auto by_category = export_with([](SoundbankExportRequest& r) { r.category = "bass"; });
    ASSERT_TRUE(by_category) << by_category.error();
    // Without a destination the file goes to the "exports" folder.
    EXPECT_EQ(*by_category, (data.patches() / "exports" / "Out.tam").string());
    // The order agrees with the byte order of the paths, capitals first: "Bass/B", "Bass/Deep/a",
    // "Bass/b", "loose".
    EXPECT_EQ(names_in(*by_category, "pw"), "B a b loose Users");

    // Listed paths keep their order and their repeats, so "b" is in the bank twice.
    const auto factory = export_with([&](SoundbankExportRequest& r) {
        r.kind = "FACTORY";
        // For a factory bank this password is not used, which is why the file opens below although
        // "wrong" is given.
        r.password = "ignored";
        r.paths = {(users / "Bass" / "b.tamberline").string(), (users / "loose.tamberline").string(),
                   (users / "Bass" / "b.tamberline").string()};
        // With a .tam extension, in any case, the destination is the file itself and not a folder.
        r.destination = (data.path() / "mine.TAM").string();
    });
    ASSERT_TRUE(factory) << factory.error();
    EXPECT_EQ(*factory, (data.path() / "mine.TAM").string());
    EXPECT_EQ(names_in(*factory, "wrong"), "b loose b Factory");

    const auto error_of = [&](auto change) {
        auto r = export_with(change);
        return r ? "exported" : r.error();
    };
    EXPECT_EQ(error_of([](SoundbankExportRequest&) {}), "nothing selected to export");
    EXPECT_EQ(error_of([](SoundbankExportRequest& r) { r.category = "Pads"; r.name = "P"; }), "exported");  // the loose patch
    EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.paths = {converted.string()}; }),
              converted.string() + " is outside the patch folder");
    // The extension of a patch file is compared with its case. A path listed by name is refused
    // for it, where gathering by category passes over the file in silence.
    EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.paths = {(users / "Bass" / "Caps.TAMBERLINE").string()}; }),
              "not a patch file: " + (users / "Bass" / "Caps.TAMBERLINE").string());
    // The trailing blank makes this another word than "factory", so the bank is a user bank and
    // needs a password that is more than blanks.
    for (const char* password : {"", "  "})
        EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.category = "bass"; r.password = password; r.kind = "factory "; }),
                  "a password is required to export a soundbank");
    EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.category = "bass"; r.password.reset(); }),
              "a password is required to export a soundbank");
    // The type in the data URL is refused before the picture's bytes matter, hence "not readable"
    // and not the writer's message about JPEG and PNG.
    EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.category = "bass"; r.cover = "data:image/gif;base64,R0lG"; }),
              "the cover picture is not readable");
    EXPECT_EQ(error_of([&](SoundbankExportRequest& r) { r.category = "bass"; r.destination = "relative/dir"; r.name = "R"; }),
              "choose a full folder path for the export: relative/dir");
    // The refused destination must not fall back to the default folder.
    EXPECT_FALSE(fs::exists(data.patches() / "exports" / "R.tam"));
    const auto untitled = export_with([](SoundbankExportRequest& r) { r.category = "bass"; r.name = ""; });
    ASSERT_TRUE(untitled) << untitled.error();
    // An empty name cannot name a file, so "Untitled" takes its place.
    EXPECT_EQ(fs::path(*untitled).filename(), "Untitled.tam");
}

TEST(SoundbankFiles, BankInfoAnswersNullWhenItHasNothingToTell) {
    testing::TemporaryDataFolder data;
    const fs::path users = data.users();
    write_text(users / "Arr" / "bank.json", "[]");
    write_text(users / "Null" / "bank.json", "null");
    write_text(users / "Num" / "bank.json", R"({"name":7,"author":"A"})");
    // PNG bytes under a .jpg name: the answer says image/png, so the type comes from the content.
    write_text(users / "Pics" / "cover.jpg", std::string(tiny_png.begin(), tiny_png.end()));
    // Two bytes are too few to be recognised as a JPEG, so the search goes on to cover.png.
    write_text(users / "Two" / "cover.jpg", "\xFF\xD8");
    write_text(users / "Two" / "cover.png", std::string(tiny_png.begin(), tiny_png.end()));
    write_text(users / "Bad" / "bank.json", "{");
    // "Users/../x" would lead to this file if the dots were followed, and its name would then show
    // up in the answer.
    write_text(data.patches() / "x" / "bank.json", R"({"name":"outside"})");
    const std::string png_url = data_url("image/png", tiny_png);
    const struct {
        std::string bank;
        std::optional<std::string> answer;
    } cases[] = {
        {"Factory/Bass", std::nullopt},
        {"users/Arr", std::nullopt},
        {"Users/", std::nullopt},
        {"Users/   /x", std::nullopt},
        {"Users/Null", std::nullopt},
        {"Users/Bad", std::nullopt},
        {"Users/Missing", std::nullopt},
        {"Users/../x", std::nullopt},
        {"Users/Arr/extra", R"({"name":"Arr","author":"","description":"","cover":null})"},
        {"Users/Num", R"({"name":"Num","author":"A","description":"","cover":null})"},
        {"Users/Pics", R"({"name":"Pics","author":"","description":"","cover":")" + png_url + "\"}"},
        {"Users/Two", R"({"name":"Two","author":"","description":"","cover":")" + png_url + "\"}"},
    };
    // The owner must be "Users" in exactly this case, and parts after the bank's folder are
    // ignored. A bank.json holding null tells nothing, while an empty array still yields an answer
    // with defaults. A name that is no text, like the 7, gives way to the folder name.
    for (const auto& c : cases) EXPECT_EQ(bank_info(c.bank), c.answer) << c.bank;
}

TEST(SoundbankFiles, ReadImageByExtensionWithItsSizeLimit) {
    testing::TemporaryDataFolder data;
    const fs::path folder = data.path();
    // The content is no JPEG, but here the type is taken from the extension alone, unlike a bank's
    // cover.
    write_text(folder / "Photo.JPG", "abc");
    write_text(folder / "empty.webp", "");
    write_text(folder / ".png", "x");
    write_text(folder / "plain", "x");
    write_text(folder / "x.tiff", "x");
    {
        std::ofstream limit(folder / "limit.gif", std::ios::binary);
        // Writing one byte at offset limit - 1 makes a file of exactly the limit without writing
        // the bytes before it. The same at offset limit makes it one byte too long. The inner
        // block closes both streams, so the files are complete before they are read.
        limit.seekp(picture_size_limit - 1);
        limit.put('\0');
        std::ofstream over(folder / "over.bmp", std::ios::binary);
        over.seekp(picture_size_limit);
        over.put('\0');
    }
    EXPECT_EQ(read_image((folder / "Photo.JPG").string()).value(), "data:image/jpeg;base64,YWJj");
    // An empty file is no error and gives a URL without data.
    EXPECT_EQ(read_image((folder / "empty.webp").string()).value(), "data:image/webp;base64,");
    // A leading dot starts a hidden name and not an extension, so ".png" is refused like a name
    // with none.
    for (const char* name : {".png", "plain", "x.tiff"})
        EXPECT_EQ(read_image((folder / name).string()).error(), "not a picture: " + (folder / name).string());
    EXPECT_EQ(read_image((folder / "gone.png").string()).error(), (folder / "gone.png").string() + ": No such file or directory");
    EXPECT_EQ(read_image((folder / "over.bmp").string()).error(), "the picture is larger than 40 MB");
    const auto at_limit = read_image((folder / "limit.gif").string());
    ASSERT_TRUE(at_limit);
    // Base64 writes four characters for three bytes or a part of them: 3 bytes give (3 + 2) / 3 *
    // 4 = 4 characters, 4 bytes give 8.
    EXPECT_EQ(at_limit->size(), std::string("data:image/gif;base64,").size() + (picture_size_limit + 2) / 3 * 4);
}

}  // namespace
}  // namespace tamberline::banks
