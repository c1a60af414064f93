/*
 * Builds soundbank files in memory and takes them apart again. write_soundbank checks the texts
 * and the cover, derives the keys, deflates the payload JSON, enciphers it and puts a tag over
 * header and body. read_soundbank goes the other way: open_soundbank splits the bytes into views,
 * the legal statement is compared, candidate keys are tried against the tag, and then the body is
 * deciphered, inflated and read. The views point into the caller's bytes, which must outlive them.
 * Both sides depend on the same order of steps and on the header text staying byte for byte the
 * same.
 */
#include "banks/soundbanks/container.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <map>
#include <system_error>
#include <thread>

#include "banks/soundbanks/base64.hpp"
#include "banks/soundbanks/payload_stream.hpp"
#include "banks/soundbanks/plain_payload_reader.hpp"
#include "banks/soundbanks/raw_deflate.hpp"
#include "banks/soundbanks/crypto.hpp"
#include "library/unicode_text.hpp"
#include "params/json_writer.hpp"

namespace tamberline::banks {

namespace {

// Eight bytes long; open_soundbank starts the header at offset 8, so the two must change together.
constexpr std::string_view magic = "TAMPACK1";
// Compared only to give a file of this other kind a message of its own.
constexpr unsigned char crateholt_signature[8] = {0x89, 'T', 'A', 'M', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::string_view bank_format = "tamberline-bank";
// The reader cuts this many bytes off the end of the file, so it must equal the size of the digest
// that write_soundbank appends.
constexpr std::size_t tag_size = 32;

using library::trim_white_space;

// For example "the description is too long (at most 4096 bytes)".
std::string limit_text(const char* what, std::size_t limit) {
    return std::string(what) + " (at most " + std::to_string(limit) + " bytes)";
}

// Every carriage return + line feed pair becomes one line feed; a lone carriage return stays.
std::string bare_line_feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the carriage return is skipped; the line feed is copied in the next round.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Compact JSON with keys in byte order, as the header is written. A value is
// a piece of JSON text already written.
class SortedObject {
public:
    // The value is escaped and quoted here, so take() can paste it unchanged. A key given twice
    // keeps its last value.
    void text(std::string key, std::string_view value) {
        std::string json;
        params::append_json_string(json, value);
        members_[std::move(key)] = std::move(json);
    }
    void number(std::string key, std::uint64_t value) { members_[std::move(key)] = std::to_string(value); }
    std::string take() const {
        std::string out = "{";
        for (const auto& [key, value] : members_) {
            // Longer than the opening brace means that a member is already there, so a comma is
            // due.
            if (out.size() > 1) out += ',';
            params::append_json_string(out, key);
            out += ':';
            out += value;
        }
        out += '}';
        return out;
    }

private:
    std::map<std::string, std::string> members_;  // std::string orders by bytes
};

// The payload's keys are fixed, so they are written in byte order by hand: the patch list is
// nearly all of the file and is built once, in place, instead of object by object.
std::string payload_text(const SoundbankContent& content) {
    // The 64 bytes per patch cover its 51 bytes of keys and punctuation, the ten quotes around its
    // values and the comma before it. The estimate only spares reallocations; a longer text still
    // fits, as the string grows.
    std::size_t estimate = 128 + content.name.size() + content.owner.size();
    for (const SoundbankPatch& p : content.patches)
        estimate += 64 + p.category.size() + p.designer.size() + p.mood.size() + p.name.size() + p.params.size();
    std::string out;
    out.reserve(estimate + estimate / 4);  // room for the escapes of quoted parameter text
    // Byte order here is format, formatVersion, kind, name, owner, patches. A new key has to be
    // put in at its sorted place by hand, and so do keys of the patch objects below.
    out += R"({"format":)";
    params::append_json_string(out, bank_format);
    out += R"(,"formatVersion":1,"kind":)";
    params::append_json_string(out, content.user_bank ? "user" : "factory");
    out += R"(,"name":)";
    params::append_json_string(out, content.name);
    out += R"(,"owner":)";
    params::append_json_string(out, content.owner);
    out += R"(,"patches":[)";
    for (std::size_t i = 0; i < content.patches.size(); ++i) {
        const SoundbankPatch& p = content.patches[i];
        if (i > 0) out += ',';
        out += R"({"category":)";
        params::append_json_string(out, p.category);
        out += R"(,"designer":)";
        params::append_json_string(out, p.designer);
        out += R"(,"mood":)";
        params::append_json_string(out, p.mood);
        out += R"(,"name":)";
        params::append_json_string(out, p.name);
        out += R"(,"params":)";
        params::append_json_string(out, p.params);
        out += '}';
    }
    out += "]}";
    return out;
}

// The pointer leads into the object itself and holds only while that object lives unchanged. A
// missing key, a value of another type and a non-object all give null, so the readers treat them
// alike.
const std::string* string_member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

// The fallback stands in for a missing or non-string value; an empty string that is present is
// kept.
std::string string_or(const nlohmann::json& object, const char* key, std::string_view fallback) {
    const std::string* value = string_member(object, key);
    return value ? *value : std::string(fallback);
}

// Keeps "absent" apart from "empty", which matters for the legal statement: even an empty one has
// to be approved.
std::optional<std::string> optional_string(const nlohmann::json& object, const char* key) {
    const std::string* value = string_member(object, key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// "parse error at line 1, column 7: syntax error …", without the library's own bracketed code.
std::string json_fault(const nlohmann::json::exception& e) {
    std::string_view what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string_view::npos)
        what.remove_prefix(end + 2);
    return std::string(what);
}

// Every candidate costs a whole derivation, so the second one is derived beside the first: a
// typed password for a factory bank then takes no longer than one.
std::vector<BankKeys> derive_candidate_keys(const std::vector<std::string_view>& candidates, ByteView salt) {
    std::vector<BankKeys> keys(candidates.size());
    std::exception_ptr thrown;
    {
        // The inner block ends the thread's life: the destructor joins it, so keys[1] and thrown
        // are finished before they are used below. The same join happens if the derivation on this
        // thread throws, while both variables still exist.
        std::jthread beside;
        if (candidates.size() == 2) {
            try {
                beside = std::jthread([&] {
                    // An exception that left the thread's function would end the program, so it is
                    // carried over and thrown again after the join.
                    try {
                        keys[1] = derive_bank_keys(bytes_of(candidates[1]), salt);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                });
            } catch (const std::system_error&) {
            }
        }
        // If the thread could not be started, beside is not joinable and this loop derives both
        // keys in turn. If it runs, only keys[0] is written here, so the threads never write the
        // same element; the vector must not be resized meanwhile.
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (i == 0 || !beside.joinable()) keys[i] = derive_bank_keys(bytes_of(candidates[i]), salt);
    }
    if (thrown) std::rethrow_exception(thrown);
    return keys;
}

}  // namespace

std::optional<std::string_view> picture_type(std::span<const unsigned char> bytes) {
    static constexpr unsigned char jpeg[3] = {0xFF, 0xD8, 0xFF};
    static constexpr unsigned char png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested first because std::equal would otherwise read past the end of short
    // data. Only the leading bytes are looked at; the rest of the picture is not examined.
    if (bytes.size() >= 3 && std::equal(jpeg, jpeg + 3, bytes.begin())) return "image/jpeg";
    if (bytes.size() >= 8 && std::equal(png, png + 8, bytes.begin())) return "image/png";
    return std::nullopt;
}

// All refusals over the caller's input come before the key derivation, which is the costly step.
// The result is the complete file; on failure there is a message and no partial output.
std::expected<std::vector<unsigned char>, std::string> write_soundbank(const SoundbankContent& content,
                                                                       std::string_view password,
                                                                       std::uint64_t seed) {
    if (library::is_blank(password)) return std::unexpected(std::string("a bank cannot be exported without a password"));
    std::optional<std::string> legal;
    // A blank statement counts as none, which also decides the version number in the header.
    if (content.legal && !library::is_blank(*content.legal)) {
        // Trimming and line ends come before the size check, so the limit applies to the text as
        // stored. That stored form is also what read_soundbank compares with the approved text,
        // character by character.
        legal = bare_line_feeds(trim_white_space(*content.legal));
        if (legal->size() > legal_limit)
            return std::unexpected(limit_text("the legal statement is too long", legal_limit));
    }
    const std::string_view description = trim_white_space(content.description);
    if (description.size() > description_limit)
        return std::unexpected(limit_text("the description is too long", description_limit));
    const std::string_view author = trim_white_space(content.author);
    if (author.size() > author_limit)
        return std::unexpected(limit_text("the author's name is too long", author_limit));
    std::string_view cover;
    std::string_view cover_type;
    if (content.cover && !library::is_blank(*content.cover)) {
        // The trimmed base64 text goes into the header as it is; the decoded copy serves only to
        // check size and type. The limit counts decoded bytes: a picture of 4,194,304 bytes takes
        // 5,592,408 letters.
        cover = trim_white_space(*content.cover);
        const auto picture = base64_decode(cover);
        if (!picture) return std::unexpected(std::string("the cover picture is not readable"));
        if (picture->size() > cover_limit)
            return std::unexpected(std::string("the cover picture is too large (at most 4 MB)"));
        const auto type = picture_type(*picture);
        if (!type) return std::unexpected(std::string("the cover must be a JPEG or PNG picture"));
        cover_type = *type;
    }

    // The one seed fixes both values. They are stored in the header as hex, since the reader needs
    // them to derive the same keys and keystream.
    const auto salt = xorshift_bytes(seed);
    const auto nonce = xorshift_bytes(std::rotl(seed, 17));
    const BankKeys keys = derive_bank_keys(bytes_of(password), salt);

    const std::string payload = payload_text(content);
    // Deflating has to come before enciphering, because enciphered bytes hardly compress. The
    // keystream is then applied in place, and read_soundbank undoes it with the same function.
    auto body = deflate_raw(byte_span(payload));
    if (!body) return std::unexpected("compressing the bank failed: " + body.error());
    apply_keystream(keys.stream_key, nonce, *body);

    // The calls may come in any order, as SortedObject sorts the keys. Empty optional fields are
    // left out, and the reader turns a missing description or author back into "".
    SortedObject header;
    if (!author.empty()) header.text("author", author);
    header.text("cipher", "sha256-ctr");
    header.text("compressed", "deflate-best");
    header.number("count", content.patches.size());
    if (!cover.empty()) {
        header.text("cover", cover);
        header.text("coverType", cover_type);
    }
    if (!description.empty()) header.text("description", description);
    header.text("format", bank_format);
    header.text("kind", content.user_bank ? "user" : "factory");
    if (legal) header.text("legal", *legal);
    header.text("name", content.name);
    header.text("nonce", hex_encode(nonce));
    header.text("owner", content.owner);
    // Version 2 marks a bank with a legal statement, version 1 one without; open_soundbank accepts
    // both.
    header.number("packVersion", legal ? 2 : 1);
    header.text("salt", hex_encode(salt));
    const std::string header_text = header.take();

    // The tag is taken over the enciphered body and the very header bytes written below, so a key
    // can be tested without deciphering. Writing the JSON anew after this point could break the
    // match.
    const Digest tag = bank_tag(keys.tag_key, bytes_of(header_text), *body);
    std::vector<unsigned char> file;
    file.reserve(magic.size() + header_text.size() + 1 + body->size() + tag.size());
    file.insert(file.end(), magic.begin(), magic.end());
    file.insert(file.end(), header_text.begin(), header_text.end());
    // Ends the header. JSON strings hold line feeds only in escaped form, so the first raw one
    // after the magic is this one.
    file.push_back('\n');
    file.insert(file.end(), body->begin(), body->end());
    file.insert(file.end(), tag.begin(), tag.end());
    return file;
}

// Needs no password and copies neither body nor tag. Each check makes the next one possible:
// lengths before reads, the line feed before the header text, the format before the version.
std::expected<SoundbankParts, std::string> open_soundbank(std::span<const unsigned char> data) {
    const auto fail = [](const char* text) { return std::unexpected(std::string(text)); };
    // The signature comparison below reads eight bytes.
    if (data.size() < 8) return fail("not a Tamberline soundbank (.tam)");
    if (std::equal(crateholt_signature, crateholt_signature + 8, data.begin()))
        return fail("this .tam is a Crateholt archive, not a Tamberline soundbank: open it with Holtopen or Crateholt");
    if (data.size() < 10 + tag_size || std::memcmp(data.data(), magic.data(), magic.size()) != 0)
        return fail("not a Tamberline soundbank (.tam)");
    const auto line_feed = std::find(data.begin() + 8, data.end(), '\n');
    if (line_feed == data.end()) return fail("the bank has no header");
    const std::size_t header_end = static_cast<std::size_t>(line_feed - data.begin());
    // With the line feed at index 300 the header text is bytes 8 to 299, 292 in all, and the body
    // starts at 301.
    const std::string_view header_text(reinterpret_cast<const char*>(data.data()) + 8, header_end - 8);
    if (!library::is_valid_utf8(header_text)) return fail("the bank header is not text");
    // header_end lies inside the data, so the subtraction cannot wrap. Passing this check also
    // keeps the body's length below from going under zero; an empty body gets through.
    if (data.size() - header_end - 1 < tag_size) return fail("the bank is truncated");
    SoundbankParts parts;
    // With false as the last argument the parser returns a discarded value instead of throwing.
    parts.header = nlohmann::json::parse(header_text, nullptr, false);
    if (parts.header.is_discarded()) return fail("the bank header is not readable");
    if (const std::string* format = string_member(parts.header, "format"); !format || *format != bank_format)
        return fail("not a Tamberline soundbank (.tam)");
    std::uint64_t version = 0;
    // Only an unsigned integer counts. A missing, negative or quoted version leaves 0 and is
    // refused with the unknown ones.
    if (const auto found = parts.header.find("packVersion");
        found != parts.header.end() && found->is_number_unsigned())
        version = found->get<std::uint64_t>();
    if (version != 1 && version != 2)
        return std::unexpected("this bank needs a newer Tamberline (container " + std::to_string(version) + ")");
    parts.header_text = header_text;
    parts.body = data.subspan(header_end + 1, data.size() - header_end - 1 - tag_size);
    parts.tag = data.last(tag_size);
    return parts;
}

// Tries read_plain_payload first and falls back to the general JSON parser for any text which that
// reader does not take.
std::expected<SoundbankContent, std::string> read_soundbank_payload(std::span<const unsigned char> deciphered,
                                                                    std::size_t limit) {
    auto inflated = inflate_raw(deciphered, limit);
    if (!inflated) {
        if (inflated.error() == InflateFault::too_large) return std::unexpected(std::string("the bank is too large to open"));
        return std::unexpected(std::string("the bank is not readable: ") + inflate_fault_text(inflated.error()));
    }
    const std::string_view text = inflated->view();
    if (!library::is_valid_utf8(text)) return std::unexpected(std::string("the bank body is not text"));
    if (auto plain = read_plain_payload(text)) return std::move(*plain);

    nlohmann::json payload;
    try {
        payload = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected("the bank body is damaged: " + json_fault(e));
    }
    // Frees the inflated text before the records are copied out, as both may be large. The parsed
    // JSON owns its strings, but text must not be read from here on.
    inflated = InflatedText();
    const auto patches = payload.is_object() ? payload.find("patches") : payload.end();
    // An empty patch array passes and gives a bank without patches.
    if (!payload.is_object() || patches == payload.end() || !patches->is_array())
        return std::unexpected(std::string("the bank has no patches"));
    SoundbankContent content;
    content.patches.reserve(patches->size());
    for (const nlohmann::json& element : *patches) {
        // The values follow the field order of SoundbankPatch, not the key order of the file. An
        // element that is no object becomes an "Untitled" patch made of fallbacks.
        content.patches.push_back({string_or(element, "name", "Untitled"), string_or(element, "category", "Uncategorised"),
                                   string_or(element, "mood", "Neutral"), string_or(element, "designer", ""),
                                   string_or(element, "params", "")});
    }
    content.name = string_or(payload, "name", "Soundbank");
    content.owner = string_or(payload, "owner", "Users");
    content.user_bank = is_not_factory_word(string_or(payload, "kind", "user"));
    return content;
}

std::expected<SoundbankContent, std::string> read_soundbank(std::span<const unsigned char> data,
                                                            std::string_view password,
                                                            const std::optional<std::string>& approved,
                                                            std::string_view factory_key) {
    auto parts = open_soundbank(data);
    if (!parts) return std::unexpected(parts.error());
    const nlohmann::json& header = parts->header;
    const auto legal = optional_string(header, "legal");
    // The match must be exact, and it is demanded before any key is derived. A bank without a
    // statement ignores approved.
    if (legal && (!approved || *approved != *legal))
        return std::unexpected(std::string("this bank's legal statement must be approved before it is imported"));
    const auto salt = hex_decode(string_or(header, "salt", ""));
    if (!salt) return std::unexpected(std::string("the bank has no salt"));
    const auto nonce = hex_decode(string_or(header, "nonce", ""));
    if (!nonce) return std::unexpected(std::string("the bank has no nonce"));

    // At most two candidates arise, the factory key first; an empty password is not tried.
    std::vector<std::string_view> candidates;
    if (const std::string* kind = string_member(header, "kind"); kind && *kind == "factory")
        candidates.push_back(factory_key);
    if (!password.empty()) candidates.push_back(password);
    if (candidates.empty()) return std::unexpected(std::string("this bank needs its password"));
    const std::vector<BankKeys> derived = derive_candidate_keys(candidates, *salt);
    std::optional<BankKeys> keys;
    for (const BankKeys& tried : derived) {
        // Uses the header text as found in the file, because JSON written out again from the
        // parsed header could differ in its bytes. The first key that fits wins.
        if (tags_equal(bank_tag(tried.tag_key, bytes_of(parts->header_text), parts->body), parts->tag)) {
            keys = tried;
            break;
        }
    }
    if (!keys) return std::unexpected(std::string("wrong password (or the bank is damaged)"));

    std::expected<SoundbankContent, std::string> content;
    PayloadStream stream(parts->body, keys->stream_key, *nonce, inflated_limit);
    // The && order matters: the stream is asked whether it is whole only after the reader has
    // finished pulling from it. A payload that reads well from an unfinished stream is not
    // accepted here.
    if (auto plain = read_plain_payload([&] { return stream.next(); }); plain && stream.whole()) {
        content = std::move(*plain);
    } else {
        // Anything out of the ordinary is read again whole, so that its fault is worded as ever.
        std::vector<unsigned char> deciphered(parts->body.begin(), parts->body.end());
        // Works on a copy, since the keystream is applied in place and the body is a read-only
        // view of the caller's data.
        apply_keystream(keys->stream_key, *nonce, deciphered);
        content = read_soundbank_payload(deciphered, inflated_limit);
        if (!content) return content;
    }
    // These four fields live in the header, not in the payload, so they are filled in here for
    // both ways of reading; name, owner, kind and patches come from the payload.
    content->description = string_or(header, "description", "");
    content->author = string_or(header, "author", "");
    content->legal = legal;
    content->cover = optional_string(header, "cover");
    return content;
}

}  // namespace tamberline::banks
