/*
 * Walks the text of a sequence document once, byte by byte, and reports the first thing in it that
 * does not fit the expected records. A table of members for each record drives the walk: read()
 * sends a value by its Kind to the list, record or plain reader, and lists and records call read()
 * again for what they hold. They advance one shared position, at_, so the order of reading is the
 * order of faults. A misfit throws Stop, broken syntax throws NoJson, and sequence_text_failure
 * answers only the first with a message.
 */
#include "library/sequence_text_reading.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <span>

#include "params/json_reader.hpp"
#include "params/json_text.hpp"

namespace tamberline::library {
namespace {

using nlohmann::json;

// The first five are plain values, checked by read_plain; document, seq, track and step are
// records with a Shape; tracks and steps are lists whose elements are read as track and step.
enum class Kind { text, flag, version, count, number, document, seq, track, step, tracks, steps };

struct Member {
    std::string_view key;
    Kind kind;
};

struct Shape {
    std::string_view name;  // the expected-kind words: "struct SeqDto"
    // Order matters: a record may also be given as an array, and then element i is read as
    // members[i], so [true, 16] for a track is on and length.
    std::span<const Member> members;
    bool required;  // every member must be given (the document); else each has a default
};

constexpr std::array<Member, 5> document_members{{{"format", Kind::text},
                                                  {"version", Kind::version},
                                                  {"name", Kind::text},
                                                  {"genre", Kind::text},
                                                  {"seq", Kind::seq}}};
constexpr std::array<Member, 8> seq_members{{{"enabled", Kind::flag},
                                             {"tracks", Kind::tracks},
                                             {"division", Kind::count},
                                             {"swing", Kind::number},
                                             {"direction", Kind::text},
                                             {"name", Kind::text},
                                             {"origin", Kind::text},
                                             {"latch", Kind::flag}}};
constexpr std::array<Member, 3> track_members{{{"on", Kind::flag}, {"length", Kind::count}, {"steps", Kind::steps}}};
constexpr std::array<Member, 8> step_members{{{"on", Kind::flag},
                                              {"note", Kind::number},
                                              {"velocity", Kind::number},
                                              {"gate", Kind::number},
                                              {"chance", Kind::number},
                                              {"ratchet", Kind::number},
                                              {"nudge", Kind::number},
                                              {"modValue", Kind::number}}};

// Only the four record kinds may come here; the default branch stands for step, so a new record
// kind without its own case would be read as a step.
Shape shape_of(Kind kind) {
    switch (kind) {
        case Kind::document: return {"struct UserSeqFile", document_members, true};
        case Kind::seq: return {"struct SeqDto", seq_members, false};
        case Kind::track: return {"struct SeqTrackDto", track_members, false};
        default: return {"struct SeqStepDto", step_members, false};
    }
}

// The first failure, and the offset after the last byte read when it was found.
struct Stop {
    std::string reason;
    std::size_t offset;
};
// Text the JSON parser refuses: its own message says why.
struct NoJson {};

class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    void read_document() {
        read(Kind::document, 0);
        skip_white_space();
        // White space may follow the document, anything else is refused: after a valid document of
        // 40 bytes, an x at index 40 gives offset 41.
        if (at_ < text_.size()) throw Stop{"trailing characters", at_ + 1};  // the offending byte counts as read
    }

private:
    bool at_end() const { return at_ >= text_.size(); }
    // The end reads as a zero byte, which fits none of the characters tested for, so text cut
    // short falls through to NoJson without a bounds check at each use.
    char peek() const { return at_end() ? '\0' : text_[at_]; }

    void skip_white_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
    }

    void expect(char c) {
        skip_white_space();
        if (peek() != c) throw NoJson{};
        ++at_;
    }

    void skip_string() {
        if (peek() != '"') throw NoJson{};
        for (++at_; !at_end(); ++at_) {
            if (text_[at_] == '\\') ++at_;
            else if (text_[at_] == '"') {
                ++at_;
                return;
            }
        }
        throw NoJson{};
    }

    void skip_digits() {
        const std::size_t from = at_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++at_;
        if (at_ == from) throw NoJson{};
    }

    void skip_number() {
        if (peek() == '-') ++at_;
        if (peek() == '0') ++at_;
        else skip_digits();
        if (peek() == '.') ++at_, skip_digits();
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            skip_digits();
        }
    }

    void skip_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) throw NoJson{};
        at_ += word.size();
    }

    // The value's text decoded; only ever asked of text already scanned as one value.
    static json decoded(std::string_view value) {
        auto tree = params::parse_json_text(value);
        if (!tree) throw NoJson{};
        return std::move(*tree);
    }

    std::string read_key() {
        skip_white_space();
        const std::size_t from = at_;
        skip_string();
        // Compared decoded, so a key written with escapes counts as the same key as its plain
        // spelling, both for duplicates and for finding the member.
        return decoded(text_.substr(from, at_ - from)).get<std::string>();
    }

    // Any value, read for its syntax and its keys given twice (no object holds one key twice).
    void skip_value(std::size_t depth) {
        // The recursion goes deeper with the nesting of the text, so this limit also bounds the
        // stack; text nested further ends as NoJson, not as a misfit.
        if (depth > params::json_nesting_limit) throw NoJson{};
        skip_white_space();
        const char c = peek();
        if (c == '{') {
            ++at_;
            std::set<std::string> keys;
            skip_white_space();
            if (peek() == '}') return void(++at_);
            for (;;) {
                const std::string key = read_key();
                // The key is refused before its colon and value are read, so the offset is just
                // after its closing quote.
                if (!keys.insert(key).second) throw Stop{params::duplicate_field(key), at_};
                expect(':');
                skip_value(depth + 1);
                skip_white_space();
                if (peek() == ',') ++at_;
                else return expect('}');
            }
        }
        if (c == '[') {
            ++at_;
            skip_white_space();
            if (peek() == ']') return void(++at_);
            for (;;) {
                skip_value(depth + 1);
                skip_white_space();
                if (peek() == ',') ++at_;
                else return expect(']');
            }
        }
        if (c == '"') return skip_string();
        if (c == 't') return skip_word("true");
        if (c == 'f') return skip_word("false");
        if (c == 'n') return skip_word("null");
        if (c == '-' || (c >= '0' && c <= '9')) return skip_number();
        throw NoJson{};
    }

    // A plain value, read whole, then checked as the record reader checks it.
    void read_plain(Kind kind, std::size_t depth) {
        const std::size_t from = at_;
        // Syntax first, kind second: the position is past the whole value when the kind is
        // checked, so a refusal points behind the value.
        skip_value(depth);
        const json value = decoded(text_.substr(from, at_ - from));
        const auto refuse_on = [this](const auto& read) {
            if (!read) throw Stop{read.error(), at_};
        };
        switch (kind) {
            case Kind::text: return refuse_on(params::read_string(value));
            case Kind::flag: return refuse_on(params::read_bool(value));
            case Kind::number: return refuse_on(params::read_f32(value));
            case Kind::count: return refuse_on(params::read_u64(value, "usize"));
            default: {
                const auto number = params::read_u64(value, "u32");
                refuse_on(number);
                // The check before this one makes the dereference valid; this one bounds the
                // number to 32 bits, so 4294967295 passes and 4294967296 is refused.
                if (*number > UINT32_MAX) throw Stop{params::invalid_value(value, "u32"), at_};
            }
        }
    }

    // A value of another kind than the one wanted: an array or object is refused before it is
    // read, a plain value once it is.
    [[noreturn]] void refuse_kind(std::string_view wanted, std::size_t depth) {
        const char c = peek();
        if (c == '{') throw Stop{params::invalid_type(json::object(), wanted), at_};
        if (c == '[') throw Stop{params::invalid_type(json::array(), wanted), at_};
        const std::size_t from = at_;
        skip_value(depth);
        throw Stop{params::invalid_type(decoded(text_.substr(from, at_ - from)), wanted), at_};
    }

    void read(Kind kind, std::size_t depth) {
        if (depth > params::json_nesting_limit) throw NoJson{};
        skip_white_space();
        switch (kind) {
            case Kind::tracks:
            case Kind::steps: return read_list(kind == Kind::tracks ? Kind::track : Kind::step, depth);
            case Kind::document:
            case Kind::seq:
            case Kind::track:
            case Kind::step: return read_record(shape_of(kind), depth);
            default:
                // A bracket must be caught before read_plain, which would read the whole value
                // first and could then report a fault inside it instead of the wrong kind.
                if (peek() == '{' || peek() == '[') refuse_kind(plain_kind_name(kind), depth);
                return read_plain(kind, depth);
        }
    }

    static std::string_view plain_kind_name(Kind kind) {
        switch (kind) {
            case Kind::text: return "a string";
            case Kind::flag: return "a boolean";
            case Kind::number: return "f32";
            case Kind::count: return "usize";
            default: return "u32";
        }
    }

    void read_list(Kind element, std::size_t depth) {
        if (peek() != '[') refuse_kind("a sequence", depth);
        ++at_;
        skip_white_space();
        if (peek() == ']') return void(++at_);
        for (;;) {
            read(element, depth + 1);
            skip_white_space();
            if (peek() == ',') ++at_;
            else return expect(']');
        }
    }

    void read_record(const Shape& shape, std::size_t depth) {
        if (peek() == '{') return read_object(shape, depth);
        if (peek() == '[') return read_array(shape, depth);
        refuse_kind(shape.name, depth);
    }

    void read_object(const Shape& shape, std::size_t depth) {
        ++at_;
        std::set<std::string> keys;
        // One flag per position in shape.members; 8 is the size of the longest table above, and a
        // longer one would need more room here.
        std::array<bool, 8> seen{};
        skip_white_space();
        if (peek() == '}') ++at_;
        else
            for (;;) {
                const std::string key = read_key();
                if (!keys.insert(key).second) throw Stop{params::duplicate_field(key), at_};
                expect(':');
                std::size_t i = 0;
                while (i < shape.members.size() && shape.members[i].key != key) ++i;
                if (i < shape.members.size()) {
                    seen[i] = true;
                    read(shape.members[i].kind, depth + 1);
                } else {
                    // Still scanned, so that duplicate keys inside it are found and at_ lands on
                    // what follows; the key also stands in keys, so giving it twice is refused.
                    skip_value(depth + 1);  // a key of no meaning here
                }
                skip_white_space();
                if (peek() == ',') ++at_;
                else {
                    expect('}');
                    break;
                }
            }
        // Checked only after the closing brace, so a fault inside the object comes first; among
        // several missing members the first in table order is named.
        if (shape.required)
            for (std::size_t i = 0; i < shape.members.size(); ++i)
                if (!seen[i]) throw Stop{params::missing_field(shape.members[i].key), at_};
    }

    void read_array(const Shape& shape, std::size_t depth) {
        ++at_;
        std::size_t count = 0;
        skip_white_space();
        if (peek() == ']') ++at_;
        else
            for (;;) {
                // Elements past the last member are scanned rather than refused at once, since the
                // error words need the full count: a track given with 5 elements is refused after
                // its closing bracket with count 5.
                if (count < shape.members.size()) read(shape.members[count].kind, depth + 1);
                else skip_value(depth + 1);
                ++count;
                skip_white_space();
                if (peek() == ',') ++at_;
                else {
                    expect(']');
                    break;
                }
            }
        // A document must have all 5 elements; for the other records a shorter array is accepted,
        // and the members left over go unread.
        if (shape.required && count < shape.members.size())
            throw Stop{params::invalid_length(count, std::string(shape.name) + " with " +
                                                         std::to_string(shape.members.size()) + " elements"),
                       at_};
        if (count > shape.members.size()) throw Stop{params::invalid_length(count, "fewer elements in array"), at_};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') ++line, line_start = i + 1;
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

}  // namespace

std::optional<std::string> sequence_text_failure(std::string_view text) {
    try {
        TextReader(text).read_document();
    } catch (const Stop& stop) {
        return stop.reason + position_text(text, stop.offset);
    } catch (const NoJson&) {
    }
    return std::nullopt;
}

}  // namespace tamberline::library
