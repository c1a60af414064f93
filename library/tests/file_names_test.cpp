#include "library/file_extension.hpp"
#include "library/file_names.hpp"
#include "library/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamberline::library {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(FileNames, SanitizeFileName) {
    const std::vector<Case> cases = {
        {"", "Untitled"},
        {" . .  . ", "Untitled"},            // blanks and dots only
        {". .. .", "Untitled"},              // one pass of trimming would leave ".."
        {" . . ", "Untitled"},
        {"  ..Lead..  ", "Lead"},
        {" . .Lead", ".Lead"},               // blank trimmed, first dot, then the second blank
        {"Üжx²", "Üжx²"},                    // letters and digits of any script
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"a-b_c.d 2", "a-b_c.d 2"},
        {"Lead!?", "Lead__"},
        {"a\tb\x01" "c\x7f", "a_b_c_"},      // control characters
        {"e\xcc\x81", "e_"},                 // a combining accent is no letter
        {"\xc2\xa0Lead", "_Lead"},           // white space other than the blank
        {"\xe2\x80\xa8", "_"},               // line separator
        {"\xff", "_"},                       // a byte that is no UTF-8
        {"con", "con_"},
        {"Com1.old", "Com1.old_"},
        {"Com10", "Com10"},
        {"lpt9", "lpt9_"},
        {" NUL ", "NUL_"},
        {std::string(300, 'a'), std::string(300, 'a')},  // no length limit here: the system's refusal names it
    };
    for (const Case& c : cases) EXPECT_EQ(sanitize_file_name(c.input), c.expected) << "input: " << c.input;
}

TEST(FileNames, PatchFileName) {
    const std::vector<Case> cases = {
        {"Warm Pad #2", "Warm_Pad__2.tamberline"},
        {"   ", "Untitled.tamberline"},
        {"", "Untitled.tamberline"},
        {"nul", "nul_.tamberline"},
        {"COM1", "COM1_.tamberline"},
        {"com1.x", "com1_x.tamberline"},
        {"x.y", "x_y.tamberline"},
        {"жж", "__.tamberline"},  // one "_" per character, not per byte
        {"!!!", "___.tamberline"},
        {" Lead-2 ", "Lead-2.tamberline"},
        {"a\tb", "a_b.tamberline"},
    };
    for (const Case& c : cases) EXPECT_EQ(patch_file_name(c.input), c.expected) << "input: " << c.input;
}

TEST(FileNames, ToSingleLine) {
    const std::vector<Case> cases = {
        {"", ""},
        {"a\nb", "a b"},
        {"a\r\nb", "a  b"},
        {"\tx\t", " x "},
        {"x\xc2\x85y", "x y"},                   // a C1 control is one character, one blank
        {"x\xe2\x80\xa8y", "x\xe2\x80\xa8y"},    // the line separator passes
        {" keep  blanks ", " keep  blanks "},
    };
    for (const Case& c : cases) EXPECT_EQ(to_single_line(c.input), c.expected) << "input: " << c.input;
}

TEST(FileNames, ExtensionIsExactBytes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Pad.tamberline", true},
        {"Pad.old.tamberline", true},
        {".x.tamberline", true},
        {"/a/b/Pad.tamberline", true},
        {"Pad.TAMBERLINE", false},
        {"Pad.Tamberline", false},
        {"Pad.tamberline.bak", false},
        {"Pad.tamberline.", false},
        {".tamberline", false},
        {"/a/.tamberline", false},
        {"..", false},
        {"Pad.tamberline/", false},
        {"tamberline", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(has_extension(std::string_view(path), "tamberline"), expected) << path;
}

TEST(UnicodeText, TrimAndValidity) {
    EXPECT_EQ(trim_white_space(" \t\xc2\xa0x y\xe2\x80\x83\n"), "x y");  // no-break and em spaces are white space
    EXPECT_EQ(trim_white_space("\xef\xbb\xbfx"), "\xef\xbb\xbfx");        // the byte-order mark is not
    EXPECT_TRUE(is_blank(" \xe3\x80\x80 "));
    EXPECT_TRUE(is_valid_utf8("plain ascii, long enough to take the eight-byte path — and a dash"));
    EXPECT_FALSE(is_valid_utf8("abcdefgh\xc0\xaf"));   // an overlong "/"
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));       // a surrogate
    EXPECT_FALSE(is_valid_utf8("abc\xe2\x80"));        // cut short
}

}  // namespace
}  // namespace tamberline::library
