#include "params/json_text.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "params/json_reader.hpp"

namespace tamberline::params {
namespace {

// Keys of the objects currently open, innermost last.
class OpenObjectKeys {
public:
    bool on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
        using event_t = nlohmann::json::parse_event_t;
        switch (event) {
            case event_t::object_start: starts_.push_back(keys_.size()); break;
            case event_t::key: {
                const auto& key = parsed.get_ref<const std::string&>();
                const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(starts_.back());
                if (!duplicate_ && std::find(first, keys_.end(), key) != keys_.end()) duplicate_ = key;
                keys_.push_back(key);
                break;
            }
            case event_t::object_end:
                keys_.resize(starts_.back());
                starts_.pop_back();
                break;
            default: break;
        }
        return true;
    }

    const std::optional<std::string>& duplicate() const { return duplicate_; }

private:
    std::vector<std::string> keys_;
    std::vector<std::size_t> starts_;
    std::optional<std::string> duplicate_;
};

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the text.
std::string parse_error_text(const char* what) {
    std::string_view text(what);
    if (text.starts_with('[')) {
        const auto close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
    OpenObjectKeys keys;
    nlohmann::json tree;
    try {
        tree = nlohmann::json::parse(
            text.begin(), text.end(),
            [&keys](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) { return keys.on_event(event, parsed); });
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(parse_error_text(e.what()));
    }
    if (keys.duplicate()) return std::unexpected(duplicate_field(*keys.duplicate()));
    return tree;
}

}  // namespace tamberline::params
