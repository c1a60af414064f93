/*
 * Drives the soundbank container from both sides: banks built by the writer are read back, and
 * byte strings put together by hand go to the opening, reading and payload steps, whose error
 * texts are compared word for word. The sample content, its password and its approved legal text
 * belong together, so a test that alters one of them sees the effect of that change. Hand-built
 * files carry a tag of zeros, which gets them through the checks ahead of the tag comparison and
 * no further. The last tests take the seed bytes and the hex and base64 texts on their own.
 */
#include "banks/soundbanks/base64.hpp"
#include "banks/soundbanks/raw_deflate.hpp"
#include "banks/soundbanks/container.hpp"
#include "banks/soundbanks/crypto.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tamberline::banks {
namespace {

using Bytes = std::vector<unsigned char>;

// Handed to the reader and writer as an argument, so these tests do not depend on the environment
// variable that can replace the program's default.
constexpr std::string_view factory_key = "QRV-5b81e0c67da2-#harvest-1964-%plume";

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The eight signature bytes followed by zeros. This is no real picture, but it is enough for the
// writer to accept it and record "image/png".
Bytes png_bytes(std::size_t size = 16) {
    Bytes b(size, 0);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The smaller of 8 and size is copied, so a request for fewer than eight bytes gets a cut
    // signature instead of a write past the end.
    std::copy(signature, signature + std::min<std::size_t>(8, size), b.begin());
    return b;
}

// Description, author and legal text carry blanks that the writer trims, so a bank read back
// differs from this content in those three fields. The second patch name holds quotes, a line feed
// and letters outside ASCII, which takes the round trip through JSON escaping.
SoundbankContent sample_content() {
    SoundbankContent c;
    c.name = "Deep Bass";
    c.owner = "Users";
    c.description = "  low end  ";
    c.author = " Ann ";
    c.patches = {{"Sub", "Bass", "Dark", "Ann", R"({"a":1})"},
                 {"Ünïcode \"quoted\"\n", "Bass/Deep", "", "", "{}"}};
    // The CR LF pair comes back as one line feed, while the lone carriage return before "end" is
    // kept.
    c.legal = "  Line one\r\nLine two\rend  ";
    c.cover = base64_encode(png_bytes());
    return c;
}

// One exported bank shared by the tests that tamper with it: building costs a key derivation.
const Bytes& sample_bank() {
    // Built at the first call and kept for the rest of the run. Tests that alter bytes must work
    // on a copy, because the same object serves the others.
    static const Bytes bank = write_soundbank(sample_content(), "pass word", 42).value();
    return bank;
}

// The legal text as it stands in the written header, trimmed and with CR LF replaced. Approval is
// compared with this form, not with the text given to the writer.
const std::optional<std::string> sample_legal = "Line one\nLine two\rend";

// Turns a read into one comparable text, "read" or the error. The defaults are the ones that open
// sample_bank, so a test passes just the argument it wants to be wrong.
std::string read_error(const Bytes& data, std::string_view password = "pass word",
                       const std::optional<std::string>& approved = sample_legal) {
    auto read = read_soundbank(data, password, approved, factory_key);
    return read ? "read" : read.error();
}

std::string open_error(const Bytes& data) {
    auto opened = open_soundbank(data);
    return opened ? "opened" : opened.error();
}

// "TAMPACK1", the header, a line feed, `body` and a tag of zeros.
Bytes hand_built(std::string_view header, std::size_t after_line_feed = 32) {
    Bytes b = bytes(std::string("TAMPACK1") + std::string(header) + "\n");
    // The added bytes are zeros. With 32 the body is empty and the tag complete, with 31 the tag
    // is one byte short, and with 40 there are 8 body bytes before the tag.
    b.resize(b.size() + after_line_feed, 0);
    return b;
}

// The header starts after the eight magic bytes and ends at the first raw line feed. Line feeds
// inside its texts, such as the one in the legal statement, are written as JSON escapes and do not
// end it early.
std::string header_of(const Bytes& bank) {
    const auto end = std::find(bank.begin() + 8, bank.end(), '\n');
    return std::string(bank.begin() + 8, end);
}

TEST(SoundbankContainer, UserBankRoundTripsInItsWrittenForm) {
    const auto read = read_soundbank(sample_bank(), "pass word", sample_legal, factory_key);
    ASSERT_TRUE(read) << read.error();
    // What the writer changes is put into the expectation by hand; the other fields, patches and
    // cover included, must come back exactly as given.
    SoundbankContent expected = sample_content();
    expected.description = "low end";
    expected.author = "Ann";
    expected.legal = sample_legal;
    EXPECT_EQ(*read, expected);

    const auto header = nlohmann::json::parse(header_of(sample_bank()));
    // The JSON library keeps object keys sorted, so this list shows which keys are present but not
    // their order in the file. The comparison of the dump at the end of the test shows the order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : header.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"author", "cipher", "compressed", "count", "cover", "coverType",
                                              "description", "format", "kind", "legal", "name", "nonce", "owner",
                                              "packVersion", "salt"}));
    // A bank with a legal statement is written as version 2. The banks without one further down
    // come out as version 1.
    EXPECT_EQ(header["packVersion"], 2);
    EXPECT_EQ(header["count"], 2);
    EXPECT_EQ(header["coverType"], "image/png");
    EXPECT_EQ(header["kind"], "user");
    for (const char* key : {"salt", "nonce"}) {
        const std::string hex = header[key];
        // Sixteen bytes each, written as 32 lower-case hex digits.
        EXPECT_EQ(hex.size(), 32u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // Compact, keys in byte order, escapes as the JSON library writes them.
    EXPECT_EQ(header.dump(), header_of(sample_bank()));
}

// For a factory bank the reader puts the factory passphrase in place of the typed password, so
// "anything" opens it.
TEST(SoundbankContainer, FactoryBankOpensWithTheFactoryPassphraseWhateverPasswordIsTyped) {
    SoundbankContent c;
    c.name = "Factory picks";
    c.owner = "Factory";
    c.user_bank = false;
    c.patches = {{"Pad", "Pads", "Warm", "", "{}"}};
    // The writer has no separate parameter for the factory passphrase; the caller has to pass it
    // as the password.
    const Bytes bank = write_soundbank(c, factory_key, 7).value();
    const auto read = read_soundbank(bank, "anything", std::nullopt, factory_key);
    ASSERT_TRUE(read) << read.error();
    // Nothing here has blanks to trim, so the content comes back equal as a whole.
    EXPECT_EQ(*read, c);
    EXPECT_EQ(nlohmann::json::parse(header_of(bank))["packVersion"], 1);
    // A different configured passphrase does not open it.
    auto other = read_soundbank(bank, "anything", std::nullopt, "another passphrase");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "wrong password (or the bank is damaged)");
}

// These checks need no password. A packVersion that is missing, negative, fractional or a text is
// reported as container 0, while a whole number that is too high is reported as itself, as with 3.
TEST(SoundbankContainer, OpeningRefusesWhatIsNoSoundbank) {
    // Eight bytes are far too few for a soundbank, yet this file gets its own message, so its
    // signature has to be looked at before the length is judged.
    Bytes crateholt = {0x89, 'T', 'A', 'M', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes no_line_feed = bytes("TAMPACK1");
    no_line_feed.resize(48, 'x');
    // The byte 0xFF occurs nowhere in valid UTF-8, so the header fails as text before it can fail
    // as JSON.
    Bytes bad_utf8 = hand_built("{\"format\":\"\xff\"}");
    // 41 bytes are the magic (8), one line feed (1) and a tag (32) around an empty header. The
    // answer is that this is no soundbank, not that the header is unreadable.
    Bytes short_41 = bytes("TAMPACK1");
    short_41.resize(41, '\n');
    const struct {
        const char* what;
        Bytes data;
        std::string error;
    } cases[] = {
        {"7 bytes", bytes("TAMPACK"), "not a Tamberline soundbank (.tam)"},
        {"41 bytes", short_41, "not a Tamberline soundbank (.tam)"},
        {"Crateholt, 8 bytes", crateholt,
         "this .tam is a Crateholt archive, not a Tamberline soundbank: open it with Holtopen or Crateholt"},
        {"other magic", [] { Bytes b = hand_built(R"({"format":"tamberline-bank","packVersion":1})"); b[7] = '2'; return b; }(),
         "not a Tamberline soundbank (.tam)"},
        {"no line feed", no_line_feed, "the bank has no header"},
        {"header not UTF-8", bad_utf8, "the bank header is not text"},
        {"31 bytes after the line feed", hand_built(R"({"format":"tamberline-bank","packVersion":1})", 31),
         "the bank is truncated"},
        {"header not JSON", hand_built("{\"format\":"), "the bank header is not readable"},
        {"two JSON values", hand_built("{} {}"), "the bank header is not readable"},
        {"header an array", hand_built("[]"), "not a Tamberline soundbank (.tam)"},
        {"other format", hand_built(R"({"format":"tamberline-banks","packVersion":1})"), "not a Tamberline soundbank (.tam)"},
        {"no packVersion", hand_built(R"({"format":"tamberline-bank"})"), "this bank needs a newer Tamberline (container 0)"},
        {"packVersion 3", hand_built(R"({"format":"tamberline-bank","packVersion":3})"),
         "this bank needs a newer Tamberline (container 3)"},
        {"packVersion 2.0", hand_built(R"({"format":"tamberline-bank","packVersion":2.0})"),
         "this bank needs a newer Tamberline (container 0)"},
        {"packVersion -1", hand_built(R"({"format":"tamberline-bank","packVersion":-1})"),
         "this bank needs a newer Tamberline (container 0)"},
        {"packVersion text", hand_built(R"({"format":"tamberline-bank","packVersion":"1"})"),
         "this bank needs a newer Tamberline (container 0)"},
        {"packVersion 1, blanks around", hand_built(R"( {"format":"tamberline-bank","packVersion":1} )"), "opened"},
        {"packVersion 2, empty body", hand_built(R"({"format":"tamberline-bank","packVersion":2})"), "opened"},
    };
    // The label is printed with a failure, since the line number is the same for every row.
    for (const auto& c : cases) EXPECT_EQ(open_error(c.data), c.error) << c.what;

    // Of the 40 bytes after the line feed the last 32 are the tag, which leaves 40 - 32 = 8 for
    // the body.
    const Bytes bank = hand_built(R"({"format":"tamberline-bank","packVersion":1})", 40);
    const auto parts = open_soundbank(bank).value();
    EXPECT_EQ(parts.body.size(), 8u);
    // Comparing addresses shows that the tag is a view into bank and not a copy, so bank has to
    // outlive parts.
    EXPECT_EQ(parts.tag.data(), bank.data() + bank.size() - 32);
}

// Most rows are wrong in more than one way, and the message tells which check came first. The
// first three have neither salt nor password, yet it is the approval they are refused for.
TEST(SoundbankContainer, ReadingChecksApprovalSaltNonceAndPasswordInThatOrder) {
    // The braces are left out so that a row can append more keys; what it appends has to start
    // with a comma.
    const std::string base = R"("format":"tamberline-bank","packVersion":2,"kind":"user")";
    const auto with = [&](std::string more) { return hand_built("{" + base + more + "}"); };
    // A well-formed salt of 16 bytes, for rows that must get past the salt check to the nonce or
    // the password.
    const std::string salt = R"(,"salt":"00112233445566778899aabbccddeeff")";
    const struct {
        const char* what;
        Bytes data;
        std::string password;
        std::optional<std::string> approved;
        std::string error;
    } cases[] = {
        {"legal, none approved", with(R"(,"legal":"Terms")"), "x", std::nullopt,
         "this bank's legal statement must be approved before it is imported"},
        {"legal, approved with a trailing blank", with(R"(,"legal":"Terms")"), "x", "Terms ",
         "this bank's legal statement must be approved before it is imported"},
        {"legal, one character differs", with(R"(,"legal":"Terms")"), "x", "Terma",
         "this bank's legal statement must be approved before it is imported"},
        {"odd salt", with(R"(,"salt":"abc")"), "x", std::nullopt, "the bank has no salt"},
        {"salt not hex", with(R"(,"salt":"zz")"), "x", std::nullopt, "the bank has no salt"},
        {"nonce not hex", with(salt + R"(,"nonce":"0g")"), "x", std::nullopt, "the bank has no nonce"},
        {"user bank, no password", with(salt), "", std::nullopt, "this bank needs its password"},
        {"kind Factory, no password", hand_built(R"({"format":"tamberline-bank","packVersion":1,"kind":"Factory"})"), "",
         std::nullopt, "this bank needs its password"},
        {"kind factory, wrong tag", hand_built(R"({"format":"tamberline-bank","packVersion":1,"kind":"factory"})"), "",
         std::nullopt, "wrong password (or the bank is damaged)"},
        {"legal approved, wrong tag", with(R"(,"legal":"Terms")"), "x", "Terms", "wrong password (or the bank is damaged)"},
    };
    // A salt or nonce that is absent passes its check, since empty hex text decodes to no bytes;
    // malformed hex does not. The header's kind must be exactly "factory" to bring in the factory
    // passphrase: "Factory" without a password is asked for one, although the payload's kind
    // ignores case.
    for (const auto& c : cases) EXPECT_EQ(read_error(c.data, c.password, c.approved), c.error) << c.what;
}

// The tag depends on the password, the header and the body, so a change to any of them looks the
// same to the reader. The magic is the exception: it is checked earlier and has its own message.
TEST(SoundbankContainer, AnyChangeToTheFileEndsInTheWrongPasswordMessage) {
    const Bytes& bank = sample_bank();
    // Index of the line feed that ends the header; the body starts one byte later.
    const std::size_t header_end = 8 + header_of(bank).size();
    // Applies the change to a fresh copy, so the changes do not add up and the shared bank stays
    // whole.
    const auto changed = [&](auto change) {
        Bytes b = bank;
        change(b);
        return b;
    };
    const std::string wrong = "wrong password (or the bank is damaged)";
    // The password is taken as typed: a trailing blank makes another key.
    EXPECT_EQ(read_error(bank, "pass word "), wrong);
    EXPECT_EQ(read_error(bank, "pass"), wrong);
    EXPECT_EQ(read_error(changed([&](Bytes& b) {
                  const std::string header = header_of(b);
                  const auto at = header.find("Deep Bass");
                  b[8 + at] = 'K';  // still valid JSON, another bank name
              })),
              wrong);
    // header_end + 1 is the first body byte, so this flips one bit in the fifth.
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b[header_end + 5] ^= 1; })), wrong);
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b.back() ^= 0x80; })), wrong);
    // The tag is taken from the end of the file. With one byte gone it starts one byte too early,
    // which shifts the tag and shortens the body.
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b.pop_back(); })), wrong);
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b.push_back(0); })), wrong);
    // Appending to the body and recomputing the old plain-hash tag would be possible without the key;
    // with an HMAC tag any appended data fails.
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b.insert(b.end() - 32, {1, 2, 3}); })), wrong);
    EXPECT_EQ(read_error(changed([&](Bytes& b) { b[0] = 'X'; })), "not a Tamberline soundbank (.tam)");
    // The untouched bank still opens, which shows that the failures above come from the changes
    // and not from the bank or the defaults of read_error.
    EXPECT_EQ(read_error(bank), "read");
}

// Hands deciphered bytes straight to the payload step, so key, tag and header play no part and a
// row needs nothing but deflated text.
TEST(SoundbankContainer, PayloadIsReadWithDefaultsAndItsOwnMessages) {
    const auto payload = [](std::string_view text) { return deflate_raw(byte_span(text)).value(); };
    const auto error_of = [](const Bytes& deciphered, std::size_t limit = inflated_limit) {
        auto read = read_soundbank_payload(deciphered, limit);
        return read ? "read" : read.error();
    };
    // A complete stream with one byte left over. The payload must end where the stream ends, so
    // this counts as corrupt and is not ignored.
    Bytes trailing = payload(R"({"patches":[]})");
    trailing.push_back(0);
    Bytes cut = payload(R"({"patches":[{"name":"a long enough text to be cut"}]})");
    // Half of the stream is missing, so the inflater runs out of input before the end of the data;
    // this is told apart from corrupt data.
    cut.resize(cut.size() / 2);
    const struct {
        const char* what;
        Bytes deciphered;
        std::string error;
    } cases[] = {
        {"empty patch list", payload(R"({"patches":[]})"), "read"},
        {"patches an object", payload(R"({"patches":{}})"), "the bank has no patches"},
        {"payload an array", payload("[]"), "the bank has no patches"},
        {"no patches", payload(R"({"name":"x"})"), "the bank has no patches"},
        {"not UTF-8", payload("{\"patches\":[],\"name\":\"\xc3\"}"), "the bank body is not text"},
        {"not deflate", Bytes{0xff, 0xff, 0xff}, "the bank is not readable: corrupt deflate stream"},
        {"bytes after the stream", trailing, "the bank is not readable: corrupt deflate stream"},
        {"stream cut short", cut, "the bank is not readable: incomplete deflate stream"},
        {"nothing at all", Bytes{}, "the bank is not readable: incomplete deflate stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.deciphered), c.error) << c.what;
    EXPECT_TRUE(error_of(payload("{\"patches\":[\n}")).starts_with("the bank body is damaged: parse error at line 2, column 1"))
        << error_of(payload("{\"patches\":[\n}"));

    // An entry that is no object, like the 3, is not dropped but becomes a patch with the default
    // texts, which keeps the number of patches. A wrong type, like the mood 7, also falls back to
    // its default.
    const auto read = read_soundbank_payload(
        payload(R"({"kind":"FacTory","patches":[{},3,{"name":"","params":"{}","mood":7}]})"), inflated_limit);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->name, "Soundbank");
    // A factory bank without an owner still gets "Users"; the owner is not derived from the kind.
    EXPECT_EQ(read->owner, "Users");
    EXPECT_FALSE(read->user_bank);
    const SoundbankPatch defaults{"Untitled", "Uncategorised", "Neutral", "", ""};
    // The third patch keeps its empty name: a default replaces a missing text, not an empty one.
    EXPECT_EQ(read->patches, (std::vector<SoundbankPatch>{defaults, defaults, {"", "Uncategorised", "Neutral", "", "{}"}}));
    // Without a kind the bank counts as a user bank.
    EXPECT_TRUE(read_soundbank_payload(payload(R"({"patches":[]})"), inflated_limit)->user_bank);
}

// The limit is inclusive: a text of exactly that many bytes is read, and a limit one byte lower
// refuses it.
TEST(SoundbankContainer, InflationStopsAtItsLimit) {
    const std::string text = R"({"patches":[],"pad":")" + std::string(5000, 'x') + "\"}";
    const Bytes deflated = deflate_raw(byte_span(text)).value();
    EXPECT_TRUE(read_soundbank_payload(deflated, text.size()));
    auto over = read_soundbank_payload(deflated, text.size() - 1);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "the bank is too large to open");
    // 512 << 20 is 536,870,912 bytes.
    EXPECT_EQ(inflated_limit, 512u << 20);
    // A stream far larger than the limit is stopped early, not inflated whole.
    const std::string huge(64 << 20, ' ');
    EXPECT_EQ(inflate_raw(deflate_raw(byte_span(huge)).value(), 1 << 20).error(), InflateFault::too_large);
}

TEST(SoundbankContainer, WriterChecksPasswordTextsAndCoverAtTheirLimits) {
    // Starts from content that can be written with nothing but a name, so the message returned
    // belongs to the change or the password under test.
    const auto error_of = [](auto change, std::string_view password = "pw") {
        SoundbankContent c;
        c.name = "n";
        change(c);
        auto written = write_soundbank(c, password, 1);
        return written ? "written" : written.error();
    };
    const auto none = [](SoundbankContent&) {};
    // A password of nothing but blanks counts as none, although blanks around other characters are
    // part of the password.
    EXPECT_EQ(error_of(none, " \t "), "a bank cannot be exported without a password");
    EXPECT_EQ(error_of(none, ""), "a bank cannot be exported without a password");
    // 65,536 bytes after trimming and line-end replacement, blanks and CR LF pairs outside the count.
    const std::string legal = "  " + std::string(65'534, 'l') + "\r\nl ";
    // 65,534 letters, one line feed and one more letter make 65,536. The next case has one letter
    // more and is refused.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.legal = legal; }), "written");
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.legal = "  " + std::string(65'535, 'l') + "\r\nl "; }),
              "the legal statement is too long (at most 65536 bytes)");
    // The trailing line feed is trimmed before the length is taken, so 4,096 bytes remain.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.description = std::string(4096, 'd') + "\n"; }), "written");
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.description = std::string(4097, 'd'); }),
              "the description is too long (at most 4096 bytes)");
    // The limit counts bytes, not characters: 255 letters and a two-byte "é" make 257 bytes in 256
    // characters.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.author = " " + std::string(255, 'a') + "é"; }),
              "the author's name is too long (at most 256 bytes)");
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.author = std::string(256, 'a'); }), "written");

    const std::string png = base64_encode(png_bytes(cover_limit));
    // A cover of exactly the limit is accepted, and blanks around its base64 text are trimmed
    // before decoding.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = " " + png + "\n"; }), "written");
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = base64_encode(png_bytes(cover_limit + 1)); }),
              "the cover picture is too large (at most 4 MB)");
    // A line feed inside the base64 text is not trimmed and makes it undecodable.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = "iVBORw0K\nGgo="; }), "the cover picture is not readable");
    // The base64 text is valid here, so the refusal comes from the first bytes of the decoded
    // picture.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = base64_encode(bytes("GIF89a...")); }),
              "the cover must be a JPEG or PNG picture");
    // These two bytes begin a JPEG file, but on their own they are too few to be taken for one.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = base64_encode(Bytes{0xFF, 0xD8}); }),
              "the cover must be a JPEG or PNG picture");
    // A cover or legal text of nothing but blanks counts as absent and is not reported as
    // unreadable.
    EXPECT_EQ(error_of([&](SoundbankContent& c) { c.cover = "  "; c.legal = " \r\n "; }), "written");
}

TEST(SoundbankContainer, PasswordIsUsedUntrimmedAndBlankTextsWriteNoKeys) {
    SoundbankContent c;
    c.name = "n";
    c.legal = "   ";
    c.patches = {{"p", "c", "m", "d", "{}"}};
    // The leading blank is part of the password, so "lead" derives another key and fails below.
    const Bytes bank = write_soundbank(c, " lead", 3).value();
    const auto header = nlohmann::json::parse(header_of(bank));
    EXPECT_EQ(header["packVersion"], 1);
    for (const char* key : {"legal", "author", "description", "cover", "coverType"}) EXPECT_FALSE(header.contains(key)) << key;
    EXPECT_EQ(read_error(bank, "lead", std::nullopt), "wrong password (or the bank is damaged)");
    const auto read = read_soundbank(bank, " lead", std::nullopt, factory_key);
    ASSERT_TRUE(read) << read.error();
    // The blank legal text reads back as no value, not as an empty one. The content as a whole
    // would therefore differ from c, and the patches are compared alone.
    EXPECT_EQ(read->legal, std::nullopt);
    EXPECT_EQ(read->patches, c.patches);
}

TEST(SoundbankContainer, SaltAndNonceComeFromTheSeed) {
    // 10 and 11 differ in the lowest bit alone and give the same bytes, so that bit of the seed
    // does not count. Rotated left by 17 the difference lands in bit 17, where it does.
    EXPECT_EQ(xorshift_bytes(10), xorshift_bytes(11));
    EXPECT_NE(xorshift_bytes(std::rotl(std::uint64_t{10}, 17)), xorshift_bytes(std::rotl(std::uint64_t{11}, 17)));
    // x = 1: 1 ^ 1<<13 = 0x2001; ^ >>7 = 0x2041; ^ <<17 = 0x40822041.
    const auto first = xorshift_bytes(0);
    // The bytes come out lowest first: 0x40822041 becomes 41 20 82 40, followed by four zero bytes
    // for the upper half.
    EXPECT_EQ(hex_encode(std::span(first).first(8)), "4120824000000000");
}

TEST(SoundbankContainer, HexAndBase64Texts) {
    EXPECT_EQ(hex_decode("00aBfF"), (Bytes{0x00, 0xab, 0xff}));
    // Empty text is valid and yields no bytes, which must not be confused with the missing value
    // that stands for a refusal.
    EXPECT_EQ(hex_decode(""), Bytes{});
    EXPECT_EQ(hex_decode("abc"), std::nullopt);
    EXPECT_EQ(hex_decode("0x"), std::nullopt);

    // A row without a decoded value must be refused. Padding is optional and its amount is not
    // checked, but it may stand only at the end. One character left over after groups of four is
    // refused, since its six bits cannot fill a byte. "TR" gives 010011 010001: the first eight
    // bits are "M" and the last four are dropped.
    const struct {
        const char* text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"", ""},
        {"===", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TWE", "Ma"},
        {"TWE====", "Ma"},
        {"TQ==", "M"},
        {"TR", "M"},  // leftover bits that are not zero are dropped
        {"+/+/", "\xfb\xff\xbf"},
        {"TWFuT", std::nullopt},
        {"TW Fu", std::nullopt},
        {"TW\nFu", std::nullopt},
        {"TW=Fu", std::nullopt},
        {"-_-_", std::nullopt},
        {"T", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = base64_decode(c.text);
        if (!c.decoded) {
            EXPECT_FALSE(decoded) << c.text;
        } else {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.decoded) << c.text;
        }
    }
    // Lengths 0 to 4 take in each remainder of a division by three, with no, one and two padding
    // characters.
    for (const char* plain : {"", "M", "Ma", "Man", "Many"})
        EXPECT_EQ(base64_decode(base64_encode(bytes(plain))), bytes(plain)) << plain;
    EXPECT_EQ(base64_encode(bytes("Ma")), "TWE=");
    EXPECT_EQ(base64_encode(bytes("M")), "TQ==");

    // The function answers true for a word that is not "factory". Case is ignored for ASCII
    // letters, and a trailing blank makes another word.
    EXPECT_FALSE(is_not_factory_word("FACTORY"));
    EXPECT_TRUE(is_not_factory_word("factory "));
    EXPECT_TRUE(is_not_factory_word("fäctory"));
}

}  // namespace
}  // namespace tamberline::banks
