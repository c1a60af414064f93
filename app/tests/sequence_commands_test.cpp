/*
 * Runs the sequence commands with JSON arguments and checks both their answers and the files they
 * leave on disk. The fixture points the data folder variable at a fresh directory before a test
 * body starts, and its helpers send the commands to one state and build the expected paths below
 * that directory. Tests either save through the command and go on with the id it answers, or write
 * raw files first and see what the listing and the reading make of them. Expected sequence JSON
 * comes from the library's own writer, so some answers can be compared byte for byte.
 */
#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "library/factory_sequences.hpp"
#include "params/json_writer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::error;
using testing::invoke;
using testing::null_answer;

// Each test gets its own data folder through the environment, as the program finds it.
class SequenceCommands : public ::testing::Test {
protected:
    // The member state_ is already built when this runs, so the variable has to be set before the
    // first command, not before the state exists.
    void SetUp() override {
        std::random_device random;
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        data_ = fs::temp_directory_path() / ("tamberline-sequences-" + std::to_string(random()));
        fs::create_directories(data_);
        ::setenv("TAMBERLINE_DATA_DIR", data_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TAMBERLINE_DATA_DIR");
        std::error_code ignored;
        // The deletion test takes write permission from this folder, and remove_all could not
        // empty it without getting that back. Where the folder does not exist, the error lands in
        // `ignored` instead of being thrown.
        fs::permissions(genre("Locked"), fs::perms::owner_all, ignored);
        fs::remove_all(data_, ignored);
    }

    fs::path sequences() const { return data_ / "patches" / "sequences"; }
    // Takes the folder name as it stands on disk: the genre "Drum & Bass" has to be asked for as
    // "Drum _ Bass".
    fs::path genre(const std::string& name) const { return sequences() / name; }

    Answer call(std::string name, const json& args = json::object()) {
        return invoke(state_, std::move(name), args.dump().c_str());
    }
    json listing() {
        const auto a = call("list_sequences");
        EXPECT_TRUE(a.ok) << a.text;
        return json::parse(a.text);
    }
    // The user entries of the listing, as "genre|name|id".
    std::vector<std::string> user_entries() {
        std::vector<std::string> out;
        // The order of the listing is kept, so a test can check the sorting along with the
        // content.
        for (const auto& e : listing())
            if (e["origin"] == "user") out.push_back(e["genre"].get<std::string>() + "|" + e["name"].get<std::string>() +
                                                     "|" + e["id"].get<std::string>());
        return out;
    }
    // Without `seq` an empty object is sent, which stands for a default sequence. A failed save
    // marks the test as failed but does not stop it; the caller then gets a null JSON value.
    json saved(const std::string& name, const std::string& genre_name, const json& seq = json::object()) {
        const auto a = call("save_sequence", {{"name", name}, {"genre", genre_name}, {"seq", seq}});
        EXPECT_TRUE(a.ok) << a.text;
        return a.ok ? json::parse(a.text) : json();
    }

    AppState state_;
    fs::path data_;
};

// Gives the exact text `get_sequence` should answer for factory entry `n`, which must be a valid
// index of the bank (0 to 499).
std::string factory_seq_json(std::size_t n) {
    params::JsonWriter w;
    params::write_seq_json(w, library::factory_sequence_bank()[n].seq);
    return w.take();
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the next command reads it.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(SequenceCommands, ListingWithoutAFolderIsTheFactorySet) {
    ASSERT_EQ(listing().size(), 500u);
    const std::string text = call("list_sequences").text;
    EXPECT_TRUE(text.starts_with(R"([{"id":"factory:0","name":"Warehouse Pulse","genre":"Techno","origin":"factory"},)"));
    EXPECT_TRUE(text.ends_with(R"(,{"id":"factory:499","name":"Shadow Rise","genre":"Cinematic","origin":"factory"}])"));
    // Listing only reads: it must not create the sequences folder as a side effect.
    EXPECT_FALSE(fs::exists(sequences()));
}

TEST_F(SequenceCommands, FactoryIds) {
    // The part after the colon is read as a number, so leading zeros and one plus sign still lead
    // to entry 7.
    for (const char* id : {"factory:7", "factory:007", "factory:+7"})
        EXPECT_EQ(call("get_sequence", {{"id", id}}), testing::ok(factory_seq_json(7))) << id;
    EXPECT_EQ(call("get_sequence", {{"id", "factory:499"}}), testing::ok(factory_seq_json(499)));
    // With the right prefix, a bad number is an unknown sequence: no digits, a sign without
    // digits, a minus, a space, trailing text, one past the last index 499, and a value too large
    // for 64 bits.
    for (const char* id : {"factory:", "factory:+", "factory:-1", "factory: 7", "factory:7x", "factory:500",
                           "factory:99999999999999999999"})
        EXPECT_EQ(call("get_sequence", {{"id", id}}), error(std::string("unknown sequence: ") + id)) << id;
    // The prefix is case-sensitive and needs its colon. Without it the id is taken for a file
    // path, hence the different error.
    for (const char* id : {"Factory:7", "factory"})
        EXPECT_EQ(call("get_sequence", {{"id", id}}), error(std::string("not a sequence file: ") + id)) << id;
    // The prefix alone decides here: 999 is no entry of the bank, yet it gets the same refusal as
    // 3.
    for (const char* id : {"factory:3", "factory:999"}) {
        EXPECT_EQ(call("rename_sequence", {{"id", id}, {"name", "x"}, {"genre", "y"}}),
                  error("factory sequences cannot be renamed or deleted"));
        EXPECT_EQ(call("delete_sequence", {{"id", id}}), error("factory sequences cannot be renamed or deleted"));
    }
}

TEST_F(SequenceCommands, SaveGetAndListUserSequences) {
    json seq = json::parse(factory_seq_json(42));
    // These three members must not survive the save: the name comes from the argument, the origin
    // becomes "user", and the unknown member is dropped.
    seq["name"] = "other";
    seq["origin"] = "factory";
    seq["unknown"] = 1;
    // Outer white space, the line break included, is trimmed from the name. The slash and question
    // mark stay in the stored name but become underscores in the file name, as does the ampersand
    // in the folder name.
    const json info = saved("  Acid/Line? \n", "Drum & Bass", seq);
    const fs::path file = genre("Drum _ Bass") / "Acid_Line_.tamseq";
    EXPECT_EQ(info, json({{"id", file.string()}, {"name", "Acid/Line?"}, {"genre", "Drum & Bass"}, {"origin", "user"}}));
    ASSERT_TRUE(fs::is_regular_file(file));

    json expected = json::parse(factory_seq_json(42));
    expected["name"] = "Acid/Line?";
    expected["origin"] = "user";
    const auto got = call("get_sequence", {{"id", file.string()}});
    ASSERT_TRUE(got.ok) << got.text;
    EXPECT_EQ(json::parse(got.text), expected);

    // The id the listing shows is accepted as well as the one the save answered.
    const json last = listing().back();
    EXPECT_EQ(last, info);
    // The extra "." stays in the path text, so this id differs from the saved one as a string
    // while naming the same file.
    const std::string listed_form = (sequences() / "." / "Drum _ Bass" / "Acid_Line_.tamseq").string();
    EXPECT_TRUE(call("get_sequence", {{"id", listed_form}}).ok);

    const json empty = saved("Init", "Techno");
    const auto init = call("get_sequence", {{"id", empty["id"]}});
    // An empty `seq` reads back as the default sequence with only name and origin set, compared
    // here as exact text.
    params::SeqDto def = params::default_seq();
    def.name = "Init";
    def.origin = "user";
    params::JsonWriter w;
    params::write_seq_json(w, def);
    EXPECT_EQ(init, testing::ok(w.take()));

    // Both name and genre are blank here, and the name is the one reported.
    EXPECT_EQ(call("save_sequence", {{"name", "   "}, {"genre", ""}, {"seq", json::object()}}),
              error("a sequence needs a name"));
    EXPECT_EQ(call("save_sequence", {{"name", "x"}, {"genre", " "}, {"seq", json::object()}}),
              error("a sequence needs a genre"));
    const auto bad = call("save_sequence", {{"name", "x"}, {"genre", "g"}, {"seq", {{"division", 1.5}}}});
    EXPECT_EQ(bad, error("invalid args `seq` for command `save_sequence`: invalid type: floating point `1.5`, "
                         "expected usize"));
}

TEST_F(SequenceCommands, ListingSkipsWhatIsNoUserSequenceAndSortsByBytes) {
    // A valid document, so that a file holding it unchanged can only be left out for its place or
    // its file name.
    const std::string good = R"({"format":"tamberline-seq","version":1,"name":"N","genre":"G","seq":{}})";
    const auto doc = [](const std::string& name, const std::string& genre_name) {
        return R"({"format":"tamberline-seq","version":1,"name":")" + name + R"(","genre":")" + genre_name +
               R"(","seq":{}})";
    };
    write_text(genre("Ambient") / "z.tamseq", doc("z", "Ambient"));
    write_text(genre("Acid House") / "y.tamseq", doc("y", "Acid House"));
    write_text(genre("Acid") / "a.tamseq", doc("a", "Acid"));
    write_text(genre("Acid") / "B.tamseq", doc("B", "Acid"));
    // The genre inside the document wins over the folder: this file lies in House but is listed,
    // and sorted, under Techno.
    write_text(genre("House") / "moved.tamseq", doc("moved", "Techno"));
    // Only files exactly one folder below sequences count: this one lies too high and the next too
    // deep. The extension must also match in case, so `caps.TAMSEQ` is left out.
    write_text(sequences() / "top.tamseq", good);
    write_text(genre("Acid") / "deeper" / "d.tamseq", good);
    write_text(genre("Acid") / "caps.TAMSEQ", good);
    write_text(genre("Acid") / "broken.tamseq", good.substr(0, 20));
    // Cuts off the closing brace and adds a second `name` member, giving well-formed JSON with a
    // duplicate key.
    write_text(genre("Acid") / "twice.tamseq", good.substr(0, good.size() - 1) + R"(,"name":"again"})");
    write_text(genre("Acid") / "other.tamseq", R"({"format":"other","version":1,"name":"N","genre":"G","seq":{}})");
    // A name that is nothing but a leading dot and letters has no extension for std::filesystem.
    write_text(genre("Acid") / ".tamseq", good);
    const std::string s = sequences().string();
    // Sorted by genre, then name, comparing bytes: "B" (0x42) precedes "a" (0x61), and "Acid"
    // precedes "Acid House" because it is its prefix.
    EXPECT_EQ(user_entries(), (std::vector<std::string>{
                                  "Acid|B|" + s + "/Acid/B.tamseq",
                                  "Acid|a|" + s + "/Acid/a.tamseq",
                                  "Acid House|y|" + s + "/Acid House/y.tamseq",
                                  "Ambient|z|" + s + "/Ambient/z.tamseq",
                                  "Techno|moved|" + s + "/House/moved.tamseq",
                              }));
    // The 500 factory entries plus the five user files above.
    EXPECT_EQ(listing().size(), 505u);
    const std::string twice = (genre("Acid") / "twice.tamseq").string();
    // Reading by id reports what the listing passes over silently. The comma replaces the last
    // brace at column size, so the six characters of the quoted key end at column size + 6.
    EXPECT_EQ(call("get_sequence", {{"id", twice}}),
              error(twice + ": duplicate field `name` at line 1 column " + std::to_string(good.size() + 6)));
}

TEST_F(SequenceCommands, RenameMovesWritesWholeAndNeverOverwrites) {
    // A swing value of its own shows later that the content moved along with the file.
    const json a = saved("Alpha", "Techno", {{"swing", 57.0}});
    const json b = saved("Beta", "Techno");

    // Its own name and genre: rewritten in place, same id, nothing removed.
    const auto same = call("rename_sequence", {{"id", a["id"]}, {"name", "Alpha"}, {"genre", "Techno"}});
    ASSERT_TRUE(same.ok) << same.text;
    EXPECT_EQ(json::parse(same.text), a);
    EXPECT_TRUE(fs::exists(a["id"].get<std::string>()));

    // Another genre: the new folder is made, the old file goes, the old folder stays.
    const auto moved = call("rename_sequence", {{"id", a["id"]}, {"name", " Alpha 2 "}, {"genre", "House"}});
    ASSERT_TRUE(moved.ok) << moved.text;
    const json m = json::parse(moved.text);
    EXPECT_EQ(m["id"], (genre("House") / "Alpha 2.tamseq").string());
    EXPECT_EQ(m["name"], "Alpha 2");
    EXPECT_FALSE(fs::exists(a["id"].get<std::string>()));
    EXPECT_TRUE(fs::is_directory(genre("Techno")));
    EXPECT_EQ(json::parse(call("get_sequence", {{"id", m["id"]}}).text)["swing"], 57.0);

    // Onto another sequence's file: refused, both kept as they were.
    const std::string beta_before = [&] {
        std::ifstream in(b["id"].get<std::string>());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The target is Beta's path, so the rename must stop before writing anything there.
    const auto collision = call("rename_sequence", {{"id", m["id"]}, {"name", "Beta"}, {"genre", "Techno"}});
    EXPECT_EQ(collision, error("another sequence already uses " + b["id"].get<std::string>()));
    EXPECT_TRUE(fs::exists(m["id"].get<std::string>()));
    std::ifstream in(b["id"].get<std::string>());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), beta_before);

    EXPECT_EQ(call("rename_sequence", {{"id", m["id"]}, {"name", " "}, {"genre", "Techno"}}),
              error("a sequence needs a name"));
    const std::string missing = (genre("Techno") / "none.tamseq").string();
    EXPECT_EQ(call("rename_sequence", {{"id", missing}, {"name", "x"}, {"genre", "y"}}),
              error(missing + ": No such file or directory"));
    // Alpha 2 and Beta: the refused renames added and removed nothing.
    EXPECT_EQ(user_entries().size(), 2u);
}

TEST_F(SequenceCommands, DeleteRemovesAndReportsFailures) {
    const json a = saved("Gone", "Techno");
    const std::string id = a["id"];
    EXPECT_EQ(call("delete_sequence", {{"id", id}}), null_answer);
    EXPECT_TRUE(user_entries().empty());
    // Deleting the last sequence of a genre leaves its folder in place.
    EXPECT_TRUE(fs::is_directory(genre("Techno")));
    EXPECT_EQ(call("delete_sequence", {{"id", id}}), error(id + ": No such file or directory"));
    // This is the guard's own answer, not an error of the file system: the path is turned down
    // before a removal is tried.
    EXPECT_EQ(call("delete_sequence", {{"id", "/etc/passwd"}}), error("not a sequence file: /etc/passwd"));

    // A folder named like a sequence passes the guard but cannot be removed while it holds a file.
    write_text(genre("Techno") / "folder.tamseq" / "inside", "x");
    const std::string folder = fs::canonical(genre("Techno") / "folder.tamseq").string();
    EXPECT_EQ(call("delete_sequence", {{"id", folder}}), error(folder + ": Directory not empty"));

    // Comes after the checks that hold for any user; only the permission cases below are left out.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser removes files from read-only folders";
    const json locked = saved("Kept", "Locked");
    const json moved = saved("Mover", "Locked");
    // Without write permission the files in the folder can still be found and read, but not
    // removed, because removal changes the folder.
    fs::permissions(genre("Locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // The error names the resolved path, which differs from the id where the temporary folder is
    // reached through a link. It has to be resolved while the file exists, as canonical throws for
    // a missing path.
    const std::string kept = fs::canonical(locked["id"].get<std::string>()).string();
    EXPECT_EQ(call("delete_sequence", {{"id", locked["id"]}}), error(kept + ": Permission denied"));
    // A rename whose old file cannot be removed says so and takes its new file back.
    const std::string mover = fs::canonical(moved["id"].get<std::string>()).string();
    EXPECT_EQ(call("rename_sequence", {{"id", moved["id"]}, {"name", "Mover"}, {"genre", "Open"}}),
              error(mover + ": Permission denied"));
    EXPECT_FALSE(fs::exists(genre("Open") / "Mover.tamseq"));
    EXPECT_TRUE(fs::exists(mover));
}

TEST_F(SequenceCommands, MissingArguments) {
    for (const char* command : {"get_sequence", "delete_sequence", "rename_sequence", "save_sequence"}) {
        // Sent with an empty object, each command must fail and name itself in the error.
        const auto a = call(command);
        EXPECT_FALSE(a.ok) << command;
        EXPECT_NE(a.text.find(command), std::string::npos) << a.text;
    }
}

}  // namespace
}  // namespace tamberline::app
