// The link handler is a recorder registered for http and https in a temporary XDG_DATA_HOME:
// it writes the arguments it was started with, so the test sees exactly what the system got.
#include "shell/open_url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace tamberline::shell {
namespace {

namespace fs = std::filesystem;

// Sets up the recorder once for all tests of the suite. The tests share its one output file, so
// each must collect its calls before the next link is opened.
class OpenUrl : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs that happen at the same time out of each other's
        // directories.
        root_ = fs::temp_directory_path() / ("tamberline-open-url-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "data" / "applications");
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "system");
        const auto recorder = root_ / "record-link";
        // The script writes the argument count and then each argument in brackets, so a split or
        // altered link is visible. It writes to a temporary name and renames it at the end, so a
        // reader that sees "calls" sees the whole record.
        std::ofstream(recorder) << "#!/bin/sh\n"
                                   "out=\"$(dirname \"$0\")/calls\"\n"
                                   "printf '%s\\n' \"$#\" >> \"$out.tmp\"\n"
                                   "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out.tmp\"; done\n"
                                   "mv \"$out.tmp\" \"$out\"\n";
        // The script has to be executable to be started; the stream above is a temporary and has
        // already closed the file.
        fs::permissions(recorder, fs::perms::owner_all);
        std::ofstream(root_ / "data" / "applications" / "record-link.desktop")
            << "[Desktop Entry]\nType=Application\nName=Record link\nExec=" << recorder.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        // Names the recorder as the default for both schemes, so the choice does not rest on which
        // handler is found first.
        std::ofstream(root_ / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=record-link.desktop\nx-scheme-handler/https=record-link.desktop\n";
        // Only the recorder is known: no real browser can start from this test.
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // Both system search paths point to an empty directory, which hides the handlers installed
        // on the machine.
        setenv("XDG_DATA_DIRS", (root_ / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "system").c_str(), 1);
        // Without this address, code under test does not learn of the user's session bus from the
        // environment.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // The recorder's arguments, or nothing when it was not started within the wait.
    static std::optional<std::string> calls(std::chrono::milliseconds wait) {
        // The link handler runs as a separate process, so its output is polled for every 20 ms
        // until the deadline.
        const auto file = root_ / "calls";
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(file)) return std::nullopt;
        std::ifstream in(file);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Removing the record makes the next call wait for a new start instead of reading the old
        // one.
        fs::remove(file);
        return text;
    }

    // Static because the suite's set-up and tear-down are static functions; inline lets it be
    // defined inside the class.
    static inline fs::path root_;
};

TEST_F(OpenUrl, HandsTheLinkUnchangedAsOneArgumentWithoutAShell) {
    // The third link carries command substitutions that would create this file if a shell ever
    // interpreted the link.
    const auto marker = root_ / "shell-ran";
    const std::string links[] = {
        "https://tamberline.app/about?a=1&b=2#top",
        "http://",
        "https://example.invalid/$(touch " + marker.string() + ");touch%20x`touch " + marker.string() + "`'\"|&",
    };
    for (const auto& link : links) {
        EXPECT_TRUE(open_url(link)) << link;
        // "1" is the argument count: quotes, "&", "|" and the space-free remainder all arrive
        // inside one argument. The ten seconds are only an upper limit, since calls returns as
        // soon as the record exists.
        EXPECT_EQ(calls(std::chrono::seconds(10)), "1\n[" + link + "]\n") << link;
    }
    EXPECT_FALSE(fs::exists(marker));
}

// The scheme is compared as written: capital letters, a leading space and a single slash are
// refused along with other schemes.
TEST_F(OpenUrl, RefusesEverythingButHttpAndHttps) {
    for (const char* link : {"", "HTTPS://example.invalid", "Http://example.invalid", " https://example.invalid",
                             "ftp://example.invalid", "mailto:someone@example.invalid", "file:///etc/passwd",
                             "javascript:alert(1)", "https:/one-slash", "tamberline://localhost/index.html"}) {
        const auto answer = open_url(link);
        ASSERT_FALSE(answer) << link;
        EXPECT_EQ(answer.error(), "only http(s) links can be opened") << link;
    }
    // Here the full half second passes, because no record is expected; one wait after the loop
    // covers all the links.
    EXPECT_EQ(calls(std::chrono::milliseconds(500)), std::nullopt) << "a refused link starts nothing";
}

}  // namespace
}  // namespace tamberline::shell
