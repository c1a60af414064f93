/*
 * Checks the page files built into the program: that what the start page refers to is present,
 * that the table is in order and unpacks to the recorded sizes, and that lookups and content types
 * follow exact rules. The helpers are a small reference scanner: between cuts out attribute and
 * url() values, is_local drops those that leave the program, and resolve turns the rest into
 * absolute table paths. It searches plain text and does not parse HTML or CSS.
 */
#include "shell/embedded_files.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tamberline::shell {
namespace {

// "/assets/x.css" + "../fonts/a.woff2" -> "/fonts/a.woff2"
std::string resolve(const std::string& base, std::string reference) {
    // A query or fragment is not part of a table path, so "a.woff2?v=1#x" is looked up as
    // "a.woff2".
    if (const auto cut = reference.find_first_of("?#"); cut != std::string::npos) reference.resize(cut);
    // The base is cut after its last slash: "/assets/x.css" gives "/assets/", and with the
    // reference "/assets/../fonts/a.woff2", which the loop then folds to "/fonts/a.woff2".
    std::string path = reference.starts_with("/") ? reference : base.substr(0, base.rfind('/') + 1) + reference;
    std::vector<std::string> parts;
    std::size_t at = 1;
    while (at <= path.size()) {
        // Without another slash, find returns npos; the min turns that into the end of the path,
        // so the last part is taken and the loop ends.
        const auto next = std::min(path.find('/', at), path.size());
        const auto part = path.substr(at, next - at);
        if (part == "..") {
            // A ".." at the root has nothing to remove and is ignored, as browsers do.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = next + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// A colon anywhere counts as a scheme, which leaves out https: and data: references; "//" starts
// another host and "#" stays on the same page.
bool is_local(const std::string& reference) {
    return !reference.empty() && reference.find(':') == std::string::npos && !reference.starts_with("//") &&
           !reference.starts_with("#");
}

// The text after each occurrence of opener, up to closer.
std::vector<std::string> between(std::string_view text, std::string_view opener, std::string_view closer) {
    std::vector<std::string> found;
    for (auto at = text.find(opener); at != std::string_view::npos; at = text.find(opener, at)) {
        // The position moves past the opener and later to the closer, so each round advances. An
        // opener without a closer ends the search.
        at += opener.size();
        const auto end = text.find(closer, at);
        if (end == std::string_view::npos) break;
        found.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return found;
}

// CSS allows url(a), url('a') and url("a"); spaces and either quote are removed at both ends.
std::string unquoted(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\'' || s.front() == '"')) s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\'' || s.back() == '"')) s.pop_back();
    return s;
}

TEST(EmbeddedFiles, EveryPathTheStartPageAndItsFontRulesNameIsInTheTable) {
    const auto page = read_embedded_file("/index.html");
    ASSERT_TRUE(page) << page.error();
    std::set<std::string> named;
    // The leading space keeps attributes such as data-src from matching.
    for (const char* attribute : {" src=\"", " href=\""})
        for (const auto& reference : between(*page, attribute, "\""))
            if (is_local(reference)) named.insert(resolve("/index.html", reference));
    // With no names found, the loops below would pass without checking anything.
    ASSERT_FALSE(named.empty());

    std::size_t font_rules = 0;
    // Font paths are added to named during the loop, so it walks a copy that holds only what the
    // page itself names.
    for (const auto& path : std::set<std::string>(named)) {
        if (!path.ends_with(".css")) continue;
        const auto sheet = read_embedded_file(path);
        ASSERT_TRUE(sheet) << path;
        for (const auto& rule : between(*sheet, "@font-face", "}")) {
            ++font_rules;
            // A font reference is relative to the style sheet that holds it, so path is the base
            // here and not the start page.
            for (const auto& reference : between(rule, "url(", ")"))
                if (is_local(unquoted(reference))) named.insert(resolve(path, unquoted(reference)));
        }
    }
    for (const auto& path : named) EXPECT_TRUE(read_embedded_file(path)) << path << " is named but not embedded";
    std::printf("checked %zu paths, %zu font-face rules\n", named.size(), font_rules);
}

TEST(EmbeddedFiles, TableIsSortedAbsoluteAndEveryEntryUnpacksToItsSize) {
    const auto table = embedded_file_table();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_TRUE(table[i].path.starts_with("/")) << table[i].path;
        if (i) {
            // Strictly less also rules out the same path twice.
            EXPECT_LT(table[i - 1].path, table[i].path);
        }
        // Reading every entry unpacks it, so a damaged one shows up here and not first in the
        // page.
        const auto bytes = read_embedded_file(table[i].path);
        ASSERT_TRUE(bytes) << table[i].path;
        EXPECT_EQ(bytes->size(), table[i].size) << table[i].path;
    }
}

TEST(EmbeddedFiles, RootIsTheStartPageAndOtherPathsAreNotFound) {
    EXPECT_EQ(read_embedded_file("/"), read_embedded_file("/index.html"));
    EXPECT_NE(read_embedded_file("/index.html")->find("<div id=\"app\"></div>"), std::string::npos);
    // Lookup is by exact text: a missing leading slash, dot segments, other letter case and a bare
    // directory are all not found. Only "/" stands for another path.
    for (const char* path : {"/no-such-file.js", "index.html", "/index.html/", "/../index.html", "/./index.html",
                             "/INDEX.HTML", "", "/assets/"}) {
        const auto answer = read_embedded_file(path);
        ASSERT_FALSE(answer) << path;
        EXPECT_EQ(answer.error(), "not found") << path;
    }
}

// "/dir.js/file" shows that a dot in a directory name is not taken for an extension; without one,
// the type falls back to application/octet-stream.
TEST(EmbeddedFiles, ContentTypeFollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-9Pfk8UWI.js", "text/javascript; charset=utf-8"},
        {"/assets/index-DfuD8ScJ.css", "text/css; charset=utf-8"},
        {"/fonts/barlow-latin-400-normal.woff2", "font/woff2"},
        {"/fonts/LICENSE-fonts.txt", "text/plain; charset=utf-8"},
        {"/art/a.svg", "image/svg+xml"},
        {"/a.png", "image/png"},
        {"/a.json", "application/json"},
        {"/no-extension", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace tamberline::shell
