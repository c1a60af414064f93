#pragma once
// Reading one argument of a command, with the rejection texts the page receives.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace tamberline::shell {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);

std::expected<double, std::string> read_number_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
std::expected<std::string, std::string> read_text_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
std::expected<std::uint64_t, std::string> read_unsigned_arg(const nlohmann::json& args, std::string_view command,
                                                            std::string_view key);

}  // namespace tamberline::shell
