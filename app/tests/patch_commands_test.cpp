/*
 * Drives the patch commands as the page would, by command name and JSON arguments, and checks both
 * the answer text and what is left on the disk. The fixture gives a test its own data folder and
 * puts a recorder in the state's event slot before the body runs, so progress messages can be
 * compared word for word. Patches are mostly written and read back through the patch library
 * rather than through the command under test. The version stamp in the factory folder decides what
 * a listing does: with patches beside it the folder is read as it is, without them the whole bank
 * is installed first.
 */
#include "app/dispatcher.hpp"
#include "app/factory_bank_commands.hpp"
#include "app/tests/invoke.hpp"
#include "library/patch_document.hpp"
#include "testsupport/immutable_file.hpp"
#include "testsupport/temporary_data_folder.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::error;
using testing::null_answer;
using testing::ok;

// What the page would receive, in order.
class RecordedEvents : public audio::FrontendEvents {
public:
    // The name and the payload are joined by one blank, the same form progress() builds, so an
    // event compares as one string. The lock allows emitting from another thread than the one that
    // calls take().
    void emit(std::string event, std::string json) override {
        const std::lock_guard held(mutex_);
        events_.push_back(event + " " + json);
    }
    // Hands over the events since the last call and leaves the list empty. Both happen under one
    // lock, so an event arriving meanwhile is kept for the next call.
    std::vector<std::string> take() {
        const std::lock_guard held(mutex_);
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

Answer call(AppState& state, const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return testing::invoke(state, name, args.dump().c_str());
}

// Answers hold JSON text, so a string result is expected quoted and escaped. The round brackets
// matter: braces could make a one-element array instead of a string.
std::string json_text(const std::string& text) { return nlohmann::json(text).dump(); }
Answer ok_path(const fs::path& path) { return ok(json_text(path.string())); }

// A file that cannot be parsed fails the test but does not end it: the caller gets a blank
// document, which then differs from the expected one. The error is read only when the check fails,
// as it exists only then.
library::PatchDocument read(const fs::path& path) {
    auto document = library::parse_patch_file(path);
    EXPECT_TRUE(document) << document.error();
    return document.value_or(library::PatchDocument{});
}

// ASSERT leaves this helper, not the test that called it, so the test goes on after a failed
// write. The tests count on write_patch_file making missing parent folders, such as factory/Pads.
void write(const fs::path& path, const library::PatchDocument& document) {
    ASSERT_TRUE(library::write_patch_file(path, document));
}

// The result is compared as text, so the order of the keys is part of what is tested. The
// percentage is passed in rather than worked out, so that a test states the rounding it expects.
// The stage is not escaped and must be a plain word.
std::string progress(const char* stage, int done, int total, int percent) {
    return std::string("patch-progress {\"stage\":\"") + stage +
           "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) +
           ",\"percent\":" + std::to_string(percent) + "}";
}

// The data folder is declared before the state, so it is there before the state is built and goes
// after the state is gone.
struct PatchCommands : ::testing::Test {
    tamberline::testing::TemporaryDataFolder data;
    AppState state;
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    // A current stamp: a factory folder holding patches counts as installed, so listings read it as it is.
    void SetUp() override {
        **state.app_handle_slot->lock() = events;
        // A file stream does not make folders, so this has to come before the stamp is written.
        fs::create_directories(factory());
        // The unnamed stream closes at the end of the statement, so the stamp is on the disk
        // before the first command.
        std::ofstream(factory() / "bank-version.txt") << "14\n";
    }

    fs::path factory() const { return data.patches() / "factory"; }

    // Every event after the factory bank's "building" ones, which must all come first.
    std::vector<std::string> listing_events() {
        // This empties the recorder, so a second call returns just what came after the first.
        std::vector<std::string> all = events->take();
        std::size_t building = 0;
        while (building < all.size() && all[building].starts_with("patch-progress {\"stage\":\"building\"")) ++building;
        // Only the leading run is dropped: building, building, listing, done gives listing, done.
        // A "building" event after another stage stays in the result and makes the comparison
        // fail.
        return {all.begin() + static_cast<std::ptrdiff_t>(building), all.end()};
    }
};

TEST_F(PatchCommands, SaveListLoad) {
    // The slash in the folder makes two nested folders. The blanks around the parameters are there
    // to show that they are trimmed: loading gives {"x":1} without them.
    const Answer saved = call(state, "save_patch", {{"name", "Glass"}, {"folder", "Leads/Soft"}, {"mood", "Bright"},
                                                    {"paramsJson", " {\"x\":1} "}});
    const fs::path glass = data.users() / "Leads" / "Soft" / "Glass.tamberline";
    EXPECT_EQ(saved, ok_path(glass));
    // The parameters come back as a JSON string that itself holds JSON text, not as an object.
    EXPECT_EQ(call(state, "load_tampatch", {{"path", glass.string()}}), ok(json_text("{\"x\":1}")));

    library::PatchDocument factory_pad = library::new_patch_document("Warm Pad", "{}");
    factory_pad.category = "Pads";
    factory_pad.designer = "Ann";
    factory_pad.bank = "Factory";
    factory_pad.slot = 12;
    write(factory() / "Pads" / "Warm_Pad.tamberline", factory_pad);
    std::ofstream(factory() / "Pads" / "Broken.tamberline") << "format = tamberline-patch\nversion = 1\n";

    // The order of the array counts: the factory patch stands before the user's. For the user's
    // patch the category and the bank follow from its folder, and a slot that was never set is
    // listed as 0.
    const auto expected = nlohmann::json::array(
        {{{"path", (factory() / "Pads" / "Warm_Pad.tamberline").string()}, {"name", "Warm Pad"}, {"category", "Pads"},
          {"mood", ""}, {"designer", "Ann"}, {"bank", "Factory"}, {"slot", 12}, {"owned", false}},
         {{"path", glass.string()}, {"name", "Glass"}, {"category", "Leads/Soft"}, {"mood", "Bright"},
          {"designer", ""}, {"bank", "Users/Leads/Soft"}, {"slot", 0}, {"owned", true}}});
    const Answer listed = call(state, "list_tampatches");
    ASSERT_TRUE(listed.ok) << listed.text;
    EXPECT_EQ(nlohmann::json::parse(listed.text), expected);  // the damaged file is left out, without a message
    // The first event carries 2000 before the files are counted, whatever their number. The total
    // then is 2, although three patch files lie on the disk. With so few files there is no step
    // between 0 and 2.
    EXPECT_EQ(listing_events(), (std::vector<std::string>{progress("listing", 0, 2000, 0), progress("listing", 0, 2, 0),
                                                          progress("listing", 2, 2, 100), progress("done", 1, 1, 100)}));

    EXPECT_EQ(call(state, "save_patch", {{"name", " "}, {"folder", ""}, {"mood", ""}, {"paramsJson", "{}"}}),
              error("a patch needs a name"));
    // An absent key is answered before the command does its work, and the message names the key.
    EXPECT_EQ(call(state, "save_patch", {{"name", "x"}, {"folder", ""}, {"mood", ""}}),
              error("invalid args `paramsJson` for command `save_patch`: command save_patch missing required key paramsJson"));
}

// The niceness of this process's thread of that name (as the kernel cuts it), if there is one.
std::optional<int> thread_niceness(const std::string& name) {
    // Linux keeps one folder per thread here. If a thread ends before its name is read, the name
    // stays empty and the thread is passed over.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::string stat;
        std::getline(std::ifstream(task.path() / "stat"), stat);
        // The name stands in brackets and may itself hold blanks or a closing bracket, so the
        // search is for the last one. Adding 2 skips that bracket and the blank after it.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // from the third field, the state
        std::string field;
        // Reads fields 3 to 18 and throws them away, which leaves the stream at field 19, the
        // niceness.
        for (int i = 3; i < 19 && fields >> field;) ++i;
        int nice = 0;
        if (fields >> nice) return nice;
    }
    return std::nullopt;
}

TEST_F(PatchCommands, StartUpInstallsTheBankWhileCommandsAnswer) {
    // On Linux niceness belongs to the single thread, so the thread's id is asked for, not the
    // process's.
    const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    // The thread is joined when this variable goes, at the end of the test body and so before the
    // fixture's data folder is removed.
    const std::jthread installing = start_factory_bank_thread({});
    // The install yields the processor to the page starting up beside it.
    std::optional<int> niceness;
    // A new thread starts with its parent's niceness, so the loop waits until the thread is found
    // and its value differs from this one's. It gives up after 400 waits of 5 ms, about two
    // seconds.
    for (int waited = 0; waited < 2000 && niceness.value_or(own) == own; waited += 5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        niceness = thread_niceness("tamberline-fact");
    }
    // 19 is the highest niceness Linux allows. From 0 the thread goes to 10; from 12 it stops at
    // 19.
    EXPECT_EQ(niceness, std::min(own + 10, 19));
    // Another command answers while the bank is being written, then a listing waits for it.
    EXPECT_EQ(call(state, "list_user_folders"), ok("[]"));
    // Stamp and bank folder together would mean the install was over, so this shows that the
    // folder command did not wait for it.
    EXPECT_FALSE(fs::exists(factory() / "bank-version.txt") && fs::exists(factory() / "Pure Analog"));
    const Answer listed = call(state, "list_tampatches");
    ASSERT_TRUE(listed.ok) << listed.text;
    EXPECT_EQ(nlohmann::json::parse(listed.text).size(), 2000u);
    // How many steps lie between is left open here; just the first and the last event are fixed.
    const std::vector<std::string> after = listing_events();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), progress("listing", 0, 2000, 0));
    EXPECT_EQ(after.back(), progress("done", 1, 1, 100));
}

// With 401 files the listing passes two full steps of 200 and ends on a last step of a single
// file.
TEST_F(PatchCommands, ProgressOf401Files) {
    fs::create_directories(factory() / "Bank");
    for (int i = 0; i < 401; ++i) {  // written plainly: the safe writer's flush to disk would only slow the test
        // Appended, not "P" + text: that form trips a false -Wrestrict of GCC 12 at -O3.
        std::string file = "P", name = "P";
        file.append(std::to_string(1000 + i)).append(".tamberline");
        name.append(std::to_string(i));
        std::ofstream(factory() / "Bank" / file) << library::write_patch_text(library::new_patch_document(name, "{}"));
    }
    const Answer listed = call(state, "list_tampatches");
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(nlohmann::json::parse(listed.text).size(), 401u);
    // Percentages are cut, not rounded: 200 of 401 is 49.8 and gives 49, 400 of 401 is 99.7 and
    // gives 99. So 100 is not reported before the last file.
    EXPECT_EQ(listing_events(),
              (std::vector<std::string>{progress("listing", 0, 2000, 0), progress("listing", 0, 401, 0),
                                        progress("listing", 200, 401, 49), progress("listing", 400, 401, 99),
                                        progress("listing", 401, 401, 100), progress("done", 1, 1, 100)}));
}

TEST_F(PatchCommands, CopyNumbersTheName) {
    library::PatchDocument pad = library::new_patch_document("Warm Pad", "{\"p\":1}");
    pad.category = "Pads";
    pad.mood = "Calm";
    pad.designer = "Ann";
    pad.origin = "factory";
    pad.slot = 3;
    pad.categoryCode = 7;
    pad.words = std::vector<std::uint16_t>{1, 2};
    const fs::path source = factory() / "Pads" / "Warm_Pad.tamberline";
    write(source, pad);
    const fs::path pads = data.users() / "Pads";
    // Without a category the copy goes to the user folder named after the source's own category.
    const nlohmann::json copy_source = {{"path", source.string()}};
    EXPECT_EQ(call(state, "copy_patch", copy_source), ok_path(pads / "Warm_Pad.tamberline"));
    // A null argument counts as absent. The plain name is taken by the first copy, so this one
    // gets 2.
    EXPECT_EQ(call(state, "copy_patch", {{"path", source.string()}, {"category", nullptr}, {"name", nullptr}}),
              ok_path(pads / "Warm_Pad_2.tamberline"));
    EXPECT_EQ(call(state, "copy_patch", copy_source), ok_path(pads / "Warm_Pad_3.tamberline"));

    // A copy takes a new bank from its folder and loses its slot. Mood, designer, origin, category
    // code and words must come through unchanged.
    library::PatchDocument expected = pad;
    expected.bank = "Users/Pads";
    expected.slot.reset();
    EXPECT_EQ(read(pads / "Warm_Pad.tamberline"), expected);
    // The number goes into the name inside the file as well as into the file name, with a blank in
    // one and an underscore in the other.
    expected.name = "Warm Pad 3";
    EXPECT_EQ(read(pads / "Warm_Pad_3.tamberline"), expected);
    EXPECT_EQ(read(source), pad);  // the source is never changed

    // Duplicating "Warm Pad 2" in its own category numbers that name, not the first one's.
    EXPECT_EQ(call(state, "copy_patch", {{"path", (pads / "Warm_Pad_2.tamberline").string()}, {"category", "Pads"}}),
              ok_path(pads / "Warm_Pad_2_2.tamberline"));
    EXPECT_EQ(read(pads / "Warm_Pad_2_2.tamberline").name, "Warm Pad 2 2");

    // A folder in the way counts as taken; a trimmed name; a blank category keeps the source's.
    fs::create_directories(data.users() / "Keys" / "Soft.tamberline");
    EXPECT_EQ(call(state, "copy_patch", {{"path", source.string()}, {"category", " Keys "}, {"name", " Soft "}}),
              ok_path(data.users() / "Keys" / "Soft_2.tamberline"));
    EXPECT_EQ(read(data.users() / "Keys" / "Soft_2.tamberline").name, "Soft 2");
    EXPECT_EQ(call(state, "copy_patch", {{"path", source.string()}, {"category", "  "}, {"name", "Other"}}),
              ok_path(pads / "Other.tamberline"));

    // No name and no category anywhere: Untitled, then " 2" as 2.tamberline.
    write(factory() / "Bare.tamberline", library::new_patch_document("", "{}"));
    const nlohmann::json bare = {{"path", (factory() / "Bare.tamberline").string()}};
    const fs::path untitled = data.users() / "Untitled";
    EXPECT_EQ(call(state, "copy_patch", bare), ok_path(untitled / "Untitled.tamberline"));
    EXPECT_EQ(call(state, "copy_patch", bare), ok_path(untitled / "2.tamberline"));
    // The number is put after an empty name, and the blank before it is trimmed away.
    EXPECT_EQ(read(untitled / "2.tamberline").name, "2");
    EXPECT_EQ(read(untitled / "2.tamberline").bank, "Users/Untitled");

    // A number where text is wanted is refused. The first 42 characters are compared, which leaves
    // the rest of the wording open.
    EXPECT_EQ(call(state, "copy_patch", {{"path", source.string()}, {"name", 5}}).text.substr(0, 42),
              "invalid args `name` for command `copy_patc");
}

TEST_F(PatchCommands, MoveVariants) {
    library::PatchDocument lead = library::new_patch_document("Lead", "{}");
    lead.category = "Leads";
    lead.bank = "Users/Leads";
    lead.slot = 9;
    const fs::path leads = data.users() / "Leads";
    write(leads / "Lead.tamberline", lead);

    // Rename in the same folder: category, bank and slot stay.
    EXPECT_EQ(call(state, "move_patch", {{"path", (leads / "Lead.tamberline").string()}, {"name", "Lead 2"}}),
              ok_path(leads / "Lead_2.tamberline"));
    EXPECT_FALSE(fs::exists(leads / "Lead.tamberline"));
    library::PatchDocument renamed = lead;
    renamed.name = "Lead 2";
    EXPECT_EQ(read(leads / "Lead_2.tamberline"), renamed);

    // To another category: the old folder stays, empty.
    EXPECT_EQ(call(state, "move_patch", {{"path", (leads / "Lead_2.tamberline").string()}, {"category", "Bass / Deep"}}),
              ok_path(data.users() / "Bass" / "Deep" / "Lead_2.tamberline"));
    const library::PatchDocument moved = read(data.users() / "Bass" / "Deep" / "Lead_2.tamberline");
    EXPECT_EQ(moved.category, "Bass/Deep");
    EXPECT_EQ(moved.bank, "Users/Bass/Deep");
    EXPECT_TRUE(fs::is_directory(leads));
    EXPECT_TRUE(fs::is_empty(leads));

    // Neither argument: rewritten in place; a numbered file of an imported bank takes its patch's name.
    const fs::path deep = data.users() / "Bass" / "Deep";
    // A blank name and a null category both mean "keep". The target is then the file itself, which
    // must not be refused as already taken.
    EXPECT_EQ(call(state, "move_patch", {{"path", (deep / "Lead_2.tamberline").string()}, {"name", " "}, {"category", nullptr}}),
              ok_path(deep / "Lead_2.tamberline"));
    EXPECT_EQ(read(deep / "Lead_2.tamberline"), moved);
    write(deep / "0007_Pad.tamberline", library::new_patch_document("Pad", "{}"));
    EXPECT_EQ(call(state, "move_patch", {{"path", (deep / "0007_Pad.tamberline").string()}}), ok_path(deep / "Pad.tamberline"));
    EXPECT_FALSE(fs::exists(deep / "0007_Pad.tamberline"));

    // Onto another patch's file name: refused, and both patches stay as they were.
    const Answer clash = call(state, "move_patch", {{"path", (deep / "Pad.tamberline").string()}, {"name", "Lead 2"}});
    EXPECT_EQ(clash, error((deep / "Lead_2.tamberline").string() + " already holds another patch"));
    EXPECT_EQ(read(deep / "Lead_2.tamberline"), moved);
    EXPECT_EQ(read(deep / "Pad.tamberline").name, "Pad");

    // Only the user's own patches move.
    write(factory() / "F.tamberline", library::new_patch_document("F", "{}"));
    const std::string factory_patch = (factory() / "F.tamberline").string();
    EXPECT_EQ(call(state, "move_patch", {{"path", factory_patch}, {"name", "G"}}),
              error(factory_patch + " is outside the patch folder"));
    EXPECT_TRUE(fs::exists(factory_patch));
    // This file lies inside the user folder, so it passes the check on the place and is refused
    // for its version instead.
    std::ofstream(deep / "Junk.tamberline") << "format = tamberline-patch\nversion = 2\nparams = {}\n";
    EXPECT_EQ(call(state, "move_patch", {{"path", (deep / "Junk.tamberline").string()}, {"name", "J"}}),
              error((deep / "Junk.tamberline").string() + ": unsupported patch version 2"));
}

TEST_F(PatchCommands, DeleteTwice) {
    const fs::path pad = data.users() / "Pads" / "Pad.tamberline";
    write(pad, library::new_patch_document("Pad", "{}"));
    EXPECT_EQ(call(state, "delete_patch", {{"path", pad.string()}}), null_answer);
    EXPECT_FALSE(fs::exists(pad));
    // Deleting the last patch of a folder leaves the folder standing.
    EXPECT_TRUE(fs::is_directory(pad.parent_path()));
    EXPECT_EQ(call(state, "delete_patch", {{"path", pad.string()}}), error(pad.string() + ": No such file or directory"));
    write(factory() / "F.tamberline", library::new_patch_document("F", "{}"));
    EXPECT_EQ(call(state, "delete_patch", {{"path", (factory() / "F.tamberline").string()}}),
              error((factory() / "F.tamberline").string() + " is outside the patch folder"));
}

TEST_F(PatchCommands, AFailedRemovalUndoesTheMove) {
    const fs::path pads = data.users() / "Pads";
    const fs::path pad = pads / "Pad.tamberline";
    write(pad, library::new_patch_document("Pad", "{}"));
    // Setting this flag needs a file system that knows it and enough rights, so the test is
    // skipped where either is lacking.
    if (!tamberline::testing::set_immutable(pad, true)) GTEST_SKIP() << "no immutable files here";
    const Answer moved = call(state, "move_patch", {{"path", pad.string()}, {"name", "Soft Pad"}});
    const Answer deleted = call(state, "delete_patch", {{"path", pad.string()}});
    // Both answers are taken before the flag is cleared, and it is cleared before the checks,
    // since the file could otherwise be neither read back as usual nor removed with the data
    // folder.
    tamberline::testing::set_immutable(pad, false);
    EXPECT_EQ(moved, error(pad.string() + ": Operation not permitted"));
    EXPECT_EQ(deleted, error(pad.string() + ": Operation not permitted"));
    // The old file could not be removed, so the new one must not stay either, or the patch would
    // be there twice.
    EXPECT_FALSE(fs::exists(pads / "Soft_Pad.tamberline"));  // one patch, one file
    EXPECT_EQ(read(pad).name, "Pad");
}

TEST_F(PatchCommands, UserFolders) {
    EXPECT_EQ(call(state, "list_user_folders"), ok("[]"));
    EXPECT_EQ(call(state, "create_user_folder", {{"name", "  Leads  "}}), ok("\"Leads\""));
    EXPECT_TRUE(fs::is_directory(data.users() / "Leads"));
    // Creating a folder that exists already is no error and gives the same answer.
    EXPECT_EQ(call(state, "create_user_folder", {{"name", "Leads"}}), ok("\"Leads\""));
    // A slash becomes an underscore, so this command makes one level; in save_patch the same text
    // makes two.
    EXPECT_EQ(call(state, "create_user_folder", {{"name", "Leads/Soft"}}), ok("\"Leads_Soft\""));
    // "Untitled" is refused in this spelling only: "untitled" is accepted below.
    for (const char* refused : {"", "   ", "...", "Untitled"})
        EXPECT_EQ(call(state, "create_user_folder", {{"name", refused}}), error("a folder needs a name")) << refused;
    // The names are made out of order, so the answer cannot match merely by following the order of
    // creation.
    for (const char* name : {"Pads", "ambient", "Bass 2", "Bass", "untitled"})
        ASSERT_TRUE(call(state, "create_user_folder", {{"name", name}}).ok);
    fs::create_directories(data.users() / "Bass" / "Deep");
    std::ofstream(data.users() / "Loose.tamberline") << "x";
    // The order is by character code, with capitals before small letters and "Bass" before "Bass
    // 2". The nested folder Deep and the loose file are left out.
    EXPECT_EQ(call(state, "list_user_folders"), ok(R"(["Bass","Bass 2","Leads","Leads_Soft","Pads","ambient","untitled"])"));

    const fs::path blocked = data.users() / "Loose.tamberline";
    // A file already has this name, so no folder can be made. The wording of the error is left
    // open, but the file must survive.
    EXPECT_EQ(call(state, "create_user_folder", {{"name", "Loose.tamberline"}}).ok, false);
    EXPECT_TRUE(fs::is_regular_file(blocked));
}

}  // namespace
}  // namespace tamberline::app
