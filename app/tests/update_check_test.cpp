/*
 * Checks how version texts are parsed and compared, how a manifest body becomes an answer, and how
 * the whole check behaves against real servers on 127.0.0.1. The parsing and manifest tests pass
 * texts straight to the functions and need no network. The fixture creates certificates and starts
 * its python servers once, and its tests then run check_for_update with settings that point at
 * them. Proxy variables belong to the whole process, so the fixture clears them first and the
 * proxy test unsets what it has set.
 */
#include "app/update_check.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tamberline::app {
namespace {

namespace fs = std::filesystem;

UpdateSettings test_settings(std::string url) {
    UpdateSettings s;
    s.manifest_url = std::move(url);
    s.download_url = "https://site.test/#download";
    s.current_version = "0.2.59";
    s.connect_timeout_ms = 4000;
    s.total_timeout_ms = 3000;
    return s;
}

TEST(ParseVersion, Examples) {
    using V = std::vector<std::uint64_t>;
    // Only a lower-case v is dropped, so "V1.0" stops at its first character and gives 0, 0. An
    // empty part counts as 0. The largest 64-bit number is kept, while one more turns just that
    // part into 0 and the next part is still read.
    const std::pair<const char*, V> cases[] = {
        {"v1.2.3", {1, 2, 3}}, {" 0.2.0-beta ", {0, 2, 0}}, {"1..2", {1, 0, 2}}, {"1.2.", {1, 2, 0}},
        {"", {0}}, {"V1.0", {0, 0}}, {"vv3", {3}}, {"18446744073709551616.1", {0, 1}},
        {"18446744073709551615", {18446744073709551615ull}}, {"2rc1.x", {2, 0}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_version(text), want) << text;
}

TEST(IsNewerVersion, ComparesNumbersNotTexts) {
    const std::pair<const char*, bool> cases[] = {
        {"0.2.59", false}, {"v0.2.59", false}, {"  0.2.59 ", false}, {"0.2.59.0", true}, {"0.2.59.1", true},
        {"0.2.58", false}, {"0.2.60", true}, {"0.10", true}, {"0", false}, {"0.0.0", false}, {"abc", false},
        {"", false}, {"1", true},
    };
    for (const auto& [published, newer] : cases) EXPECT_EQ(is_newer_version(published, "0.2.59"), newer) << published;
}

TEST(Manifest, FieldsNotesAndFallbacks) {
    const auto s = test_settings("https://site.test/version.json");
    struct Case {
        const char* body;
        UpdateInfo want;
    };
    const std::string fifteen = R"({"latest":"1.0","notes":["1","2","3","4","5","6","7","8","9","10","11","12","13","14","15"]})";
    // The expected fields run current, latest, newer, url, notes. A `latest` of two spaces is not
    // empty, so it hides version 9 and parses to 0, which is not newer; an empty one does fall
    // back to `version`.
    const Case cases[] = {
        {"{}", {"0.2.59", "", false, "https://site.test/#download", ""}},
        {R"({"latest":"0.3.0","version":"9.9.9"})", {"0.2.59", "0.3.0", true, "https://site.test/#download", ""}},
        {R"({"latest":"","version":"0.2.60"})", {"0.2.59", "0.2.60", true, "https://site.test/#download", ""}},
        {R"({"latest":"  ","version":"9"})", {"0.2.59", "  ", false, "https://site.test/#download", ""}},
        {R"({"url":"","notes":null})", {"0.2.59", "", false, "https://site.test/#download", ""}},
        {R"({"url":"https://x/y","notes":"  hello \n"})", {"0.2.59", "", false, "https://x/y", "hello"}},
        {R"({"notes":["", "  ", "\t"]})", {"0.2.59", "", false, "https://site.test/#download", ""}},
        {R"( {"other":[1,{"a":1}],"notes":[" a ","","b"]} )", {"0.2.59", "", false, "https://site.test/#download", "a\nb"}},
        {fifteen.c_str(), {"0.2.59", "1.0", true, "https://site.test/#download", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"}},
    };
    for (const auto& c : cases) EXPECT_EQ(update_info_from_manifest(c.body, s), c.want) << c.body;
}

TEST(Manifest, InvalidGivesTheFailureAnswer) {
    const auto s = test_settings("https://site.test/version.json");
    const UpdateInfo failed{"0.2.59", "", false, "", ""};
    // A null is refused for `version`, unlike for `notes`, and one number in the notes list spoils
    // the whole manifest, not just that entry.
    for (const char* body : {R"({"notes":5})", R"({"version":null})", R"({"url":3})", R"({"notes":["a",1]})",
                             "not json", "[1,2,3]", R"({} x)", R"({"latest":"1","latest":"2"})", "",
                             "\"text\""}) {
        EXPECT_EQ(update_info_from_manifest(body, s), failed) << body;
    }
    // A million nested arrays must come back as the ordinary failure answer instead of exhausting
    // the stack.
    const std::string deep = R"({"notes":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
    EXPECT_EQ(update_info_from_manifest(deep, s), failed);
}

// One of the python test servers, on 127.0.0.1; stopped when the test ends.
class TestServer {
public:
    // The server prints its port as its first output line. The child's standard output goes into a
    // pipe, and the constructor blocks until that line or the end of the output arrives.
    explicit TestServer(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            static std::string python = "python3";
            argv.push_back(python.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("python3", argv.data());
            // Reached only when python3 could not be started; _exit skips the exit handlers and
            // buffered output inherited from the test process.
            _exit(127);
        }
        // If the parent kept this write end open, fgets would wait forever on a child that died
        // without printing.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        if (!std::fgets(line, sizeof line, f)) ADD_FAILURE() << "test server did not start";
        port_ = std::atoi(line);
        std::fclose(f);
    }
    ~TestServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string script() { return std::string(TAMBERLINE_SOURCE_DIR) + "/app/tests/update_server.py"; }

class UpdateCheckOverHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("tamberline-update-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        const std::string d = dir_.string();
        const std::string cmd =
            "cd '" + d + "' && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > san.ext && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
            "-days 2 -subj /CN=TestCA && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key -out srv.csr "
            "-subj /CN=127.0.0.1 && "
            "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
            "-extfile san.ext && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout self.key -out self.pem "
            "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1";
        ASSERT_EQ(std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()), 0);
        // A proxy set in the surrounding shell would otherwise receive the requests meant for
        // 127.0.0.1.
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                                 "NO_PROXY", "no_proxy"})
            unsetenv(name);
        web_ = new TestServer({script(), "web", d + "/srv.pem", d + "/srv.key"});
        plain_ = new TestServer({script(), "plain"});
    }
    static void TearDownTestSuite() {
        delete web_;
        delete plain_;
        fs::remove_all(dir_);
    }
    // Settings for a path on the TLS server, with the test authority as ca_file; without it the
    // server's certificate would not verify.
    static UpdateSettings https(const std::string& path) {
        auto s = test_settings("https://127.0.0.1:" + std::to_string(web_->port()) + path);
        s.ca_file = (dir_ / "ca.pem").string();
        return s;
    }
    static fs::path dir_;
    static TestServer* web_;
    static TestServer* plain_;
};
fs::path UpdateCheckOverHttps::dir_;
TestServer* UpdateCheckOverHttps::web_ = nullptr;
TestServer* UpdateCheckOverHttps::plain_ = nullptr;

const UpdateInfo kFetched{"0.2.59", "9.9.9", true, "https://example.invalid/dl", "a\nb"};
// Here url is empty as well, which tells a failure from a valid manifest that merely names no
// address.
const UpdateInfo kFailed{"0.2.59", "", false, "", ""};

TEST_F(UpdateCheckOverHttps, FetchesFollowsRedirectsAndDecodesGzip) {
    EXPECT_EQ(check_for_update(https("/version.json")), kFetched);
    EXPECT_EQ(check_for_update(https("/redirect/10")), kFetched);
    EXPECT_EQ(check_for_update(https("/gzip")), kFetched);
}

TEST_F(UpdateCheckOverHttps, FailuresFoldIntoTheAnswer) {
    for (const char* path : {"/status/404", "/status/500", "/redirect/11", "/big", "/bomb", "/nothing"})
        EXPECT_EQ(check_for_update(https(path)), kFailed) << path;
}

TEST_F(UpdateCheckOverHttps, UntrustedCertificateIsRefused) {
    TestServer self({script(), "web", (dir_ / "self.pem").string(), (dir_ / "self.key").string()});
    auto s = test_settings("https://127.0.0.1:" + std::to_string(self.port()) + "/version.json");
    s.ca_file = (dir_ / "ca.pem").string();
    EXPECT_EQ(check_for_update(s), kFailed);
}

TEST_F(UpdateCheckOverHttps, SilentServerHitsTheTimeLimit) {
    auto s = https("/silent");
    s.total_timeout_ms = 1000;
    EXPECT_EQ(check_for_update(s), kFailed);
}

TEST_F(UpdateCheckOverHttps, RedirectNeverLeavesTls) {
    // The plain server first shows that it can deliver the manifest, so the failure below comes
    // from the refused redirect and not from a dead server.
    const std::string plain = "http://127.0.0.1:" + std::to_string(plain_->port());
    EXPECT_EQ(check_for_update(test_settings(plain + "/version.json")), kFetched);
    // An https manifest that redirects to plain http is not followed.
    EXPECT_EQ(check_for_update(https("/to-plain/" + std::to_string(plain_->port()))), kFailed);
}

TEST_F(UpdateCheckOverHttps, ProxyFromTheEnvironmentAndNoProxy) {
    const auto log = dir_ / "proxy.log";
    TestServer proxy({script(), "proxy", log.string()});
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    setenv("HTTPS_PROXY", proxy_url.c_str(), 1);
    EXPECT_EQ(check_for_update(https("/version.json")), kFetched);
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "CONNECT 127.0.0.1:" + std::to_string(web_->port()) + " HTTP/1.1");

    // Removed so that its absence after the next fetch shows the proxy was bypassed.
    fs::remove(log);
    setenv("NO_PROXY", "127.0.0.1", 1);
    EXPECT_EQ(check_for_update(https("/version.json")), kFetched);
    EXPECT_FALSE(fs::exists(log));

    unsetenv("NO_PROXY");
    setenv("ALL_PROXY", "http://127.0.0.1:1", 1);  // first in the order, and nothing listens there
    // HTTPS_PROXY still names the working proxy, so a failure here shows that ALL_PROXY was chosen
    // over it.
    EXPECT_EQ(check_for_update(https("/version.json")), kFailed);
    // Left set, these would send later tests in this process to a proxy that no longer runs.
    unsetenv("ALL_PROXY");
    unsetenv("HTTPS_PROXY");
}

}  // namespace
}  // namespace tamberline::app
