/*
 * Sets one number of the sound from a flat name by splitting the name into a section, a number and
 * a field suffix. The suffix is looked up in a sorted compile-time table whose row holds the value
 * rule and a function that stores into the right member, so adding a plain numeric field means
 * adding a row. Noise oscillators, which may first need their list grown, and the numbered FM
 * operators, which live in vectors, take their own paths. Names without an indexed prefix go to
 * apply_section_number. Refusals travel back as the error of the returned Status.
 */
#include "params/numeric_params.hpp"


#include "params/flat_name_grammar.hpp"
#include "params/name_table.hpp"
#include "params/noise_section.hpp"
#include "params/section_numbers.hpp"

namespace tamberline::params {
namespace {

using P = SynthParams;

// The six stage settings of an envelope reached through `PathToEnv`. Oscillators and noise
// oscillators name them with "Env" before the stage (EnvAttack); the free envelopes without.
template <auto... PathToEnv>
constexpr auto envelope_stage_numbers(bool with_env_word) {
    // Dropping three characters removes "Env", so "EnvAttack" becomes "Attack". The views point
    // into string literals, which outlive the tables.
    const auto named = [with_env_word](std::string_view name) { return with_env_word ? name : name.substr(3); };
    // Attack, decay and release have a lower bound of 0.0001 and so cannot be set to zero here,
    // while delay and hold can.
    return std::array{
        number<PathToEnv..., &EnvDto::delay>(named("EnvDelay"), at_least(0.0f)),
        number<PathToEnv..., &EnvDto::attack>(named("EnvAttack"), at_least(0.0001f)),
        number<PathToEnv..., &EnvDto::hold>(named("EnvHold"), at_least(0.0f)),
        number<PathToEnv..., &EnvDto::decay>(named("EnvDecay"), at_least(0.0001f)),
        number<PathToEnv..., &EnvDto::sustain>(named("EnvSustain"), range(0.0f, 1.0f)),
        number<PathToEnv..., &EnvDto::release>(named("EnvRelease"), at_least(0.0001f)),
    };
}

// The empty path makes EnvDto itself the root, so the stage rows and the eleven rows below share
// one row type and can be joined. NameTable sorts them, so their order here is free.
constexpr NameTable envelope_numbers{joined(envelope_stage_numbers<>(false), std::array{
    number<&EnvDto::attackCurve>("AttackCurve", range(-64.0f, 64.0f)),
    number<&EnvDto::decayCurve>("DecayCurve", range(-64.0f, 64.0f)),
    number<&EnvDto::releaseCurve>("ReleaseCurve", range(-64.0f, 64.0f)),
    number<&EnvDto::quantize>("Quantize", range(0.0f, 128.0f)),
    number<&EnvDto::level>("Level", range(0.0f, 128.0f)),
    number<&EnvDto::velCurve>("VelCurve", range(-64.0f, 64.0f)),
    number<&EnvDto::velEnv>("VelEnv", range(-64.0f, 64.0f)),
    number<&EnvDto::legato>("Legato", on_off()),
    number<&EnvDto::reset>("Reset", on_off()),
    number<&EnvDto::freerun>("Freerun", on_off()),
    number<&EnvDto::invert>("Invert", on_off()),
})};

// Only single numbers are listed. The text settings wave, dest and trigSync and the stepValues
// list have no row, so a name such as lfo1Wave is refused as an unknown field.
constexpr NameTable lfo_numbers{std::array{
    number<&LfoDto::rate>("Rate", range(0.001f, 200.0f)),
    number<&LfoDto::amount>("Amount", unclamped()),
    number<&LfoDto::delay>("Delay", range(0.0f, 60.0f)),
    number<&LfoDto::fadeIn>("FadeIn", range(0.0f, 600.0f)),
    number<&LfoDto::phase>("Phase", range(0.0f, 360.0f)),
    number<&LfoDto::level>("Level", range(0.0f, 1.0f)),
    number<&LfoDto::quantize>("Quantize", range(0.0f, 32.0f)),
    number<&LfoDto::smooth>("Smooth", range(0.0f, 1.0f)),
    number<&LfoDto::steps>("Steps", range(2.0f, 64.0f)),
    number<&LfoDto::oneShot>("OneShot", on_off()),
    number<&LfoDto::semiLock>("SemiLock", on_off()),
}};

// The fields oscillators and noise oscillators share, with the same rules.
template <class Source>
constexpr auto source_numbers() {
    // `Level` is left out because its rule differs: unclamped for oscillators, 0 to 1 for noise.
    // Each table adds its own row. The envelope rows go through Source::env, so "EnvAttack" stores
    // into env.attack of the oscillator.
    return joined(std::array{
                      number<&Source::on>("On", on_off()),
                      number<&Source::pan>("Pan", range(0.0f, 1.0f)),
                      number<&Source::invert>("Invert", on_off()),
                      number<&Source::polyat>("Polyat", range(-64.0f, 64.0f)),
                      number<&Source::initialLevel>("InitialLevel", range(0.0f, 128.0f)),
                      number<&Source::envLevel>("EnvLevel", range(-128.0f, 128.0f)),
                      number<&Source::velocity>("Velocity", range(-64.0f, 64.0f)),
                  },
                  envelope_stage_numbers<&Source::env>(true));
}

// Octave is the whole-number member here and needs nearest_whole: store_settled casts to the
// member's type, so under a plain range rule 1.7 would be cut down to 1.
constexpr NameTable osc_numbers{joined(source_numbers<OscDto>(), std::array{
    number<&OscDto::level>("Level", unclamped()),
    number<&OscDto::tune>("Tune", range(-100.0f, 100.0f)),
    number<&OscDto::ratio>("Ratio", unclamped()),
    number<&OscDto::width>("Width", range(0.0f, 128.0f)),
    number<&OscDto::phase>("Phase", range(0.0f, 360.0f)),
    number<&OscDto::octave>("Octave", nearest_whole(-4.0f, 4.0f)),
    number<&OscDto::feedback>("Feedback", range(0.0f, 100.0f)),
    number<&OscDto::keytrack>("Keytrack", range(-200.0f, 200.0f)),
    number<&OscDto::superDetune>("SuperDetune", range(0.0f, 1.0f)),
    number<&OscDto::superMix>("SuperMix", range(0.0f, 1.0f)),
    number<&OscDto::ksDamping>("KsDamping", range(0.0f, 1.0f)),
    number<&OscDto::ksBrightness>("KsBrightness", range(0.0f, 1.0f)),
    number<&OscDto::ksDispersion>("KsDispersion", range(0.0f, 1.0f)),
    number<&OscDto::ksDecay>("KsDecay", range(0.0f, 1.0f)),
    number<&OscDto::dx7Algorithm>("Dx7Algorithm", range(0.0f, 31.0f)),
    number<&OscDto::dx7Feedback>("Dx7Feedback", range(0.0f, 1.0f)),
    number<&OscDto::dx7Decay>("Dx7Decay", range(0.0f, 1.0f)),
})};

constexpr NameTable noise_numbers{joined(source_numbers<NoiseDto>(), std::array{
    number<&NoiseDto::level>("Level", range(0.0f, 1.0f)),
})};

// find returns a single row, so a second row of the same name would be unreachable. The check
// matters most for joined tables, where a field added to source_numbers may already exist in one
// of the specific lists.
static_assert(envelope_numbers.names_unique() && lfo_numbers.names_unique() && osc_numbers.names_unique() &&
              noise_numbers.names_unique());

// The FM block's per-operator lists: Dx7Ratio<k> and Dx7Level<k>, k from 1 to 6.
struct OperatorList {
    // The start of the suffix; the operator number follows it directly.
    std::string_view word;
    std::vector<float> OscDto::*list;
    // Value for operators that a short list lacks, equal to the OscDto default for that list.
    float grown_with;
    ValueRule rule;
};

constexpr std::size_t operator_count = 6;
constexpr std::array operator_lists{
    OperatorList{"Dx7Ratio", &OscDto::dx7Ratios, 1.0f, range(0.5f, 15.0f)},
    OperatorList{"Dx7Level", &OscDto::dx7Levels, 0.8f, range(0.0f, 1.0f)},
};

Status unknown_osc_field(std::string_view suffix) { return std::unexpected(unknown_field(osc_section.word, suffix)); }

Status apply_operator_number(OscDto& osc, std::string_view suffix, float value) {
    // Neither word is the start of the other, so the first match decides and the function returns
    // from inside the loop. For "Dx7Ratio2" the rest is "2", so k is 2 and element 1 is set;
    // "Dx7Ratio7" is refused as an unknown field.
    for (const OperatorList& op : operator_lists) {
        if (!suffix.starts_with(op.word)) continue;
        const auto k = parse_plus_decimal(suffix.substr(op.word.size()));
        if (!k || *k < 1 || *k > operator_count) return unknown_osc_field(suffix);
        // Settling comes before the resize so that a refused value leaves the list at its old
        // length.
        auto settled = settle(op.rule, value);
        if (!settled) return std::unexpected(std::move(settled.error()));
        std::vector<float>& list = osc.*op.list;
        // A list read from JSON can be shorter than six. With two ratios stored, setting Dx7Ratio5
        // adds four entries of 1.0 and then overwrites the one at index 4. A longer list is not
        // cut.
        if (list.size() < operator_count) list.resize(operator_count, op.grown_with);
        list[*k - 1] = *settled;
        return {};
    }
    return unknown_osc_field(suffix);
}

Status apply_osc_number(P& params, std::uint64_t number, std::string_view suffix, float value) {
    if (number == 0) return std::unexpected(numbers_start_at_one(osc_section));
    // This test must come before the lookup in params.oscs, so that osc9 and osc10 reach noise
    // indexes 0 and 1. It also ensures that the unsigned subtraction cannot wrap.
    if (is_noise_osc_number(number))
        return noise_osc_param(params, number - first_noise_osc_number, suffix, value);
    // The oscillator is looked up before the suffix, so a number without an oscillator is refused
    // even for Ring, which does not use the oscillator.
    auto osc = numbered_element(params.oscs, number, osc_section);
    if (!osc) return std::unexpected(std::move(osc.error()));
    if (const auto* row = osc_numbers.find(suffix)) return set_number(**osc, *row, value);
    // The one ring depth of the sound, whichever oscillator names it.
    if (suffix == "Ring") return apply_section_number(params, "ringAmount", value);
    // Operator names carry a number of their own and have no table row, so they are tried last;
    // this call also produces the refusal for unknown suffixes.
    return apply_operator_number(**osc, suffix, value);
}

// Shared by envelopes and LFOs. The element is checked before the field, so when both are wrong
// the refusal concerns the number. The table's rows must be for the same Record type as the list.
template <class Record, class Table>
Status apply_numbered(std::vector<Record>& list, const IndexedName& indexed, NumberedSection section, const Table& table,
                      float value) {
    auto element = numbered_element(list, indexed.number, section);
    if (!element) return std::unexpected(std::move(element.error()));
    const auto* row = table.find(indexed.suffix);
    if (!row) return std::unexpected(unknown_field(section.word, indexed.suffix));
    return set_number(**element, *row, value);
}

}  // namespace

Status noise_osc_param(SynthParams& params, std::size_t index, std::string_view suffix, float value) {
    // The index counts from zero and is checked before anything grows, so a bad index leaves the
    // list alone.
    if (index >= noise_osc_count) return std::unexpected(noise_numbers_are_one_and_two());
    // The target is a callback because growing can reallocate the vector, and a reference taken
    // earlier would dangle. Its explicit reference return type makes the store reach the list
    // element instead of a copy.
    return grow_then_set(
        noise_numbers.find(suffix), value,
        [&] { grow_noise_list(params.noise); },
        [&]() -> NoiseDto& { return params.noise[index]; }, "noise oscillator", suffix);
}

Status apply_numeric_param(SynthParams& params, std::string_view name, float value) {
    // Once a prefix and number match, that branch gives the final answer and no later section is
    // tried. "env3Sustain" splits into number 3 and suffix "Sustain".
    if (const auto env = split_indexed_name(name, "env")) return apply_numbered(params.envs, *env, env_section, envelope_numbers, value);
    if (const auto lfo = split_indexed_name(name, "lfo")) return apply_numbered(params.lfos, *lfo, lfo_section, lfo_numbers, value);
    if (const auto osc = split_indexed_name(name, "osc")) return apply_osc_number(params, osc->number, osc->suffix, value);
    if (const auto noise = split_indexed_name(name, "noise")) {
        // The range check precedes the subtraction, since number 0 has no zero-based index.
        // noise2Pan and osc10Pan both end at params.noise[1].
        if (noise->number < 1 || noise->number > noise_osc_count) return std::unexpected(noise_numbers_are_one_and_two());
        return noise_osc_param(params, noise->number - 1, noise->suffix, value);
    }
    return apply_section_number(params, name, value);
}

}  // namespace tamberline::params
