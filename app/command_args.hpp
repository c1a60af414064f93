#pragma once
// Reading a command's arguments out of its JSON object, with the rejection texts the page sees:
// "invalid args `{key}` for command `{name}`: {reason}".
#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tamberline::app {

template <class T>
using Arg = std::expected<T, std::string>;

class CommandArgs {
public:
    CommandArgs(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

    Arg<std::string> text(std::string_view key) const;
    Arg<std::optional<std::string>> optional_text(std::string_view key) const;
    Arg<std::vector<std::string>> text_list(std::string_view key) const;
    Arg<std::uint8_t> small_integer(std::string_view key) const;  // 0..255
    Arg<std::uint64_t> unsigned_integer(std::string_view key) const;
    Arg<std::optional<std::uint64_t>> optional_unsigned(std::string_view key) const;
    Arg<float> number(std::string_view key) const;
    Arg<bool> boolean(std::string_view key) const;
    Arg<nlohmann::json> json_value(std::string_view key) const;

    // The page's rejection for an argument whose value a record reader refused.
    std::string rejected_with(std::string_view key, std::string_view reason) const { return rejected(key, reason); }

private:
    // The value under key, or the missing-key rejection.
    Arg<const nlohmann::json*> required(std::string_view key) const;
    // Null or absent: not given.
    const nlohmann::json* given(std::string_view key) const;
    std::string rejected(std::string_view key, std::string_view reason) const;
    template <class Read>
    auto read_required(std::string_view key, Read read) const
        -> Arg<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type>;

    std::string command_;
    const nlohmann::json& args_;
};

}  // namespace tamberline::app
