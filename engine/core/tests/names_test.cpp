/*
 * Checks the engine's word parsers, its blank trimming and its tuning tables against fixed
 * expected values. The parsers share one signature, so a single table of rows drives them all, and
 * the rows are grouped by how the text is prepared: ASCII case folded, blanks trimmed at the ends,
 * or blanks removed anywhere. Two further tests cover what counts as a blank in UTF-8 and how far
 * each tuning departs from equal temperament. The codes are plain numbers here, so renumbering a
 * parser's results makes its rows fail.
 */
#include "engine/core/names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tamberline::engine {
namespace {

using Parser = std::uint8_t (*)(std::string_view);

// One row: feed text to parser and expect code. The parser is a plain function pointer, so a
// parser with another parameter or return type can't be listed without a wrapper.
struct Case {
    const char* parser_name;
    Parser parser;
    // Owned as std::string rather than a pointer, since some rows join literals with the
    // multi-byte blanks below. The parser gets a view of it, valid while the row lives.
    std::string text;
    // 255 is the answer to an unknown word, but two parsers differ: wah_mode gives 2 for anything
    // except its two words, and mod_dest gives 0 for text that is empty or all blanks.
    std::uint8_t code;
};

// UTF-8 bytes of U+00A0, U+3000 and U+2028. They are two or three bytes long, so rows using them
// fail if blanks are tested one byte at a time.
const std::string nbsp = "\xC2\xA0";
const std::string ideographic_space = "\xE3\x80\x80";
const std::string line_separator = "\xE2\x80\xA8";

// Words belong to one parser and codes don't carry over: "random" is 5 as an arp octave mode, 6 as
// an arp mode and 3 as a sequence direction, while "dn" is known to the first and unknown to the
// second.
TEST(EngineNames, EveryParserWordAndUnknownWord) {
    // Rows that must fail sit beside those that must pass, to fix each parser's strictness. "pink
    // " is unknown because noise kinds aren't trimmed, yet " TB303 " gives 2. "cut off" gives 2
    // because inner blanks go, yet "ping pong" gives 255 because trimming leaves them.
    const Case cases[] = {
        // exact, ASCII case ignored, nothing trimmed
        {"arp_octave_mode", parse_arp_octave_mode, "up", 0},
        {"arp_octave_mode", parse_arp_octave_mode, "DN", 1},
        {"arp_octave_mode", parse_arp_octave_mode, "UpDn", 2},
        {"arp_octave_mode", parse_arp_octave_mode, "alt", 3},
        {"arp_octave_mode", parse_arp_octave_mode, "ALT2", 4},
        {"arp_octave_mode", parse_arp_octave_mode, "random", 5},
        {"arp_octave_mode", parse_arp_octave_mode, "down", 255},
        {"arp_octave_mode", parse_arp_octave_mode, " up", 255},
        {"noise_kind", parse_noise_kind, "white", 0},
        {"noise_kind", parse_noise_kind, "Pink", 1},
        {"noise_kind", parse_noise_kind, "PINK", 1},
        {"noise_kind", parse_noise_kind, "brown", 2},
        {"noise_kind", parse_noise_kind, "grey", 3},
        {"noise_kind", parse_noise_kind, "blue", 4},
        {"noise_kind", parse_noise_kind, "violet", 5},
        {"noise_kind", parse_noise_kind, "velvet", 6},
        {"noise_kind", parse_noise_kind, "crackle", 7},
        {"noise_kind", parse_noise_kind, "gray", 255},
        {"noise_kind", parse_noise_kind, "noise", 255},
        {"noise_kind", parse_noise_kind, "pink ", 255},
        {"noise_kind", parse_noise_kind, "", 255},
        {"stage_loop", parse_stage_loop, "DelayAttack", 0},
        {"stage_loop", parse_stage_loop, "delayattack", 0},
        {"stage_loop", parse_stage_loop, "DELAYATTACK", 0},
        {"stage_loop", parse_stage_loop, "delayHold", 1},
        {"stage_loop", parse_stage_loop, "delayDecay", 2},
        {"stage_loop", parse_stage_loop, "delay attack", 255},
        {"reverb_type", parse_reverb_type, "room", 0},
        {"reverb_type", parse_reverb_type, "hall", 1},
        {"reverb_type", parse_reverb_type, "plate", 2},
        {"reverb_type", parse_reverb_type, "chamber", 3},
        {"reverb_type", parse_reverb_type, "SHIMMER", 4},
        {"reverb_type", parse_reverb_type, " room", 255},
        {"reverb_type", parse_reverb_type, "spring", 255},
        {"delay_pan", parse_delay_pan, "off", 0},
        {"delay_pan", parse_delay_pan, "Bounce", 1},
        {"delay_pan", parse_delay_pan, "pan", 2},
        {"delay_pan", parse_delay_pan, "ping", 255},
        {"wah_mode", parse_wah_mode, "auto", 0},
        {"wah_mode", parse_wah_mode, "MANUAL", 1},
        {"wah_mode", parse_wah_mode, "", 2},
        {"wah_mode", parse_wah_mode, "x", 2},
        {"wah_mode", parse_wah_mode, "automatic", 2},
        {"pitch_mode", parse_pitch_mode, "semitone", 0},
        {"pitch_mode", parse_pitch_mode, "Ratio", 1},
        {"pitch_mode", parse_pitch_mode, "frequency", 2},
        {"pitch_mode", parse_pitch_mode, "freq", 255},
        {"env_source", parse_env_source, "self", 0},
        {"env_source", parse_env_source, "ENV1", 1},
        {"env_source", parse_env_source, "env2", 2},
        {"env_source", parse_env_source, "env3", 3},
        {"env_source", parse_env_source, "env4", 255},
        {"env_source", parse_env_source, "env0", 255},
        {"arp_mode", parse_arp_mode, "up", 0},
        {"arp_mode", parse_arp_mode, "down", 1},
        {"arp_mode", parse_arp_mode, "updn", 2},
        {"arp_mode", parse_arp_mode, "UpAndDn", 3},
        {"arp_mode", parse_arp_mode, "order", 4},
        {"arp_mode", parse_arp_mode, "randonce", 5},
        {"arp_mode", parse_arp_mode, "random", 6},
        {"arp_mode", parse_arp_mode, "chord", 7},
        {"arp_mode", parse_arp_mode, "phrase", 8},
        {"arp_mode", parse_arp_mode, "dn", 255},
        {"arp_mode", parse_arp_mode, "bounce", 255},
        // whole text lower-cased
        {"trig_sync", parse_trig_sync, "Poly", 0},
        {"trig_sync", parse_trig_sync, "single", 1},
        {"trig_sync", parse_trig_sync, "OFF", 2},
        {"trig_sync", parse_trig_sync, "", 255},
        {"trig_sync", parse_trig_sync, " poly", 255},
        // blanks removed anywhere, lower-cased
        {"mod_dest", parse_mod_dest, "off", 0},
        {"mod_dest", parse_mod_dest, "", 0},
        {"mod_dest", parse_mod_dest, "   ", 0},
        {"mod_dest", parse_mod_dest, "pitch", 1},
        {"mod_dest", parse_mod_dest, "cut off", 2},
        {"mod_dest", parse_mod_dest, "reso", 3},
        {"mod_dest", parse_mod_dest, "Resonance", 3},
        {"mod_dest", parse_mod_dest, "VCA", 4},
        {"mod_dest", parse_mod_dest, "gain", 4},
        {"mod_dest", parse_mod_dest, "level", 4},
        {"mod_dest", parse_mod_dest, "pan", 5},
        {"mod_dest", parse_mod_dest, "wave", 6},
        {"mod_dest", parse_mod_dest, "scan", 6},
        {"mod_dest", parse_mod_dest, " wave \t scan ", 6},
        {"mod_dest", parse_mod_dest, "Wave" + ideographic_space + "Scan", 6},
        {"mod_dest", parse_mod_dest, "filter", 255},
        {"mod_dest", parse_mod_dest, "resonances", 255},
        {"mod_dest", parse_mod_dest, "p\xC3\xA1n", 255},
        // trimmed, lower-cased
        {"filter_model", parse_filter_model, " TB303 ", 2},
        {"filter_model", parse_filter_model, "MiniMoog", 0},
        {"filter_model", parse_filter_model, "mini", 0},
        {"filter_model", parse_filter_model, "moog", 0},
        {"filter_model", parse_filter_model, nbsp + "Oberheim\n", 1},
        {"filter_model", parse_filter_model, "sem", 1},
        {"filter_model", parse_filter_model, "303", 2},
        {"filter_model", parse_filter_model, "acid", 2},
        {"filter_model", parse_filter_model, "arp", 3},
        {"filter_model", parse_filter_model, "ARP2600" + line_separator, 3},
        {"filter_model", parse_filter_model, "", 255},
        {"filter_model", parse_filter_model, " \t", 255},
        {"filter_model", parse_filter_model, "tb-303", 255},
        {"filter_model", parse_filter_model, "ladder", 255},
        {"seq_direction", parse_seq_direction, "fwd", 0},
        {"seq_direction", parse_seq_direction, "forward", 0},
        {"seq_direction", parse_seq_direction, "back", 1},
        {"seq_direction", parse_seq_direction, "backward", 1},
        {"seq_direction", parse_seq_direction, "Reverse", 1},
        {"seq_direction", parse_seq_direction, " Ping-Pong ", 2},
        {"seq_direction", parse_seq_direction, "pingpong", 2},
        {"seq_direction", parse_seq_direction, "pendulum", 2},
        {"seq_direction", parse_seq_direction, "random", 3},
        {"seq_direction", parse_seq_direction, "ping pong", 255},
        {"seq_direction", parse_seq_direction, "sideways", 255},
        {"seq_direction", parse_seq_direction, "", 255},
    };
    // EXPECT_EQ doesn't stop the test, so one run reports every failing row; the message names the
    // parser and quotes the text, which makes stray blanks visible.
    for (const Case& c : cases) {
        EXPECT_EQ(c.parser(c.text), c.code) << c.parser_name << " of \"" << c.text << "\"";
    }
}

TEST(EngineNames, TrimmingKnowsEveryUnicodeBlank) {
    // U+2000 to U+200A is a run of blanks, sampled here at both ends and once in the middle; the
    // other entries stand alone.
    const std::string blanks[] = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
                                  "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                  "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const std::string& b : blanks) {
        // The blank goes on both sides because trimming from the end must recognise a multi-byte
        // character by its last bytes, which is a separate case from the front. The message gives
        // the byte count since the blank itself wouldn't show.
        EXPECT_EQ(trim_white_space(b + "sem" + b), "sem") << "blank of " << b.size() << " bytes";
        // The same blank inside a word checks that removal anywhere accepts the same set as
        // trimming; 6 is the code for "wavescan".
        EXPECT_EQ(parse_mod_dest("wave" + b + "scan"), 6);
    }
    // Characters next to the blanks are not blanks: zero-width space, a lone continuation byte.
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bsem"), "\xE2\x80\x8Bsem");
    // 0xA0 is also the last byte of the no-break space C2 A0. Without its lead byte it must stay,
    // so a trimmer that looked at the final byte alone would fail here.
    EXPECT_EQ(trim_white_space("sem\xA0"), "sem\xA0");
}

// First the names, then the figures. parse_tuning returns an optional, and an empty one never
// equals a table, so each EXPECT_EQ also proves that the name was recognised.
TEST(EngineNames, TuningTables) {
    const TuningTable zero{};
    // Empty or blank text means equal temperament, whose offsets are all zero.
    EXPECT_EQ(parse_tuning(""), zero);
    EXPECT_EQ(parse_tuning("   "), zero);
    EXPECT_EQ(parse_tuning("Equal"), zero);
    EXPECT_EQ(parse_tuning(" JUST "), just_tuning());
    EXPECT_EQ(parse_tuning("Werckmeister"), werckmeister_tuning());
    EXPECT_EQ(parse_tuning("pythagorean"), pythagorean_tuning());
    EXPECT_EQ(parse_tuning("rast"), rast_tuning());
    EXPECT_EQ(parse_tuning("MeanTone"), meantone_tuning());
    // An unknown name gives no value rather than the zero table, so a caller can tell it from
    // "equal". The whole name must match: "equal temperament" is refused although it starts with a
    // known word.
    EXPECT_FALSE(parse_tuning("custom").has_value());
    EXPECT_FALSE(parse_tuning("equal temperament").has_value());

    // Offsets in cents from equal temperament for the twelve semitones above the root. The just
    // fifth, for example, is 3/2 or 701.955 cents, so degree 7 holds 701.955 - 700 = 1.955.
    const float just[] = {0, 11.731, 3.910, 15.641, -13.686, -1.955, -9.776, 1.955, 13.686, -15.641, 17.596, -11.731};
    // Built from pure fifths of 1.955 cents extra: degree 2 is two fifths up, 3.910, and degree 1
    // is five fifths down, -9.775.
    const float pyth[] = {0, -9.775, 3.910, -5.865, 7.820, -1.955, 11.730, 1.955, -7.820, 5.865, -3.910, 9.775};
    const float werck[] = {0, -9.775, -7.820, -5.865, -9.775, -1.955, -11.730, -3.910, -7.820, -11.730, -3.910, -7.820};
    const float rast[] = {0, 0, 0, 0, -50, 0, 0, 0, 0, 0, 0, -50};
    const float mean[] = {0, -23.951, -6.843, 10.265, -13.686, 3.422, -20.529, -3.422, -27.373, -10.265, 6.843, -17.108};
    const TuningTable meantone = meantone_tuning();
    for (std::size_t d = 0; d < 12; ++d) {
        SCOPED_TRACE(d);
        // The figures are rounded to three decimals, so half a unit of the last one is the
        // tolerance.
        EXPECT_NEAR(just_tuning()[d], just[d], 0.0005);
        EXPECT_NEAR(pythagorean_tuning()[d], pyth[d], 0.0005);
        EXPECT_NEAR(werckmeister_tuning()[d], werck[d], 0.0005);
        // Exact comparison works here because 0 and -50 have exact float values.
        EXPECT_EQ(rast_tuning()[d], rast[d]);
        EXPECT_NEAR(meantone[d], mean[d], 0.0005);
    }
    // Tighter than the loop: EXPECT_FLOAT_EQ allows 4 units in the last place, so a table typed in
    // with three decimals would pass above and fail here.
    EXPECT_FLOAT_EQ(just_tuning()[1], 11.731285f);
    EXPECT_FLOAT_EQ(just_tuning()[6], -9.776284f);
    EXPECT_FLOAT_EQ(pythagorean_tuning()[1], -9.775004f);
    // Degree 4 of meantone is the pure major third, 386.31 cents.
    EXPECT_NEAR(400.0 + meantone[4], 386.3137, 0.0001);
    EXPECT_EQ(meantone[0], 0.0f);
}

}  // namespace
}  // namespace tamberline::engine
