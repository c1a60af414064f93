// Wavetable, dialog, link and export-folder commands through the dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/app_handle.hpp"
#include "app/tests/invoke.hpp"
#include "app/tests/test_catalog.hpp"

namespace tamberline::app {
namespace {

using testing::error;
using testing::invoke;
using testing::null_answer;
using testing::ok;

// Stands in for the shell: dialogs answer what the test set, links and events are kept.
class RecordingHandle : public AppHandle {
public:
    // Event name and JSON are joined by a space, so one list of plain strings covers events,
    // dialogs and links.
    void emit(std::string event, std::string json) override { record(event + " " + json); }
    // The comma notes the call first and then answers a copy of chosen, so a cancelled dialog is
    // recorded too.
    std::optional<std::string> pick_image_file() override { return record("image"), chosen; }
    std::optional<std::string> pick_tam_file() override { return record("tam"), chosen; }
    // A missing start folder is kept as "(none)", which tells it apart from an empty string.
    std::optional<std::string> pick_folder(const std::optional<std::string>& start) override {
        return record("folder " + start.value_or("(none)")), chosen;
    }
    std::expected<void, std::string> open_url(std::string_view url) override {
        record("url " + std::string(url));
        return {};
    }
    // Answers a copy made under the lock, so the caller never reads the list while another thread
    // adds to it.
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> hold(mutex_);
        return seen_;
    }

    // One answer shared by the three dialogs; empty means cancelled. It is not covered by the
    // mutex, so set it only between calls to invoke, when no dialog is being answered.
    std::optional<std::string> chosen;

private:
    void record(std::string what) {
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.push_back(std::move(what));
    }
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

TEST(WavetableCommands, CatalogAnswersAndLoadFailures) {
    AppState state;
    testing::use_built_in_catalog(state);
    EXPECT_EQ(invoke(state, "catalog_count"), ok("451"));

    const auto pick = nlohmann::json::parse(invoke(state, "random_wavetable").text);
    // The pick is random, so it is checked against the catalog instead of a fixed name. The range
    // is asserted first because the next line dereferences the entry that was looked up.
    ASSERT_LT(pick["index"].get<std::uint64_t>(), 451u);
    EXPECT_EQ(pick["name"], state.catalog().entry(pick["index"].get<std::uint64_t>())->name);

    // Tables are listed in groups; the sizes of all groups must add up to the catalog's count.
    std::size_t listed = 0;
    for (const auto& group : nlohmann::json::parse(invoke(state, "list_wavetables").text)) listed += group["entries"].size();
    EXPECT_EQ(listed, 451u);

    // The command counts oscillators from 1 and the patch from 0, so osc 2 lands in oscs[1]. The
    // table index is passed on unchanged: 5 becomes "wt:5".
    const auto loaded = invoke(state, "load_wavetable", R"({"osc":2,"index":5})");
    ASSERT_TRUE(loaded.ok) << loaded.text;
    EXPECT_EQ(nlohmann::json::parse(loaded.text)["oscs"][1]["source"], "wt:5");
    // The answer alone could be a changed copy; this checks that the shared parameters changed as
    // well.
    EXPECT_EQ((**state.current_params->lock()).oscs[1].source, "wt:5");

    EXPECT_EQ(invoke(state, "load_wavetable", R"({"osc":9,"index":5})"), error("oscillator 9 is out of range (1..8)"));
    // Indexes start at 0, so 451 is the first one past the end.
    EXPECT_EQ(invoke(state, "load_wavetable", R"({"osc":1,"index":451})"), error("wavetable 451 is out of range"));
    EXPECT_EQ(invoke(state, "load_wavetable", R"({"osc":"1","index":5})"),
              error("invalid args `osc` for command `load_wavetable`: invalid type: string \"1\", expected u64"));
    EXPECT_EQ(invoke(state, "load_wavetable", R"({"osc":1})"),
              error("invalid args `index` for command `load_wavetable`: command load_wavetable missing required key index"));
}

TEST(ShellCommands, DialogsGoToTheShellAndAnswerNullWhenCancelled) {
    AppState state;
    EXPECT_EQ(invoke(state, "pick_tam_file"), null_answer);  // no shell yet: nothing can be shown

    // The test keeps its own shared pointer, so it can change the answer and read the record after
    // the slot holds the handle.
    auto handle = std::make_shared<RecordingHandle>();
    **state.app_handle_slot->lock() = handle;
    EXPECT_EQ(invoke(state, "pick_folder", R"({"start":null})"), null_answer);
    handle->chosen = "/home/u/Banks";
    EXPECT_EQ(invoke(state, "pick_folder", R"({"start":"/tmp"})"), ok(R"("/home/u/Banks")"));
    EXPECT_EQ(invoke(state, "pick_image_file"), ok(R"("/home/u/Banks")"));
    // The byte 0xFF cannot occur in UTF-8, and JSON text has to be UTF-8. The answer therefore
    // carries the replacement character U+FFFD, bytes EF BF BD, in its place.
    handle->chosen = std::string("/home/u/bad\xff.tam");
    EXPECT_EQ(invoke(state, "pick_tam_file"), ok("\"/home/u/bad\xef\xbf\xbd.tam\""));
    EXPECT_EQ(invoke(state, "pick_folder", R"({"start":5})"),
              error("invalid args `start` for command `pick_folder`: invalid type: integer `5`, expected a string"));
    // The call made before there was a shell and the one with a bad start argument are both
    // absent: neither reached a dialog.
    EXPECT_EQ(handle->seen(), (std::vector<std::string>{"folder (none)", "folder /tmp", "image", "tam"}));
}

TEST(ShellCommands, OnlyWebLinksAreHandedOn) {
    AppState state;
    auto handle = std::make_shared<RecordingHandle>();
    **state.app_handle_slot->lock() = handle;
    const auto refused = error("only http(s) links can be opened");
    // The scheme is matched exactly: upper case, other schemes, an empty text and a leading space
    // are all refused, with no trimming or case folding.
    for (const char* args : {R"({"url":"HTTPS://tamberline.app"})", R"({"url":"ftp://host/file"})",
                             R"({"url":"mailto:a@b.c"})", R"({"url":""})", R"({"url":" https://x"})"})
        EXPECT_EQ(invoke(state, "open_url", args), refused) << args;
    // Beyond the scheme nothing is required: a link without a host passes, and the space in the
    // next one is handed on unescaped.
    EXPECT_EQ(invoke(state, "open_url", R"({"url":"http://"})"), null_answer);
    EXPECT_EQ(invoke(state, "open_url", R"({"url":"https://tamberline.app/?q=a b"})"), null_answer);
    EXPECT_EQ(invoke(state, "open_url"),
              error("invalid args `url` for command `open_url`: command open_url missing required key url"));
    EXPECT_EQ(handle->seen(), (std::vector<std::string>{"url http://", "url https://tamberline.app/?q=a b"}));
}

TEST(ShellCommands, DefaultExportFolderIsBuiltNotCreated) {
    testing::TemporaryFolder data;
    ::setenv("TAMBERLINE_DATA_DIR", data.path().c_str(), 1);
    AppState state;
    // The expected path goes through the JSON writer, so characters that need escaping come out as
    // they do in an answer.
    const auto expected = ok(nlohmann::json((data.path() / "patches" / "exports").string()).dump());
    EXPECT_EQ(invoke(state, "default_export_dir"), expected);
    // Asking again must give the same answer, and after both calls not even the patches folder may
    // exist.
    EXPECT_EQ(invoke(state, "default_export_dir"), expected);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "patches"));
    ::unsetenv("TAMBERLINE_DATA_DIR");
}

}  // namespace
}  // namespace tamberline::app
