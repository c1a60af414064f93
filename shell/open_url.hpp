#pragma once
// Opening a web link in the user's browser.
#include <expected>
#include <string>
#include <string_view>

namespace tamberline::shell {

// Byte for byte and case-sensitive: "http://" or "https://" at the start, nothing trimmed.
bool is_web_link(std::string_view url);

inline constexpr std::string_view not_a_web_link_text = "only http(s) links can be opened";

// Hands the link, unchanged and as one argument, to the system's URL handler without a command
// shell and without waiting; a handler that cannot be started is not reported.
std::expected<void, std::string> open_url(std::string_view url);

}  // namespace tamberline::shell
