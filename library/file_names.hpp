#pragma once
// Turning what the user types into folder and file names, and free text into one line of a
// line-based file. Neither name function yields an empty name or a Windows device name, so a
// name is safe on every system the data folder may be copied to.
#include <string>
#include <string_view>

namespace tamberline::library {

inline constexpr std::string_view patch_extension = ".tamberline";

// Letters and digits of every script, blanks, "-", "." and "_" pass; everything else becomes "_".
// Trimmed of blanks and outer dots; "Untitled" when nothing remains; a device name gets "_".
std::string sanitize_file_name(const std::string& text);

// ASCII letters, digits, "-" and blanks pass, every other character becomes one "_", then white
// space is trimmed; may be empty.
std::string ascii_file_name_form(const std::string& text);

// The ASCII form with blanks as "_", "Untitled" when empty; ends in ".tamberline".
std::string patch_file_name(const std::string& patch_name);

// Every control character (U+0000..U+001F, U+007F..U+009F) becomes one blank; the number of
// characters stays.
std::string to_single_line(const std::string& text);

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 in any ASCII letter case.
bool is_reserved_device_name(std::string_view name);

}  // namespace tamberline::library
