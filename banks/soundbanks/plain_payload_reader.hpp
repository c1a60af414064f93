#pragma once
// The soundbank payload read straight from its text in one pass, without a JSON tree: a bank of
// hundreds of patches is tens of megabytes of escaped parameter text, which a tree would copy
// character by character and then once more into the patch records.
#include <functional>
#include <optional>
#include <string_view>

#include "banks/soundbanks/container.hpp"

namespace tamberline::banks {

// The payload's name, owner, kind and patches, with the reader's defaults, for a text that is a
// JSON object with a `patches` array and nothing out of the ordinary: white space, escapes, keys
// given twice (the last counts), unknown keys and any plain values are fine. Anything else, a
// fault of the text included, answers nothing, and the general JSON reader judges the text, so
// what it accepts and how it words a fault stay its own.
std::optional<SoundbankContent> read_plain_payload(std::string_view text);

// The same over text that arrives in pieces: each call gives the next, empty at the end. Pieces
// may cut the text anywhere.
using TextPieces = std::function<std::string_view()>;
std::optional<SoundbankContent> read_plain_payload(const TextPieces& next);

}  // namespace tamberline::banks
