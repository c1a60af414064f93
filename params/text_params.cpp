/*
 * Applies one named text value to a synth record, as in "osc2Mode" with "ring". A name is split
 * into family, number and suffix, or taken as a fixed name, and then looked up in a compile-time
 * table whose row says which texts are accepted, how they are stored and which field receives
 * them. Switches, LFO destinations and step lists have setters of their own. A refusal comes back
 * as a message, and the addressed field is written only after its value has been accepted.
 */
#include "params/text_params.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/core/names.hpp"
#include "params/flat_name_grammar.hpp"
#include "params/fx_names.hpp"
#include "params/name_table.hpp"
#include "params/noise_section.hpp"

namespace tamberline::params {
namespace {

using P = SynthParams;

// How an accepted text is kept. Acceptance is judged on the text as received, so a check that
// ignores outer white space is normally paired with the trimmed form.
enum class StoredAs : std::uint8_t { received, lower_cased, trimmed_lower_cased };

// One row of a name table. Root is the record the row starts from: a single element such as OscDto
// for numbered names, the whole SynthParams for fixed ones. Plain function pointers let the rows
// be constexpr.
template <class Root>
struct WordName {
    std::string_view name;
    bool (*accepts)(std::string_view value);  // null: every text is taken
    StoredAs stored;
    std::string_view refusal;  // the message, followed by the value as received
    std::string& (*field)(Root&);
    void (*before_store)(Root&, std::string_view stored) = nullptr;
};

// Builds a row from a path of member pointers. The owner of the first pointer becomes Root, so the
// path &P::dfilter, &DFilterDto::kind gives a row that takes a SynthParams and reaches the string
// inside its filter.
template <auto First, auto... Rest>
constexpr WordName<detail::owner_of<First>> word(std::string_view name, bool (*accepts)(std::string_view), StoredAs stored,
                                                 std::string_view refusal = {},
                                                 void (*before_store)(detail::owner_of<First>&, std::string_view) = nullptr) {
    return {name, accepts, stored, refusal, &member_at<First, Rest...>, before_store};
}

std::string stored_form(std::string_view value, StoredAs stored) {
    switch (stored) {
        case StoredAs::received: return std::string(value);
        case StoredAs::lower_cased: return ascii_lower_cased(value);
        case StoredAs::trimmed_lower_cased: return ascii_lower_cased(engine::trim_white_space(value));
    }
    // Reached only by a value outside the enumeration; the function still has to return something
    // on that path.
    return std::string(value);
}

// The order matters: the check comes first so that a refusal changes nothing, and before_store
// runs while the field still holds its old text. The hook gets the stored form, the refusal
// message the text as received.
template <class Root>
Status set_word(Root& root, const WordName<Root>& row, std::string_view value) {
    if (row.accepts && !row.accepts(value)) return std::unexpected(message_with(row.refusal, value));
    std::string text = stored_form(value, row.stored);
    if (row.before_store) row.before_store(root, text);
    row.field(root) = std::move(text);
    return {};
}

// Turns a parser that returns a code into a yes-or-no check. The parser is a template argument, so
// the result is an ordinary function that fits the row's pointer.
template <std::uint8_t (*Parse)(std::string_view)>
bool known_to(std::string_view text) {
    return Parse(text) != engine::unknown_code;
}

// Wah modes have their own code for an unknown name, so known_to cannot be used for them.
bool known_wah_mode(std::string_view text) { return engine::parse_wah_mode(text) != engine::unknown_wah_mode; }

bool one_of(std::string_view text, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (equal_ignoring_ascii_case(text, w)) return true;
    return false;
}

// Both bounds are included, and a text that is no number is refused along with one out of range.
bool whole_number_within(std::string_view text, std::uint64_t lo, std::uint64_t hi) {
    const auto n = parse_plus_decimal(text);
    return n && *n >= lo && *n <= hi;
}

// The text is not trimmed here, so " pw" is refused, while "PW" is accepted and stored as "pw".
bool is_osc_mode(std::string_view text) { return one_of(text, {"phase", "freq", "ring", "pw", "sync", "pdsq", "pdsaw", "pdpulse"}); }

bool is_tuning_name(std::string_view text) {
    return one_of(engine::trim_white_space(text), {"equal", "just", "rast", "meantone", "pythagorean", "werckmeister", "custom"});
}

// Accepts "Omni" and " 16 ", refuses 0 and 17. The row stores the trimmed lower-case form, so the
// field then holds "omni" or "16".
bool is_midi_channel(std::string_view text) {
    const std::string_view t = engine::trim_white_space(text);
    return one_of(t, {"omni", "unison"}) || whole_number_within(t, 1, 16);
}

// Takes the words from the filter table itself, so a kind added there is accepted here without
// another list to update.
bool is_digital_filter_kind(std::string_view text) {
    const std::string_view t = engine::trim_white_space(text);
    for (const DigitalFilterKind& kind : DIGITAL_FILTER_KINDS)
        if (equal_ignoring_ascii_case(t, kind.key)) return true;
    return false;
}

bool is_drive_position(std::string_view text) { return one_of(text, {"pre", "post"}); }

// A count of 1 is refused, as the range starts at 2; playing without a loop is written "off".
bool is_env_loop(std::string_view text) {
    const std::string_view t = engine::trim_white_space(text);
    return one_of(t, {"off", "inf"}) || whole_number_within(t, 2, 50);
}

// A custom tuning starts from the offsets of the tuning it replaces; when that text is no
// tuning name (it is custom already), the offsets stay as they are.
void start_custom_from_active_tuning(P& params, std::string_view new_tuning) {
    // A plain comparison is enough, because the row's stored form has already been trimmed and
    // lower-cased.
    if (new_tuning != "custom") return;
    // params.tuning still names the old tuning here. Going from "just" to "custom" therefore
    // copies the offsets of "just" as the starting point; after the store the old name would be
    // lost.
    if (const auto cents = engine::parse_tuning(params.tuning)) params.tuningCents.assign(cents->begin(), cents->end());
}

// Oscillators and noise oscillators each have an envSource field, and sharing the row keeps their
// accepted words and message the same.
template <class Source>
constexpr auto env_source_word() {
    return word<&Source::envSource>("EnvSource", known_to<engine::parse_env_source>, StoredAs::lower_cased,
                                    "unknown oscillator ENV source: ");
}

// Source and KsExcite have no check, so any text is stored, the first unchanged and the second in
// lower case.
constexpr NameTable osc_words{std::array{
    word<&OscDto::source>("Source", nullptr, StoredAs::received),
    word<&OscDto::mode>("Mode", is_osc_mode, StoredAs::lower_cased, "unknown oscillator mode: "),
    word<&OscDto::pitchMode>("PitchMode", known_to<engine::parse_pitch_mode>, StoredAs::lower_cased, "unknown pitch mode: "),
    env_source_word<OscDto>(),
    word<&OscDto::ksExcite>("KsExcite", nullptr, StoredAs::lower_cased),
}};

// Kind and Source are two names for the same field, with the same check and message.
constexpr NameTable noise_words{std::array{
    word<&NoiseDto::kind>("Kind", known_to<engine::parse_noise_kind>, StoredAs::lower_cased, "unknown noise colour: "),
    word<&NoiseDto::kind>("Source", known_to<engine::parse_noise_kind>, StoredAs::lower_cased, "unknown noise colour: "),
    env_source_word<NoiseDto>(),
}};

constexpr NameTable envelope_words{std::array{
    word<&EnvDto::envLoop>("EnvLoop", is_env_loop, StoredAs::trimmed_lower_cased, "Env Loop must be off, inf or 2-50, not "),
    word<&EnvDto::stageLoop>("StageLoop", known_to<engine::parse_stage_loop>, StoredAs::trimmed_lower_cased,
                             "unknown stage loop: "),
}};

// Dest and StepValues are absent because their text is converted before it is stored;
// apply_lfo_text handles them after this table.
constexpr NameTable lfo_words{std::array{
    word<&LfoDto::wave>("Wave", nullptr, StoredAs::received),
    word<&LfoDto::trigSync>("TrigSync", known_to<engine::parse_trig_sync>, StoredAs::lower_cased, "unknown LFO trig sync: "),
}};

// These rows start from the whole record, so most need a path of two members. Tuning is the only
// one with a hook that runs before the store.
constexpr NameTable fixed_words{std::array{
    word<&P::tuning>("tuning", is_tuning_name, StoredAs::trimmed_lower_cased, "unknown tuning: ",
                     start_custom_from_active_tuning),
    word<&P::midiChannel>("midiChannel", is_midi_channel, StoredAs::trimmed_lower_cased,
                          "MIDI channel must be omni, unison or 1-16, not "),
    word<&P::dfilter, &DFilterDto::kind>("dFilterKind", is_digital_filter_kind, StoredAs::received,
                                         "unknown digital filter type: "),
    word<&P::dfilter, &DFilterDto::drivePos>("dFilterDrivePos", is_drive_position, StoredAs::lower_cased,
                                             "drive position must be pre or post, not "),
    word<&P::afilter, &AFilterDto::model>("aFilterModel", known_to<engine::parse_filter_model>, StoredAs::trimmed_lower_cased,
                                          "unknown analog filter model: "),
    word<&P::seq, &SeqDto::direction>("seqDirection", known_to<engine::parse_seq_direction>, StoredAs::trimmed_lower_cased,
                                      "unknown sequencer direction: "),
    word<&P::arp, &ArpDto::mode>("arpMode", known_to<engine::parse_arp_mode>, StoredAs::lower_cased, "unknown arp mode: "),
    word<&P::arp, &ArpDto::octaveMode>("arpOctaveMode", known_to<engine::parse_arp_octave_mode>, StoredAs::lower_cased,
                                       "unknown arp octave mode: "),
    word<&P::fx, &FxDto::reverbType>("fxReverbType", known_to<engine::parse_reverb_type>, StoredAs::lower_cased,
                                     "unknown reverb type: "),
    word<&P::fx, &FxDto::delayPan>("fxDelayPan", known_to<engine::parse_delay_pan>, StoredAs::lower_cased,
                                   "unknown delay pan mode: "),
    word<&P::fx, &FxDto::wahMode>("fxWahMode", known_wah_mode, StoredAs::lower_cased, "unknown wah mode: "),
}};

// Two rows with one name in the same table stop the build. Different tables may share a name, as
// "Source" does for oscillators and noise.
static_assert(osc_words.names_unique() && noise_words.names_unique() && envelope_words.names_unique() &&
              lfo_words.names_unique() && fixed_words.names_unique());

// The accessor returns a reference to the flag, so set_switch can write it without knowing which
// record holds it.
struct SwitchName {
    std::string_view name;
    bool& (*flag)(P&);
};

template <auto... Path>
constexpr SwitchName switch_name(std::string_view name) {
    return {name, &member_at<Path...>};
}

// The effect switches (fxChorusOn …) come from the effect record itself.
constexpr NameTable fixed_switches{std::array{
    switch_name<&P::arp, &ArpDto::enabled>("arpOn"),
    switch_name<&P::arp, &ArpDto::latch>("arpLatch"),
    switch_name<&P::dfilter, &DFilterDto::on>("dFilterOn"),
    switch_name<&P::afilter, &AFilterDto::on>("aFilterOn"),
}};

// The flag is assigned only after the text has been understood, so a refused text leaves the
// switch as it was.
Status set_switch(bool& flag, std::string_view value) {
    auto on = parse_on_off(value);
    if (!on) return std::unexpected(std::move(on.error()));
    flag = *on;
    return {};
}

// Names of the destination codes of parse_mod_dest, as an LFO stores them.
constexpr std::array<std::string_view, 7> lfo_destination_names{"Off", "Pitch", "Cutoff", "Resonance", "Level", "Pan", "Wave Scan"};

// Stores the listed spelling instead of the received one. The code is the index into the list, so
// the list must keep the order of the codes, and any code of 7 or more is refused.
Status set_lfo_destination(LfoDto& lfo, std::string_view value) {
    const std::uint8_t code = engine::parse_mod_dest(value);
    if (code >= lfo_destination_names.size()) return std::unexpected(message_with("unknown LFO destination: ", value));
    lfo.dest = lfo_destination_names[code];
    return {};
}

constexpr std::size_t most_step_values = 64;
constexpr float step_value_limit = 128.0f;

// A decimal number, with an optional sign and exponent; infinities and NaN are no step values.
std::optional<float> read_step_value(std::string_view piece) {
    std::string_view t = engine::trim_white_space(piece);
    // std::from_chars accepts a minus but no leading plus, so "+5" has to lose its sign first.
    // "+-5" keeps its plus and is refused by the parser, as is a lone "+".
    if (t.starts_with('+') && t.size() > 1 && t[1] != '-') t.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole piece must be used up, which refuses "1.5x". std::from_chars also reads "inf" and
    // "nan", so the finite check is needed, and a number too large for a double comes back as an
    // error.
    if (t.empty() || error != std::errc{} || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
    // Out-of-range values are limited, not refused: 200 becomes 128 and -500 becomes -128.
    return static_cast<float>(std::clamp(value, -static_cast<double>(step_value_limit), static_cast<double>(step_value_limit)));
}

// Comma-separated numbers; pieces after the 64th are not read. The old list stays on a refusal.
Status set_step_values(LfoDto& lfo, std::string_view value) {
    // Collected apart from the LFO, so that a bad piece halfway leaves the old list whole.
    std::vector<float> values;
    std::size_t start = 0;
    // For "1, 2" the first pass reads "1" and moves start past the comma; the second reads " 2",
    // finds no comma and stops. Empty pieces are refused, so an empty text cannot clear the list
    // and "1,,2" fails. With 64 values collected the loop ends, and a bad 65th piece is not
    // noticed.
    while (values.size() < most_step_values) {
        const std::size_t comma = value.find(',', start);
        const std::string_view piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto number = read_step_value(piece);
        if (!number) return std::unexpected(message_with("bad step value: ", piece));
        values.push_back(*number);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    lfo.stepValues = std::move(values);
    return {};
}

// The number is resolved before the suffix, so a bad LFO number is reported even when the field
// name is wrong too.
Status apply_lfo_text(P& params, const IndexedName& indexed, std::string_view value) {
    auto lfo = numbered_element(params.lfos, indexed.number, lfo_section);
    if (!lfo) return std::unexpected(std::move(lfo.error()));
    if (const auto* row = lfo_words.find(indexed.suffix)) return set_word(**lfo, *row, value);
    if (indexed.suffix == "Dest") return set_lfo_destination(**lfo, value);
    if (indexed.suffix == "StepValues") return set_step_values(**lfo, value);
    return std::unexpected(unknown_field("LFO text", indexed.suffix));
}

// Unlike an oscillator name, an envelope name with an unknown suffix ends here with an error and
// is not tried against the fixed names.
Status apply_env_text(P& params, const IndexedName& indexed, std::string_view value) {
    auto env = numbered_element(params.envs, indexed.number, env_section);
    if (!env) return std::unexpected(std::move(env.error()));
    if (const auto* row = envelope_words.find(indexed.suffix)) return set_word(**env, *row, value);
    return std::unexpected(unknown_field("ENV text", indexed.suffix));
}

// Nothing when the suffix is no oscillator text field: the name then goes on to the later rules.
std::optional<Status> apply_osc_text(P& params, const IndexedName& indexed, std::string_view value) {
    if (indexed.number == 0) return std::unexpected(numbers_start_at_one(osc_section));
    // Noise oscillators can also be addressed by osc numbers, but they live in params.noise. This
    // test must come before the lookup in params.oscs; the subtraction gives their zero-based
    // index.
    if (is_noise_osc_number(indexed.number))
        return noise_osc_text_param(params, indexed.number - first_noise_osc_number, indexed.suffix, value);
    auto osc = numbered_element(params.oscs, indexed.number, osc_section);
    if (!osc) return std::unexpected(std::move(osc.error()));
    if (const auto* row = osc_words.find(indexed.suffix)) return set_word(**osc, *row, value);
    return std::nullopt;
}

Status apply_fixed_text(P& params, std::string_view name, std::string_view value) {
    if (const auto* row = fixed_switches.find(name)) return set_switch(row->flag(params), value);
    // The lookup gives a pointer to a member of FxDto, null when the name is no effect switch, and
    // the search then goes on to the word table.
    if (bool FxDto::*flag = find_fx_switch(name)) return set_switch(params.fx.*flag, value);
    if (const auto* row = fixed_words.find(name)) return set_word(params, *row, value);
    return std::unexpected(message_with("unknown text parameter: ", name));
}

}  // namespace

// Case does not matter, so "ON" and "True" work, but the text is not trimmed and " on" is refused.
// The message quotes the lower-cased text.
std::expected<bool, std::string> parse_on_off(std::string_view text) {
    const std::string lowered = ascii_lower_cased(text);
    if (lowered == "1" || lowered == "on" || lowered == "true") return true;
    if (lowered == "0" || lowered == "off" || lowered == "false") return false;
    return std::unexpected(message_with("expected on or off, got ", lowered));
}

// The index counts from zero, while the names count from one. The range is checked here as well
// because this function is also reached directly with an index.
Status noise_osc_text_param(SynthParams& params, std::size_t index, std::string_view suffix, std::string_view value) {
    if (index >= noise_osc_count) return std::unexpected(noise_numbers_are_one_and_two());
    // Must come before the element is taken below, since a patch can be read with an empty noise
    // list and params.noise[index] would then not exist.
    grow_noise_list(params.noise);
    if (const auto* row = noise_words.find(suffix)) return set_word(params.noise[index], *row, value);
    return std::unexpected(unknown_field("noise oscillator", suffix));
}

// Numbered families are tried before the fixed names. "lfo2Dest" is split into number 2 and suffix
// "Dest", and its result is final, whether success or refusal. Only an osc name may be handed on
// to the later rules.
Status apply_text_param(SynthParams& params, std::string_view name, std::string_view value) {
    if (const auto lfo = split_indexed_name(name, "lfo")) return apply_lfo_text(params, *lfo, value);
    if (const auto noise = split_indexed_name(name, "noise")) {
        // Refusing number 0 first keeps the subtraction on the next line from going below zero.
        if (noise->number < 1 || noise->number > noise_osc_count) return std::unexpected(noise_numbers_are_one_and_two());
        return noise_osc_text_param(params, noise->number - 1, noise->suffix, value);
    }
    if (const auto osc = split_indexed_name(name, "osc"))
        if (auto result = apply_osc_text(params, *osc, value)) return std::move(*result);
    if (const auto env = split_indexed_name(name, "env")) return apply_env_text(params, *env, value);
    return apply_fixed_text(params, name, value);
}

}  // namespace tamberline::params
