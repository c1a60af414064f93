// What lies in the data folder is outside input: files too large to be patches, webs of folder
// links, dangling links, and things named like patches that are no files. Each is answered
// through the command handler in a data folder of the test's own.
#include "app/dispatcher.hpp"
#include "app/tests/invoke.hpp"
#include "library/patch_document.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::error;
using testing::null_answer;
using testing::ok;

class PatchFilesAsOutsideInput : public ::testing::Test {
protected:
    // A current factory bank of one patch, so that no listing installs the whole bank.
    void SetUp() override {
        fs::create_directories(factory());
        std::ofstream(factory() / "bank-version.txt") << "14\n";
        write(factory() / "Pads" / "Factory_Pad.tamberline", "Factory Pad");
    }

    fs::path factory() const { return data.patches() / "factory"; }

    Answer call(const std::string& name, const json& args = json::object()) {
        return testing::invoke(state, name, args.dump().c_str());
    }

    static void write(const fs::path& path, const std::string& name) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(library::write_patch_file(path, library::new_patch_document(name, "{}")));
    }

    // The paths of the user patches the listing answers.
    std::multiset<std::string> listed_user_paths() {
        const Answer listed = call("list_tampatches");
        EXPECT_TRUE(listed.ok) << listed.text;
        std::multiset<std::string> paths;
        if (!listed.ok) return paths;
        for (const json& entry : json::parse(listed.text))
            if (entry["owned"] == true) paths.insert(entry["path"].get<std::string>());
        return paths;
    }

    tamberline::testing::TemporaryDataFolder data;
    AppState state;
};

TEST_F(PatchFilesAsOutsideInput, AFileLargerThanAnyPatchIsLeftOutAndRefused) {
    const fs::path kept = data.users() / "Pads" / "Kept.tamberline";
    write(kept, "Kept");
    const fs::path huge = data.users() / "Pads" / "Huge.tamberline";
    std::ofstream(huge).close();
    fs::resize_file(huge, std::uintmax_t{64} << 30);  // sparse: it takes no room on the disk

    EXPECT_EQ(listed_user_paths(), std::multiset<std::string>{kept.string()});  // the listing is whole but for it
    const std::string refused = huge.string() + ": larger than 8388608 bytes";
    EXPECT_EQ(call("load_tampatch", {{"path", huge.string()}}), error(refused));
    EXPECT_EQ(call("copy_patch", {{"path", huge.string()}, {"category", nullptr}, {"name", nullptr}}), error(refused));
}

// Three links on every level to the next one, ten levels deep: each real folder is walked once,
// by the listing and by the export of the category alike.
TEST_F(PatchFilesAsOutsideInput, AWebOfFolderLinksIsWalkedOncePerFolder) {
    const fs::path web = data.users() / "Web";
    const auto numbered = [](std::string text, int n) { return text.append(std::to_string(n)); };
    for (int level = 0; level < 10; ++level) {
        const fs::path folder = web / numbered("level", level);
        write(folder / numbered("P", level).append(".tamberline"), numbered("P", level));
        if (level + 1 < 10)
            for (const char* link : {"a", "b", "c"})
                fs::create_directory_symlink(web / numbered("level", level + 1), folder / link);
    }
    const std::multiset<std::string> listed = listed_user_paths();
    EXPECT_EQ(listed.size(), 10u);  // not 3 + 9 + 27 + ... paths of the same files
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 10u);

    const fs::path out = data.path() / "web.tam";
    const Answer exported = call("export_tam", {{"name", "Web"}, {"paths", json::array()}, {"category", "Web"},
                                                {"kind", "user"}, {"password", "pw"}, {"destination", out.string()}});
    ASSERT_EQ(exported, ok(json(out.string()).dump()));
    const Answer inspected = call("inspect_tam", {{"path", out.string()}});
    ASSERT_TRUE(inspected.ok) << inspected.text;
    EXPECT_EQ(json::parse(inspected.text)["count"], 10);
}

TEST_F(PatchFilesAsOutsideInput, AFolderTreeDeeperThanTheBoundIsCut) {
    fs::path deep = data.users();
    for (int level = 0; level < 40; ++level) deep /= "d";
    write(deep / "Deep.tamberline", "Deep");
    write(data.users() / "d" / "Shallow.tamberline", "Shallow");
    EXPECT_EQ(listed_user_paths(), std::multiset<std::string>{(data.users() / "d" / "Shallow.tamberline").string()});
}

TEST_F(PatchFilesAsOutsideInput, ADanglingLinkIsPassedOverByTheCopysNumbering) {
    const fs::path pads = data.users() / "Pads";
    write(pads / "Warm_Pad.tamberline", "Warm Pad");
    fs::create_symlink(pads / "missing.tamberline", pads / "Warm_Pad_2.tamberline");
    for (const char* expected : {"Warm_Pad_3.tamberline", "Warm_Pad_4.tamberline"})
        EXPECT_EQ(call("copy_patch", {{"path", (pads / "Warm_Pad.tamberline").string()}, {"category", "Pads"},
                                      {"name", nullptr}}),
                  ok(json((pads / expected).string()).dump()));
    EXPECT_TRUE(fs::is_symlink(pads / "Warm_Pad_2.tamberline"));
    EXPECT_FALSE(fs::exists(pads / "missing.tamberline"));
}

TEST_F(PatchFilesAsOutsideInput, DeleteRemovesOnlyPatchFiles) {
    const fs::path odd = data.users() / "Odd";
    fs::create_directories(odd / "Folder.tamberline");
    ASSERT_EQ(::mkfifo((odd / "Pipe.tamberline").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (odd / "Socket.tamberline").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::string> names{"Folder.tamberline", "Pipe.tamberline", "Socket.tamberline"};
    if (::mknod((odd / "Device.tamberline").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        names.push_back("Device.tamberline");
    for (const std::string& name : names) {
        const std::string path = (odd / name).string();
        const auto type = fs::symlink_status(path).type();
        EXPECT_EQ(call("delete_patch", {{"path", path}}), error("not a patch file: " + path)) << name;
        EXPECT_EQ(fs::symlink_status(path).type(), type) << name << " stays";
    }
    ::close(listener);

    // A link to a patch: the link goes, the patch it named stays.
    write(odd / "Real.tamberline", "Real");
    fs::create_symlink(odd / "Real.tamberline", odd / "Link.tamberline");
    EXPECT_EQ(call("delete_patch", {{"path", (odd / "Link.tamberline").string()}}), null_answer);
    EXPECT_FALSE(fs::exists(fs::symlink_status(odd / "Link.tamberline")));
    EXPECT_TRUE(fs::is_regular_file(odd / "Real.tamberline"));
    // A link outside the user folder to a patch inside it: neither is touched.
    const fs::path outside = data.path() / "Outside.tamberline";
    fs::create_symlink(odd / "Real.tamberline", outside);
    EXPECT_EQ(call("delete_patch", {{"path", outside.string()}}), error(outside.string() + " is outside the patch folder"));
    EXPECT_TRUE(fs::is_symlink(outside));
    EXPECT_TRUE(fs::is_regular_file(odd / "Real.tamberline"));
}

// The temporary file of a write has a short name of its own: every name the system takes for
// the patch file itself can be saved, copied and moved to.
TEST_F(PatchFilesAsOutsideInput, NamesUpToTheFileNameLimitAreSaved) {
    const std::string name(243, 'n');  // 243 + ".tamberline" = 254 bytes
    const fs::path file = data.users() / "Long" / (name + ".tamberline");
    EXPECT_EQ(call("save_patch", {{"name", name}, {"folder", "Long"}, {"mood", ""}, {"paramsJson", "{}"}}),
              ok(json(file.string()).dump()));
    const std::string other(244, 'm');
    EXPECT_EQ(call("move_patch", {{"path", file.string()}, {"name", other}, {"category", nullptr}}),
              ok(json((data.users() / "Long" / (other + ".tamberline")).string()).dump()));
    const std::string beyond(245, 'x');  // a file name of 256 bytes, which the system refuses
    const fs::path refused = data.users() / "Long" / (beyond + ".tamberline");
    EXPECT_EQ(call("save_patch", {{"name", beyond}, {"folder", "Long"}, {"mood", ""}, {"paramsJson", "{}"}}),
              error(refused.string() + ": File name too long"));
    EXPECT_EQ(std::distance(fs::directory_iterator(data.users() / "Long"), fs::directory_iterator()), 1);
}

// The export writes where the caller says, with the guard of every such write: never through or
// over a link, pipe, socket or device, and never at a path cut short at a NUL byte.
TEST_F(PatchFilesAsOutsideInput, TheExportDestinationIsGuarded) {
    const fs::path pad = data.users() / "Pads" / "Pad.tamberline";
    write(pad, "Pad");
    const fs::path dir = data.path() / "out";
    fs::create_directories(dir);
    std::ofstream(dir / "kept.tam") << "kept";
    fs::create_symlink(dir / "kept.tam", dir / "link.tam");
    ASSERT_EQ(::mkfifo((dir / "pipe.tam").c_str(), 0600), 0);
    const auto export_to = [&](const std::string& destination) {
        return call("export_tam", {{"name", "Bank"}, {"paths", {pad.string()}}, {"kind", "user"},
                                   {"password", "pw"}, {"destination", destination}});
    };
    EXPECT_EQ(export_to((dir / "link.tam").string()), error("the path names a symbolic link, not a regular file"));
    EXPECT_EQ(export_to((dir / "pipe.tam").string()), error("the path names a named pipe, not a regular file"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.tam"));
    EXPECT_EQ(fs::file_size(dir / "kept.tam"), 4u);
    EXPECT_EQ(fs::symlink_status(dir / "pipe.tam").type(), fs::file_type::fifo);
    EXPECT_EQ(export_to((dir / "a").string() + std::string(1, '\0') + "b.tam"), error("a path cannot hold a NUL byte"));
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_TRUE(export_to((dir / "fine.tam").string()).ok);
}

}  // namespace
}  // namespace tamberline::app
