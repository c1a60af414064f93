/*
 * Reads what a soundbank says about itself from the header that open_soundbank returns, and turns
 * it into JSON. inspect_soundbank_task checks the extension, reads the file and passes its bytes
 * to inspect_soundbank, whose facts it then writes out. A header field that is absent or of the
 * wrong type is not an error: it becomes a default text, zero or null.
 */
#include "banks/soundbanks/inspection.hpp"

#include "banks/soundbanks/container.hpp"
#include "banks/soundbanks/tam_path.hpp"
#include "library/read_whole_file.hpp"
#include "params/json_writer.hpp"

namespace tamberline::banks {

namespace {

// A key that is absent and a value that is not a string give the same answer, so "legal": 7 counts
// as no legal text.
std::optional<std::string> header_string(const nlohmann::json& header, const char* key) {
    const auto found = header.find(key);
    if (found == header.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::expected<SoundbankFacts, std::string> inspect_soundbank(std::span<const unsigned char> data) {
    const auto parts = open_soundbank(data);
    if (!parts) return std::unexpected(parts.error());
    const nlohmann::json& header = parts->header;
    SoundbankFacts facts;
    facts.name = header_string(header, "name").value_or("Soundbank");
    facts.description = header_string(header, "description").value_or("");
    facts.author = header_string(header, "author").value_or("");
    facts.legal = header_string(header, "legal");
    facts.cover = header_string(header, "cover");
    facts.coverType = header_string(header, "coverType");
    // A negative, fractional or quoted count leaves the 0 that facts started with.
    if (const auto count = header.find("count"); count != header.end() && count->is_number_unsigned())
        facts.count = count->get<std::uint64_t>();
    return facts;
}

std::expected<std::string, std::string> inspect_soundbank_task(const std::string& path) {
    if (!has_tam_extension(path)) return std::unexpected("not a .tam soundbank: " + path);
    const auto data = library::read_whole_file(path);
    if (!data) return std::unexpected(path + ": " + data.error());
    const auto facts = inspect_soundbank(byte_span(*data));
    if (!facts) return std::unexpected(facts.error());
    params::JsonWriter w;
    w.begin_object();
    w.key("path");
    w.string(path);
    w.key("name");
    w.string(facts->name);
    w.key("description");
    w.string(facts->description);
    w.key("legal");
    if (facts->legal) w.string(*facts->legal);
    else w.null();
    w.key("count");
    w.unsigned_integer(facts->count);
    w.key("author");
    w.string(facts->author);
    w.key("cover");
    // With type "image/png" and data "AAAA" this gives "data:image/png;base64,AAAA".
    if (facts->cover && facts->coverType) w.string("data:" + *facts->coverType + ";base64," + *facts->cover);
    else w.null();
    w.end_object();
    return w.take();
}

}  // namespace tamberline::banks
