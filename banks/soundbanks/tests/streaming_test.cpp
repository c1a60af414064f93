// Large banks: the payload read in one pass from text in pieces, the body streamed through the
// keystream and inflation, and the level-9 compression done in parallel slices.
#include "banks/soundbanks/payload_stream.hpp"
#include "banks/soundbanks/plain_payload_reader.hpp"
#include "banks/soundbanks/raw_deflate.hpp"
#include "banks/soundbanks/container.hpp"
#include "banks/soundbanks/crypto.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamberline::banks {
namespace {

using Bytes = std::vector<unsigned char>;

// Text of `size` bytes that compresses like parameter text: repeated words with varied digits
// and some two- and three-byte characters, so that pieces cut through UTF-8 sequences.
std::string varied_text(std::size_t size, std::uint64_t seed) {
    static const char* const words[] = {"\"cutoff\":", "0.", "\"détune\":", "{\"on\":true}", "–", "\\", "\n", ","};
    std::string out;
    std::uint64_t x = seed | 1;
    while (out.size() < size) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        out += words[x % 8];
        out += static_cast<char>('0' + (x >> 8) % 10);
    }
    out.resize(size);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();  // no cut sequence
    return out;
}

// The text handed over one byte at a time: every boundary between pieces is tried at once.
std::optional<SoundbankContent> read_in_single_bytes(std::string_view text) {
    std::size_t at = 0;
    return read_plain_payload([&] { return at < text.size() ? text.substr(at++, 1) : std::string_view(); });
}

TEST(SoundbankStreaming, PlainReaderTakesOrdinaryJsonInAnyPieces) {
    const std::string text =
        " {\"owner\" : \"Me\", \"kind\":\"FACTORY\", \"extra\":[1,-2.50,true,false,null,{\"a\":[[]]}],\n"
        "\"patches\":[ {\"name\":\"q\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"category\":\"\\u00e9\\ud83c\\udfb9\\u0000\","
        "\"mood\":\"first\",\"mood\":\"last\",\"designer\":\"gone\",\"designer\":5,\"params\":\"{\\\"a\\\":1}\"},"
        "7, {}, {\"name\":\"Ünï\",\"other\":{\"deep\":{\"x\":\"y\"}}} ] , \"name\":\"Bank\"}\r\n";
    const SoundbankPatch defaults{"Untitled", "Uncategorised", "Neutral", "", ""};
    const std::vector<SoundbankPatch> expected{
        {"q\"\\/\b\f\n\r\t", std::string("\xc3\xa9\xf0\x9f\x8e\xb9\0", 7), "last", "", "{\"a\":1}"},
        defaults,
        defaults,
        {"Ünï", "Uncategorised", "Neutral", "", ""},
    };
    for (const auto& read : {read_plain_payload(text), read_in_single_bytes(text)}) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->patches, expected);
        EXPECT_EQ(read->name, "Bank");
        EXPECT_EQ(read->owner, "Me");
        EXPECT_FALSE(read->user_bank);
    }
    // A later `patches` replaces the earlier list, as the general reader keeps the last key.
    EXPECT_EQ(read_plain_payload(R"({"patches":[{}],"patches":[]})")->patches.size(), 0u);
}

TEST(SoundbankStreaming, PlainReaderLeavesAnythingElseToTheGeneralReader) {
    const std::string deep = R"({"patches":[],"x":)" + std::string(70, '[') + std::string(70, ']') + "}";
    const char* const others[] = {
        "",
        "\xEF\xBB\xBF{\"patches\":[]}",          // byte order mark
        R"({"patches":[]} x)",                    // text after the value
        R"({"patches":[],})",
        R"({"patches":{}})",
        R"({"name":"no patches"})",
        R"([])",
        R"({"patches":[],"n":1e5})",              // exponents may overflow
        R"({"patches":[],"n":1234567890123456789})",
        R"({"patches":[],"n":01})",
        R"({"patches":[],"n":1.})",
        R"({"patches":[],"n":-})",
        R"({"patches":[{"name":"\udc00"}]})",     // a lone low surrogate
        R"({"patches":[{"name":"\ud800x"}]})",
        R"({"patches":[{"name":"\x"}]})",
        "{\"patches\":[{\"name\":\"tab\there\"}]}",  // a raw control character
        R"({"patches":[{"name":"open)",
        R"({"patches":[tru]})",
    };
    for (const char* text : others) EXPECT_FALSE(read_plain_payload(text)) << text;
    EXPECT_FALSE(read_plain_payload(deep));
    // The general reader still takes what the plain one leaves.
    const auto general = read_soundbank_payload(deflate_raw(byte_span(R"({"patches":[{"name":"a","n":1e5}]})")).value(),
                                                inflated_limit);
    ASSERT_TRUE(general) << general.error();
    EXPECT_EQ(general->patches.at(0).name, "a");
}

TEST(SoundbankStreaming, ParallelSlicesInflateAsOneStream) {
    const std::string text = varied_text(3'500'000, 7);
    const auto packed = deflate_raw(byte_span(text));
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->size(), text.size() / 2);
    EXPECT_EQ(*packed, deflate_raw(byte_span(text)).value());  // the bytes never depend on the threads
    const auto unpacked = inflate_raw(*packed, text.size());
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->view(), text);
}

TEST(SoundbankStreaming, StreamGivesTheTextOrReportsAFault) {
    const Digest key{1, 2, 3};
    const unsigned char nonce[5] = {9, 8, 7, 6, 5};
    // A two-byte character across the first boundary between the stream's pieces of 256 KiB.
    std::string text = varied_text(262'143, 3);
    text.resize(262'143, 'a');
    text += "é" + varied_text(1'000'000, 4);
    const auto body_of = [&](std::string_view plain) {
        Bytes body = deflate_raw(byte_span(plain)).value();
        apply_keystream(key, nonce, body);
        return body;
    };
    const auto streamed = [&](const Bytes& body, std::size_t limit, bool& whole) {
        PayloadStream stream(body, key, nonce, limit);
        std::string out;
        for (std::string_view piece; !(piece = stream.next()).empty();) out += piece;
        whole = stream.whole();
        return out;
    };
    const Bytes body = body_of(text);
    bool whole = false;
    EXPECT_EQ(streamed(body, text.size(), whole), text);
    EXPECT_TRUE(whole);
    streamed(body, text.size() - 1, whole);
    EXPECT_FALSE(whole) << "over the limit";
    Bytes longer = body;
    longer.push_back(0);
    streamed(longer, inflated_limit, whole);
    EXPECT_FALSE(whole) << "bytes after the stream";
    streamed(Bytes(body.begin(), body.end() - 100), inflated_limit, whole);
    EXPECT_FALSE(whole) << "cut short";
    std::string broken = text;
    broken[700'000] = '\xC3';  // a lead byte followed by plain text
    streamed(body_of(broken), inflated_limit, whole);
    EXPECT_FALSE(whole) << "not UTF-8";
}

TEST(SoundbankStreaming, LargeBankRoundTripsWithBothCandidates) {
    SoundbankContent content;
    content.name = "Large";
    content.owner = "Factory";
    content.user_bank = false;
    for (int i = 0; i < 40; ++i)
        content.patches.push_back({"Patch " + std::to_string(i), "Keys", "Warm", "", varied_text(80'000, i)});
    const auto file = write_soundbank(content, "typed", 11);
    ASSERT_TRUE(file);
    // The factory key is wrong here, so the typed password is the one that opens it.
    const auto read = read_soundbank(*file, "typed", std::nullopt, "another factory key");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->patches, content.patches);
    EXPECT_FALSE(read->user_bank);
    EXPECT_EQ(read_soundbank(*file, "wrong", std::nullopt, "another factory key").error(),
              "wrong password (or the bank is damaged)");
}

}  // namespace
}  // namespace tamberline::banks
