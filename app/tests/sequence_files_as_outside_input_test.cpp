// The sequences folder is outside input too: pipes, devices and huge files named like sequences,
// names in bytes that are no UTF-8, and a rename that cannot finish.
#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "testsupport/immutable_file.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::error;

const std::string good = R"({"format":"tamberline-seq","version":1,"name":"Good","genre":"Acid","seq":{}})";

class SequenceFilesAsOutsideInput : public ::testing::Test {
protected:
    fs::path genre(const std::string& name) const { return data.patches() / "sequences" / name; }

    Answer call(const std::string& name, const json& args = json::object()) {
        return testing::invoke(state, name, args.dump().c_str());
    }

    static void write_text(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::vector<std::string> user_ids() {
        const Answer listed = call("list_sequences");
        EXPECT_TRUE(listed.ok) << listed.text;
        std::vector<std::string> ids;
        if (!listed.ok) return ids;
        for (const json& entry : json::parse(listed.text))  // a strict reader: invalid UTF-8 would throw
            if (entry["origin"] == "user") ids.push_back(entry["id"].get<std::string>());
        return ids;
    }

    tamberline::testing::TemporaryDataFolder data;
    AppState state;
};

// A pipe would never answer, a link to /dev/zero never end and a sparse file of 64 GiB fill the
// memory: each is answered at once, and the rest of the listing stands.
TEST_F(SequenceFilesAsOutsideInput, PipesDevicesAndHugeFilesAreRefusedAtOnce) {
    const fs::path acid = genre("Acid");
    write_text(acid / "Good.tamseq", good);
    ASSERT_EQ(::mkfifo((acid / "trap.tamseq").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", acid / "zero.tamseq");
    std::ofstream(acid / "huge.tamseq").close();
    fs::resize_file(acid / "huge.tamseq", std::uintmax_t{64} << 30);

    EXPECT_EQ(user_ids(), std::vector<std::string>{(acid / "Good.tamseq").string()});
    const std::pair<std::string, std::string> refused[] = {
        {(acid / "trap.tamseq").string(), (acid / "trap.tamseq").string() + ": not a regular file"},
        {(acid / "huge.tamseq").string(), (acid / "huge.tamseq").string() + ": larger than 8388608 bytes"},
        {(acid / "zero.tamseq").string(), (acid / "zero.tamseq").string() + " is outside the sequence folder"},
    };
    for (const auto& [id, why] : refused) {
        EXPECT_EQ(call("get_sequence", {{"id", id}}), error(why));
        EXPECT_EQ(call("rename_sequence", {{"id", id}, {"name", "Renamed"}, {"genre", "Acid"}}), error(why));
    }
    EXPECT_FALSE(fs::exists(acid / "Renamed.tamseq"));
}

TEST_F(SequenceFilesAsOutsideInput, TheListingIsValidUtf8WhateverTheFolderNames) {
    const fs::path odd = genre("Odd\xFF");
    write_text(odd / "Name\xC3.tamseq", good);
    const std::vector<std::string> ids = user_ids();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], (genre("Odd\xEF\xBF\xBD") / "Name\xEF\xBF\xBD.tamseq").string());
}

// An error answer means nothing changed: the new file goes again, and a retry is not refused.
TEST_F(SequenceFilesAsOutsideInput, ARenameThatCannotRemoveTheOldFileIsUndone) {
    const fs::path old_file = genre("Acid") / "Good.tamseq";
    write_text(old_file, good);
    if (!tamberline::testing::set_immutable(old_file, true)) GTEST_SKIP() << "no immutable files here";
    const Answer refused = call("rename_sequence", {{"id", old_file.string()}, {"name", "Better"}, {"genre", "House"}});
    const bool new_file_left = fs::exists(genre("House") / "Better.tamseq");
    const std::vector<std::string> listed = user_ids();
    tamberline::testing::set_immutable(old_file, false);
    EXPECT_EQ(refused, error(old_file.string() + ": Operation not permitted"));
    EXPECT_FALSE(new_file_left);
    EXPECT_EQ(listed, std::vector<std::string>{old_file.string()});
    const Answer retried = call("rename_sequence", {{"id", old_file.string()}, {"name", "Better"}, {"genre", "House"}});
    ASSERT_TRUE(retried.ok) << retried.text;
    EXPECT_EQ(user_ids(), std::vector<std::string>{(genre("House") / "Better.tamseq").string()});
}

}  // namespace
}  // namespace tamberline::app
