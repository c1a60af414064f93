#pragma once
// Reading a sequence document in the order of its text, as a reader that takes the text from its
// first byte to its last would: the first failure is the first in the text, and it is answered
// with the line and column where reading stopped. (The parsed tree holds an object's members in
// key order and has lost their places in the text.)
#include <optional>
#include <string>
#include <string_view>

namespace tamberline::library {

// "{reason} at line {} column {}" for the first failure: a value of the wrong kind or range, a
// key given twice, a missing member, an array of the wrong length, or "trailing characters"
// after the document. Lines count from 1; the column is the number of bytes of the line read so
// far. Nothing when the document reads whole, and nothing for text that is no JSON at all, whose
// fault the JSON parser words.
std::optional<std::string> sequence_text_failure(std::string_view text);

}  // namespace tamberline::library
