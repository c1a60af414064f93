#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tamberline::library {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string head = "format = tamberline-patch\nversion = 1\n";

std::expected<PatchDocument, std::string> parse(const std::string& text) { return parse_patch_text(text, "P"); }

TEST(PatchFile, WritesEveryLineInOrderAndReadsItBack) {
    PatchDocument d = new_patch_document("Warm\nPad", R"({"a":1})");
    d.category = "Pads";
    d.mood = "Soft";
    d.designer = "Ann";
    d.bank = "Users/Pads";
    d.slot = 7;
    d.categoryCode = 255;
    d.words = std::vector<std::uint16_t>{1, 65535, 0};
    const std::string text = write_patch_text(d);
    EXPECT_EQ(text,
              "# Tamberline patch \xe2\x80\x94 do not edit the `params` line by hand.\n"
              "format = tamberline-patch\nversion = 1\nname = Warm Pad\ncategory = Pads\nmood = Soft\n"
              "designer = Ann\nauthor = Tamberline\norigin = tamberline\nbank = Users/Pads\nslot = 7\n"
              "categoryCode = 255\nparams = {\"a\":1}\nwords = 1,65535,0\n");
    auto back = parse(text);
    ASSERT_TRUE(back) << back.error();
    PatchDocument expected = d;
    expected.name = "Warm Pad";
    EXPECT_EQ(*back, expected);

    // The least document: empty origin still written, empty words as a bare key.
    PatchDocument least;
    least.origin = "";
    least.author = "";
    least.params = "{}";
    least.words = std::vector<std::uint16_t>{};
    EXPECT_EQ(write_patch_text(least),
              "# Tamberline patch \xe2\x80\x94 do not edit the `params` line by hand.\n"
              "format = tamberline-patch\nversion = 1\nname = \norigin = \nparams = {}\nwords = \n");
    EXPECT_EQ(parse(write_patch_text(least)), least);
}

TEST(PatchFile, ReaderCases) {
    struct Case {
        std::string what;
        std::string text;
        std::string error;  // empty: it reads
    };
    const std::vector<Case> cases = {
        {"no params line", head + "name = x\n", "P: the patch has no parameter block"},
        {"blank params", head + "params =    \n", "P: the patch has no parameter block"},
        {"no format", "version = 1\nparams = {}\n", "P: not a Tamberline patch (format: )"},
        {"other format", "format = hydra\nversion = 1\nparams = {}\n", "P: not a Tamberline patch (format: hydra)"},
        {"version 2", "format = tamberline-patch\nversion = 2\nparams = {}\n", "P: unsupported patch version 2"},
        {"version x", "format = tamberline-patch\nversion = x\nparams = {}\n", "P: unsupported patch version 0"},
        {"version +1", "format = tamberline-patch\nversion = +1\nparams = {}\n", ""},
        {"version 01", "format = tamberline-patch\nversion = 01\nparams = {}\n", ""},
        {"byte-order mark", "\xef\xbb\xbf" + head + "params = {}\n", "P: not a Tamberline patch (format: )"},
        {"keys in other case", "FORMAT = x\n" + head + "Name = ignored\nparams = {}\n", ""},
        {"carriage returns, no final line feed", "format = tamberline-patch\r\nversion = 1\r\nparams = {}", ""},
        {"not UTF-8", head + "name = \xff\nparams = {}\n", "P: stream did not contain valid UTF-8"},
        {"later line wins", head + "format = other\nformat = tamberline-patch\nparams = {}\n", ""},
    };
    for (const Case& c : cases) {
        const auto read = parse(c.text);
        if (c.error.empty()) EXPECT_TRUE(read) << c.what << ": " << read.error();
        else EXPECT_EQ(read ? std::string("read") : read.error(), c.error) << c.what;
    }
}

TEST(PatchFile, FieldValuesAsTheReaderTakesThem) {
    const auto d = parse(head +
                         "  # indented comment\n"
                         "name = #1\n"
                         "noequals line\n"
                         "params =  {\"x\":\"a=b\"}  \n"
                         "slot = -1\n"
                         "categoryCode = 256\n"
                         "words = 1,2,,3\n");
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->name, "#1");
    EXPECT_EQ(d->params, "{\"x\":\"a=b\"}");
    EXPECT_EQ(d->origin, "tamberline");  // no origin line
    EXPECT_EQ(d->author, "");
    EXPECT_FALSE(d->slot);
    EXPECT_FALSE(d->categoryCode);
    EXPECT_EQ(d->words, (std::vector<std::uint16_t>{1, 2, 3}));

    struct Case {
        std::string lines;
        std::optional<std::uint64_t> slot;
        std::optional<std::uint8_t> code;
        std::optional<std::vector<std::uint16_t>> words;
    };
    const std::vector<Case> cases = {
        {"slot = -1\nslot = 4\ncategoryCode = 256\ncategoryCode = +9\n", 4, 9, std::nullopt},
        {"slot = 4\nslot = x\n", std::nullopt, std::nullopt, std::nullopt},  // the last line decides, also when it fails
        {"slot = 18446744073709551615\n", 18446744073709551615ull, std::nullopt, std::nullopt},
        {"slot = 18446744073709551616\n", std::nullopt, std::nullopt, std::nullopt},
        {"slot = 1 2\n", std::nullopt, std::nullopt, std::nullopt},
        {"words = 1, 2\n", std::nullopt, std::nullopt, std::nullopt},
        {"words = \n", std::nullopt, std::nullopt, std::vector<std::uint16_t>{}},
        {"words = ,,\n", std::nullopt, std::nullopt, std::vector<std::uint16_t>{}},
        {"words = 65536\n", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = parse(head + c.lines + "params = {}\n");
        ASSERT_TRUE(read) << c.lines;
        EXPECT_EQ(read->slot, c.slot) << c.lines;
        EXPECT_EQ(read->categoryCode, c.code) << c.lines;
        EXPECT_EQ(read->words, c.words) << c.lines;
    }
}

TEST(PatchFile, FileWriterCreatesFoldersAndReplacesWhole) {
    testing::TemporaryDataFolder data;
    const fs::path path = data.path() / "a" / "b" / "P.tamberline";
    PatchDocument d = new_patch_document("P", std::string(70000, ' ') + "{\"long\":true}");
    ASSERT_TRUE(write_patch_file(path, d));
    ASSERT_TRUE(write_patch_file(path, new_patch_document("Q", "{}")));
    EXPECT_EQ(parse_patch_file(path)->name, "Q");
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

    EXPECT_EQ(write_new_patch_file(path, d).error(), path.string() + ": File exists");
    EXPECT_EQ(parse_patch_file(path)->name, "Q");
    ASSERT_TRUE(write_new_patch_file(path.parent_path() / "R.tamberline", d));
    EXPECT_EQ(parse_patch_file(path.parent_path() / "R.tamberline")->params, "{\"long\":true}");

    std::ofstream(data.path() / "file") << "x";
    const fs::path blocked = data.path() / "file" / "P.tamberline";
    EXPECT_EQ(write_patch_file(blocked, d).error(), (data.path() / "file").string() + ": Not a directory");

    const fs::path missing = data.path() / "missing.tamberline";
    EXPECT_EQ(parse_patch_file(missing).error(), missing.string() + ": No such file or directory");
    EXPECT_EQ(parse_patch_file(data.path()).error(), data.path().string() + ": Is a directory");
    EXPECT_TRUE(read_all(path).starts_with("# Tamberline patch"));

    const fs::path pipe = data.path() / "Pipe.tamberline";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(parse_patch_file(pipe).error(), pipe.string() + ": not a regular file");  // answered, not waited for
}

}  // namespace
}  // namespace tamberline::library
