#include "params/json_text.hpp"

#include <optional>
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

// Builds the tree from the parser's events, as nlohmann's own builder does, and notes the first
// key that an object already holds: the insertion that finds it is the check.
class TreeBuilder {
public:
    explicit TreeBuilder(json& root) : root_(root) {}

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
        if (!inserted && !duplicate_) duplicate_ = slot->first;
        member_ = &slot->second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error_ = parse_error_text(e.what());
        return false;
    }

    const std::optional<std::string>& duplicate() const { return duplicate_; }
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

    bool place(json&& value) {
        put(std::move(value));
        return true;
    }

    // A container stays in place while open: nothing is added to its parent meanwhile.
    bool open(json::value_t kind) {
        open_.push_back(put(json(kind)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    json& root_;
    std::vector<json*> open_;
    json* member_ = nullptr;
    std::optional<std::string> duplicate_;
    std::optional<std::string> error_;
};

}  // namespace

std::expected<json, std::string> parse_json_text(std::string_view text) {
    json tree;
    TreeBuilder builder(tree);
    const bool parsed = json::sax_parse(text.begin(), text.end(), &builder);
    if (!parsed) return std::unexpected(builder.error().value_or("parse error"));
    if (builder.duplicate()) return std::unexpected(duplicate_field(*builder.duplicate()));
    return tree;
}

}  // namespace tamberline::params
