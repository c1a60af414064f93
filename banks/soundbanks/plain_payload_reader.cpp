/*
 * Reads the payload by recursive descent over pieces of text, with one cursor that only moves
 * forward. payload() walks the top-level object and patch_list() the patches; both keep the
 * strings they know and send the rest through skip_value(), which checks syntax and stores
 * nothing. more() is the one place that fetches text, so a token may be cut between any two bytes.
 * A false from any method is passed up to payload(), which then answers nothing; there is no
 * rewinding and no partial result.
 */
#include "banks/soundbanks/plain_payload_reader.hpp"

#include <array>
#include <cstdint>

#include "banks/soundbanks/crypto.hpp"

namespace tamberline::banks {

namespace {

// Nesting deeper than this in a value the reader skips is left to the general reader.
constexpr int skip_depth_limit = 64;

// Bytes that end a run of plain string characters: the quotation mark, the backslash and the
// control characters, which a JSON string must escape.
constexpr std::array<bool, 256> string_stops = [] {
    // Bytes from 0x80 up stay false, so UTF-8 text runs through without stopping.
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c) stops[c] = true;
    stops['"'] = stops['\\'] = true;
    return stops;
}();

// Good for one reading: the cursor is not reset, and after a false it stays where the fault was
// found.
class PlainReader {
public:
    // Only a reference is kept, so the function must outlive the reader.
    explicit PlainReader(const TextPieces& next) : next_(next) {}

    std::optional<SoundbankContent> payload() {
        std::optional<std::string> name, owner, kind;
        std::optional<std::vector<SoundbankPatch>> patches;
        std::string key;
        const bool read = object([&] {
            if (!string(&key) || !colon()) return false;
            if (key == "patches") {
                // Starting afresh makes a repeated key replace the earlier list. If the later
                // value is not an array, the list is dropped, and without another array the
                // payload answers nothing.
                patches.emplace();
                if (peek() == '[') return patch_list(*patches);
                patches.reset();
                return skip_value(0);
            }
            if (key == "name") return string_value(name);
            if (key == "owner") return string_value(owner);
            if (key == "kind") return string_value(kind);
            return skip_value(0);
        });
        skip_white_space();
        // Anything but white space after the closing brace is refused. Asking for more here also
        // draws the source on until it gives an empty piece, so a stream has been run to its end
        // before a result is returned.
        if (!read || more() || !patches) return std::nullopt;
        SoundbankContent content;
        content.patches = std::move(*patches);
        content.name = std::move(name).value_or("Soundbank");
        content.owner = std::move(owner).value_or("Users");
        // An absent kind, or one that is not a string, is judged as the word "user".
        content.user_bank = is_not_factory_word(kind.value_or("user"));
        return content;
    }

private:
    const TextPieces& next_;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::string scratch_;  // a string's text while it is read, so that the kept copy is exact in size

    // Whether a byte is left, fetching the next piece when this one is used up.
    bool more() {
        // Fetching may overwrite the previous piece, so no pointer into it may be used after this
        // call. At the end the source is asked again on later calls and must go on answering
        // empty.
        while (at_ == end_) {
            const std::string_view piece = next_();
            if (piece.empty()) return false;
            at_ = piece.data();
            end_ = piece.data() + piece.size();
        }
        return true;
    }
    void skip_white_space() {
        while (more() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    char peek() {
        skip_white_space();
        // The '\0' for the end of the text matches nothing that callers look for, so they fail
        // without a check of their own.
        return more() ? *at_ : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    bool colon() { return take(':'); }

    // '{' members '}', each member read by `member`, which starts at the key.
    template <class Member>
    bool object(Member&& member) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            // The quotation mark is demanded after a comma as well, which refuses {"a":1,}. It
            // also leaves the cursor right on the key, where string() needs it.
            if (peek() != '"' || !member()) return false;
        } while (take(','));
        return take('}');
    }

    template <class Element>
    bool array(Element&& element) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            // In [1,] the element reader meets the bracket and fails, so a trailing comma is
            // refused here too.
            if (!element()) return false;
        } while (take(','));
        return take(']');
    }

    bool patch_list(std::vector<SoundbankPatch>& patches) {
        return array([&] {
            // Declared per element, so no field carries over from the patch before.
            std::optional<std::string> name, category, mood, designer, params;
            std::string key;
            if (peek() == '{') {
                const bool read = object([&] {
                    if (!string(&key) || !colon()) return false;
                    if (key == "name") return string_value(name);
                    if (key == "category") return string_value(category);
                    if (key == "mood") return string_value(mood);
                    if (key == "designer") return string_value(designer);
                    if (key == "params") return string_value(params);
                    return skip_value(1);
                });
                if (!read) return false;
            } else if (!skip_value(1)) {
                return false;
            }
            patches.push_back({std::move(name).value_or("Untitled"), std::move(category).value_or("Uncategorised"),
                               std::move(mood).value_or("Neutral"), std::move(designer).value_or(""),
                               std::move(params).value_or("")});
            return true;
        });
    }

    // A string keeps its text; any other value is skipped and leaves the field to its default, as
    // a later key of the same name replaces an earlier one.
    bool string_value(std::optional<std::string>& field) {
        if (peek() != '"') {
            field.reset();
            return skip_value(1);
        }
        field.emplace();
        return string(&*field);
    }

    bool skip_value(int depth) {
        // Called with depth 0, 65 nested arrays pass, the innermost at depth 64; a 66th is
        // refused. This bounds the recursion whatever the text holds.
        if (depth > skip_depth_limit) return false;
        switch (peek()) {
            case '{':
                return object([&] { return string(nullptr) && colon() && skip_value(depth + 1); });
            case '[':
                return array([&] { return skip_value(depth + 1); });
            case '"':
                return string(nullptr);
            case 't':
                return word("true");
            case 'f':
                return word("false");
            case 'n':
                return word("null");
            default:
                return number();
        }
    }

    // What follows the word is not looked at: in "truex" the x is left for the caller, which finds
    // neither a comma nor a closing bracket.
    bool word(std::string_view w) {
        for (const char c : w) {
            if (!more() || *at_ != c) return false;
            ++at_;
        }
        return true;
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Integers of up to 18 digits, with a fraction or without: numbers that no reading can make
    // overflow. Exponents and longer numbers are left to the general reader.
    bool number() {
        if (more() && *at_ == '-') ++at_;
        int count = 0;
        bool leading_zero = false;
        for (; more() && is_digit(*at_); ++at_, ++count)
            if (count == 0) leading_zero = *at_ == '0';
        // Refuses a lone "-", 19 digits, and "007"; "0" and "0.5" pass, since a single zero may
        // lead.
        if (count == 0 || count > 18 || (count > 1 && leading_zero)) return false;
        if (more() && *at_ == '.') {
            ++at_;
            int fraction = 0;
            for (; more() && is_digit(*at_); ++at_) ++fraction;
            if (fraction == 0) return false;
        }
        return !more() || (*at_ != 'e' && *at_ != 'E');
    }

    bool hex4(std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (!more()) return false;
            const char c = *at_++;
            // Four bits per digit: "00e9" goes 0, 0, 0xE, 0xE9.
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Expects a code point that is not a surrogate; string() refuses or joins those first. For
    // 0xE9 the two bytes are 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // A string, its text unescaped into `out` unless that is null. The text was checked as UTF-8
    // before, so bytes above 0x7F pass as they are.
    bool string(std::string* out) {
        // Does not skip white space itself, so callers must stand on the quotation mark, as they
        // do after peek().
        if (!more() || *at_ != '"') return false;
        ++at_;
        scratch_.clear();
        while (true) {
            const char* run = at_;
            while (at_ != end_ && !string_stops[static_cast<unsigned char>(*at_)]) ++at_;
            // The run must be copied before more() is called, because the next piece may reuse the
            // memory it points into.
            if (out) scratch_.append(run, at_);
            if (at_ == end_) {
                if (!more()) return false;
                continue;
            }
            const char c = *at_++;
            if (c == '"') break;
            if (c != '\\' || !more()) return false;  // a raw control character
            const char e = *at_++;
            char plain;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    // A low surrogate with no high one before it stands for no character.
                    if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (out) append_utf8(scratch_, cp);
                    continue;
                }
                default:
                    return false;
            }
            if (out) scratch_ += plain;
        }
        // Copying rather than moving leaves scratch_ its capacity for the next string. On a
        // failure `out` is not written.
        if (out) out->assign(scratch_);
        return true;
    }
};

}  // namespace

std::optional<SoundbankContent> read_plain_payload(const TextPieces& next) { return PlainReader(next).payload(); }

std::optional<SoundbankContent> read_plain_payload(std::string_view text) {
    // Makes the whole text the first piece and every later one empty; without the flag more()
    // would start the text over at its end.
    bool given = false;
    const TextPieces once = [&] {
        if (given) return std::string_view();
        given = true;
        return text;
    };
    return read_plain_payload(once);
}

}  // namespace tamberline::banks
