/*
 * Pulls one named argument out of a command's JSON arguments and returns either the converted
 * value or the text that tells the page why it was refused. The public readers differ only in the
 * type test and the wording they hand to one shared template, so every refusal has the same form.
 */
#include "shell/command_args.hpp"

namespace tamberline::shell {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

namespace {

template <typename T>
std::expected<T, std::string> read_arg(const nlohmann::json& args, std::string_view command, std::string_view key,
                                       bool (*fits)(const nlohmann::json&), std::string_view expected) {
    const auto it = args.find(key);
    if (it == args.end()) return std::unexpected(invalid_args_text(key, command, missing_key_text(command, key)));
    // A null value counts as present and is refused here, for example with "invalid type: null,
    // expected a number". Testing first also matters because get would throw on a mismatch.
    if (!fits(*it))
        return std::unexpected(invalid_args_text(
            key, command, "invalid type: " + std::string(it->type_name()) + ", expected " + std::string(expected)));
    return it->get<T>();
}

}  // namespace

std::expected<double, std::string> read_number_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
    return read_arg<double>(args, command, key, [](const nlohmann::json& v) { return v.is_number(); }, "a number");
}

std::expected<std::string, std::string> read_text_arg(const nlohmann::json& args, std::string_view command,
                                                      std::string_view key) {
    return read_arg<std::string>(args, command, key, [](const nlohmann::json& v) { return v.is_string(); }, "a string");
}

std::expected<std::uint64_t, std::string> read_unsigned_arg(const nlohmann::json& args, std::string_view command,
                                                            std::string_view key) {
    // The test looks at how the parser stored the number: 5 passes, while -1 and 5.0 are refused
    // instead of being wrapped or cut to fit.
    return read_arg<std::uint64_t>(args, command, key, [](const nlohmann::json& v) { return v.is_number_unsigned(); },
                                   "an unsigned integer");
}

}  // namespace tamberline::shell
