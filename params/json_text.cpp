#include "params/json_text.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "params/json_reader.hpp"

namespace tamberline::params {
namespace {

using nlohmann::json;

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the text.
std::string parse_error_text(const char* what) {
    std::string_view text(what);
    if (text.starts_with('[')) {
        const auto close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

// The deepest nesting the text opens, counted up to just past the limit: brackets inside strings
// do not count. Up to the first syntax error this is the depth the parser would reach.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// Builds the tree from the parser's events, as nlohmann's own builder does, and notes the first
// key that an object already holds: the insertion that finds it is the check.
class TreeBuilder {
public:
    TreeBuilder(json& root, std::size_t max_values) : root_(root), max_values_(max_values) {}

    bool null() { return place(json(nullptr)); }
    bool boolean(bool value) { return place(json(value)); }
    bool number_integer(json::number_integer_t value) { return place(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return place(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(json(value)); }
    bool string(json::string_t& value) { return place(json(std::move(value))); }
    bool binary(json::binary_t& value) { return place(json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        auto& object = open_.back()->get_ref<json::object_t&>();
        auto [slot, inserted] = object.try_emplace(std::move(name));
        if (!inserted && !repeated_) repeated_ = RepeatedKey{slot->first, path_to_innermost()};
        member_ = &slot->second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error_ = parse_error_text(e.what());
        return false;
    }

    std::optional<RepeatedKey>& repeated() { return repeated_; }
    const std::optional<std::string>& error() const { return error_; }

private:
    // Puts a finished value into the innermost open container (or makes it the root) and gives
    // where it now lives.
    json* put(json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    // Every value counts once, before it is placed; past the bound the parse stops.
    bool counted() {
        if (values_++ < max_values_) return true;
        error_ = too_many_values_text(max_values_);
        return false;
    }

    bool place(json&& value) {
        if (!counted()) return false;
        put(std::move(value));
        return true;
    }

    // A container stays in place while open: nothing is added to its parent meanwhile.
    bool open(json::value_t kind) {
        if (!counted()) return false;
        open_.push_back(put(json(kind)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    // Where each open container sits in the one that holds it; open containers do not move.
    std::vector<std::string> path_to_innermost() const {
        std::vector<std::string> path;
        for (std::size_t level = 1; level < open_.size(); ++level) {
            const json& parent = *open_[level - 1];
            const json* child = open_[level];
            if (parent.is_array()) {
                const auto& elements = parent.get_ref<const json::array_t&>();
                path.push_back(std::to_string(static_cast<std::size_t>(child - elements.data())));
                continue;
            }
            for (const auto& [name, member] : parent.get_ref<const json::object_t&>())
                if (&member == child) path.push_back(name);
        }
        return path;
    }

    json& root_;
    std::size_t max_values_;
    std::size_t values_ = 0;
    std::vector<json*> open_;
    json* member_ = nullptr;
    std::optional<RepeatedKey> repeated_;
    std::optional<std::string> error_;
};

}  // namespace

std::string too_deep_text() { return "JSON nested deeper than " + std::to_string(json_nesting_limit) + " levels"; }

std::string too_many_values_text(std::size_t max_values) {
    return "JSON holding more than " + std::to_string(max_values) + " values";
}

std::expected<ParsedJsonText, std::string> parse_json_text_noting_repeats(std::string_view text,
                                                                          std::size_t max_values) {
    if (nests_deeper_than(text, json_nesting_limit)) return std::unexpected(too_deep_text());
    ParsedJsonText parsed;
    TreeBuilder builder(parsed.tree, max_values);
    if (!json::sax_parse(text.begin(), text.end(), &builder))
        return std::unexpected(builder.error().value_or("parse error"));
    parsed.repeated = std::move(builder.repeated());
    return parsed;
}

std::expected<json, std::string> parse_json_text(std::string_view text) {
    auto parsed = parse_json_text_noting_repeats(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (parsed->repeated) return std::unexpected(duplicate_field(parsed->repeated->key));
    return std::move(parsed->tree);
}

}  // namespace tamberline::params
