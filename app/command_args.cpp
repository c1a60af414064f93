/*
 * Turns a member of a command's JSON arguments into a typed value or a finished rejection text.
 * Required values go through read_required, which finds the member and then applies a reader to
 * it; optional ones go through given, which treats null like an absent key. A reader's error is
 * wrapped by rejected on both paths, so the text names key and command. The JSON is held by
 * reference and must outlive the object.
 */
#include "app/command_args.hpp"

#include "params/json_reader.hpp"

namespace tamberline::app {


std::string CommandArgs::rejected(std::string_view key, std::string_view reason) const {
    std::string out = "invalid args `";
    out += key;
    out += "` for command `";
    out += command_;
    out += "`: ";
    out += reason;
    return out;
}

// A null member counts as present here and is left to the reader to judge. Arguments that are not
// an object are treated as lacking the key. The pointer leads into the caller's JSON.
Arg<const nlohmann::json*> CommandArgs::required(std::string_view key) const {
    if (args_.is_object()) {
        auto it = args_.find(key);
        if (it != args_.end()) return &*it;
    }
    // The reason repeats the command and key inside the usual frame: "invalid args `outPath` for
    // command `render`: command render missing required key outPath".
    std::string reason = "command " + command_ + " missing required key ";
    reason += key;
    return std::unexpected(rejected(key, reason));
}

const nlohmann::json* CommandArgs::given(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

// The body can stay out of the header because the template is private and its uses are all below.
// `read` returns an expected with a text error, and its value type becomes the result's.
template <class Read>
auto CommandArgs::read_required(std::string_view key, Read read) const
    -> Arg<typename std::invoke_result_t<Read, const nlohmann::json&>::value_type> {
    auto found = required(key);
    if (!found) return std::unexpected(found.error());
    auto value = read(**found);
    if (!value) return std::unexpected(rejected(key, value.error()));
    return std::move(*value);
}

Arg<std::string> CommandArgs::text(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) { return params::read_string(v); });
}

Arg<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    const nlohmann::json* v = given(key);
    if (!v) return std::optional<std::string>();
    auto read = params::read_string(*v);
    if (!read) return std::unexpected(rejected(key, read.error()));
    return std::optional<std::string>(std::move(*read));
}

// The first element that is not a string ends the reading, and the rejection names the list's key
// without the element's position. An empty array gives an empty list.
Arg<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) -> Arg<std::vector<std::string>> {
        if (!v.is_array()) return std::unexpected(params::invalid_type(v, "a sequence"));
        std::vector<std::string> out;
        for (const auto& element : v) {
            auto read = params::read_string(element);
            if (!read) return std::unexpected(read.error());
            out.push_back(std::move(*read));
        }
        return out;
    });
}

Arg<std::uint8_t> CommandArgs::small_integer(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) { return params::read_u8(v); });
}

Arg<std::uint64_t> CommandArgs::unsigned_integer(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) { return params::read_u64(v, "u64"); });
}

Arg<std::optional<std::uint64_t>> CommandArgs::optional_unsigned(std::string_view key) const {
    const nlohmann::json* v = given(key);
    if (!v) return std::optional<std::uint64_t>();
    auto read = params::read_u64(*v, "u64");
    if (!read) return std::unexpected(rejected(key, read.error()));
    return std::optional<std::uint64_t>(*read);
}

Arg<float> CommandArgs::number(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) { return params::read_f32(v); });
}

Arg<bool> CommandArgs::boolean(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) { return params::read_bool(v); });
}

// Accepts whatever value is present, null included, and copies the tree, so the result does not
// depend on the request's arguments.
Arg<nlohmann::json> CommandArgs::json_value(std::string_view key) const {
    return read_required(key, [](const nlohmann::json& v) -> Arg<nlohmann::json> { return v; });
}

}  // namespace tamberline::app
