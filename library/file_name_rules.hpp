#pragma once
// Texts the user types, made safe as folder and file names and as values on one line of a file.
// Letters and digits of every script survive; everything that could name a path, a device or a
// second line does not.
#include <string>
#include <string_view>

namespace tamberline::library {

// Letters, digits, blanks, "-", "." and "_" pass; every other character becomes "_". Blanks and
// dots are trimmed at both ends, an empty result is "Untitled", and a Windows device name (con,
// Com1.old) gets a trailing "_". Never empty.
std::string sanitize_file_name(std::string_view text);

// Every control character (U+0000-U+001F, U+007F-U+009F) becomes one blank; nothing else changes.
std::string to_single_line(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace tamberline::library
