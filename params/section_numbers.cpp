/*
 * Stores one float in the patch member that a flat name stands for. The entry function at the
 * bottom offers the name to four indexed or bulk forms in turn: a form answers nullopt when the
 * name is not of its shape, and a Status, success or refusal, when it is. A name that no form
 * claims goes to the fixed table, then to the effects lookup, and is refused as unknown if neither
 * has it. Forms that index into a list lengthen a short one first, because a patch may carry fewer
 * tracks, steps or tuning degrees than a name can address.
 */
#include "params/section_numbers.hpp"

#include <cstdint>
#include <optional>

#include "params/flat_name_grammar.hpp"
#include "params/fx_names.hpp"
#include "params/name_table.hpp"

namespace tamberline::params {
namespace {

using P = SynthParams;

// Both the highest track number a name may use and the length a short track list is grown to. The
// two uses must agree, since a number that passes the check is then used as an index after growth.
constexpr std::size_t full_track_count = 8;
constexpr std::size_t full_step_count = 64;

// The key is what remains of the name after the track number, so seqTrack3Length looks up
// "Length". That row's rule also serves seqLength through all_track_names.
constexpr NameTable track_numbers{std::array{
    number<&SeqTrackDto::on>("On", on_off()),
    number<&SeqTrackDto::length>("Length", nearest_whole(1.0f, 64.0f)),
}};

// The rows for one step. "Gate", "Velocity" and "Chance" are looked up again by all_track_names,
// so renaming one here means renaming it there too: a row there needs one field pointer that is
// not null.
constexpr NameTable step_numbers{std::array{
    number<&SeqStepDto::on>("On", on_off()),
    number<&SeqStepDto::note>("Note", range(-24.0f, 24.0f)),
    number<&SeqStepDto::velocity>("Velocity", range(0.0f, 1.0f)),
    number<&SeqStepDto::gate>("Gate", range(5.0f, 150.0f)),
    number<&SeqStepDto::chance>("Chance", range(0.0f, 100.0f)),
    number<&SeqStepDto::ratchet>("Ratchet", range(1.0f, 4.0f)),
    number<&SeqStepDto::nudge>("Nudge", range(0.0f, 50.0f)),
    number<&SeqStepDto::modValue>("Mod", range(-1.0f, 1.0f)),
}};
// A repeated name stops the build, so a lookup cannot depend on which of two rows comes first.
static_assert(track_numbers.names_unique() && step_numbers.names_unique());

// Each row joins a name, the path to its member (one pointer, or two when the member sits inside a
// section) and the rule its value must pass. Ranges do not imply the rule: seqDivision and
// arpDivision both run from 0 to 17, but one uses nearest_whole and the other whole_toward_zero,
// so they treat fractions differently.
constexpr NameTable fixed_numbers{std::array{
    number<&P::seq, &SeqDto::enabled>("seqOn", on_off()),
    number<&P::seq, &SeqDto::latch>("seqLatch", on_off()),
    number<&P::seq, &SeqDto::swing>("seqSwing", range(25.0f, 75.0f)),
    number<&P::seq, &SeqDto::division>("seqDivision", nearest_whole(0.0f, 17.0f)),

    number<&P::algorithm>("algorithm", whole_toward_zero(0.0f, 143.0f)),
    number<&P::modIndex>("modIndex", unclamped()),
    number<&P::ringAmount>("ringAmount", range(0.0f, 1.0f)),
    number<&P::fmOn>("fmOn", on_off()),
    number<&P::ringOn>("ringOn", on_off()),
    number<&P::voices>("voices", whole_toward_zero(1.0f, 16.0f)),
    number<&P::mono>("mono", on_off()),
    number<&P::glide>("glide", range(0.0f, 5.0f)),
    number<&P::mpe>("mpe", on_off()),
    number<&P::bendRange>("bendRange", magnitude_at_most(24.0f)),
    number<&P::globalPitch>("globalPitch", range(-24.0f, 24.0f)),
    number<&P::tuningRoot>("tuningRoot", degree_of_octave()),
    number<&P::level>("level", range(0.0f, 128.0f)),
    number<&P::pan>("pan", unclamped()),
    number<&P::analog>("analog", range(0.0f, 1.0f)),
    number<&P::analogOn>("analogOn", on_off()),
    number<&P::finalGain>("finalGain", range(0.0f, 2.0f)),

    number<&P::dfilter, &DFilterDto::cutoff>("dFilterCutoff", range(0.0f, 128.0f)),
    number<&P::dfilter, &DFilterDto::reso>("dFilterReso", range(0.0f, 128.0f)),
    number<&P::dfilter, &DFilterDto::morphDrive>("dFilterMorph", range(0.0f, 128.0f)),
    number<&P::dfilter, &DFilterDto::envAmt>("dFilterEnvAmt", range(-64.0f, 64.0f)),
    number<&P::dfilter, &DFilterDto::lfoAmt>("dFilterLfoAmt", range(-64.0f, 64.0f)),
    number<&P::dfilter, &DFilterDto::keytrack>("dFilterKeytrack", range(-200.0f, 200.0f)),
    number<&P::dfilter, &DFilterDto::level>("dFilterLevel", range(0.0f, 128.0f)),
    number<&P::afilter, &AFilterDto::cutoff>("aFilterCutoff", range(0.0f, 128.0f)),
    number<&P::afilter, &AFilterDto::reso>("aFilterReso", range(0.0f, 128.0f)),
    number<&P::afilter, &AFilterDto::preDrive>("aFilterPreDrive", range(0.0f, 128.0f)),
    number<&P::afilter, &AFilterDto::envAmt>("aFilterEnvAmt", range(-64.0f, 64.0f)),
    number<&P::afilter, &AFilterDto::lfoAmt>("aFilterLfoAmt", range(-64.0f, 64.0f)),
    number<&P::afilter, &AFilterDto::keytrack>("aFilterKeytrack", range(-200.0f, 200.0f)),

    number<&P::vca, &VcaDto::oscsLevel>("vcaOscsLevel", range(0.0f, 128.0f)),
    number<&P::vca, &VcaDto::vcaLevel>("vcaLevel", range(0.0f, 128.0f)),
    number<&P::vca, &VcaDto::initialLevel>("vcaInitialLevel", range(0.0f, 128.0f)),
    number<&P::vca, &VcaDto::lfo3Amount>("vcaLfo3Amount", range(-64.0f, 64.0f)),
    number<&P::vca, &VcaDto::velocityEnv>("vcaVelocityEnv", range(-64.0f, 64.0f)),
    number<&P::vca, &VcaDto::polyat>("vcaPolyat", range(-64.0f, 64.0f)),
    number<&P::particle, &ParticleDto::on>("particleOn", on_off()),
    number<&P::particle, &ParticleDto::mix>("particleMix", range(0.0f, 1.0f)),
    number<&P::particle, &ParticleDto::size>("particleSize", range(0.0f, 1.0f)),
    number<&P::particle, &ParticleDto::density>("particleDensity", range(0.0f, 1.0f)),
    number<&P::particle, &ParticleDto::spread>("particleSpread", range(0.0f, 1.0f)),
    number<&P::particle, &ParticleDto::pitch>("particlePitch", range(0.0f, 1.0f)),

    number<&P::arp, &ArpDto::division>("arpDivision", whole_toward_zero(0.0f, 17.0f)),
    number<&P::arp, &ArpDto::octaveRange>("arpOctaveRange", nearest_whole(1.0f, 6.0f)),
    number<&P::arp, &ArpDto::gate>("arpGate", range(5.0f, 150.0f)),
    number<&P::arp, &ArpDto::length>("arpLength", nearest_whole(0.0f, 32.0f)),
    number<&P::arp, &ArpDto::tempo>("arpTempo", range(30.0f, 240.0f)),
    number<&P::arp, &ArpDto::swing>("arpSwing", range(25.0f, 75.0f)),
    number<&P::arp, &ArpDto::ratchet>("arpRatchet", range(0.0f, 127.0f)),
    number<&P::arp, &ArpDto::chance>("arpChance", range(0.0f, 100.0f)),
}};
static_assert(fixed_numbers.names_unique());

// The record defaults are the records a short list is grown with.
void grow_tracks(SeqDto& seq) {
    // Only ever lengthens. A list of 3 gains tracks 4 to 8, each off with length 16 and 64 steps,
    // while a list longer than 8 keeps its extra tracks. Growth may move the tracks, so references
    // taken earlier must not be used afterwards.
    if (seq.tracks.size() < full_track_count) seq.tracks.resize(full_track_count);
}

void grow_steps(SeqTrackDto& track) {
    // A track that was read with 10 steps gains 54 default ones; its first 10 stay as they are.
    if (track.steps.size() < full_step_count) track.steps.resize(full_step_count);
}

Status tracks_are_one_to_eight() { return std::unexpected(std::string("sequencer tracks are 1 to 8")); }

// The lower bound matters as much as the upper: callers index with n - 1, and for an unsigned 0
// that would wrap to a huge index.
bool is_track_number(std::uint64_t n) { return n >= 1 && n <= full_track_count; }

// seqTrack<T><Field>
std::optional<Status> apply_track_number(P& params, std::string_view name, float value) {
    const auto indexed = split_indexed_name(name, "seqTrack");
    if (!indexed) return std::nullopt;
    // From here on the name belongs to this form, so seqTrack9On is refused with the track message
    // instead of being passed on to the later forms.
    if (!is_track_number(indexed->number)) return tracks_are_one_to_eight();
    // The element is handed over as a callable, not as a reference, so that it can be looked up
    // after growth. A reference taken here could dangle once the resize moves the tracks. Track 3
    // is tracks[2].
    return grow_then_set(
        track_numbers.find(indexed->suffix), value, [&] { grow_tracks(params.seq); },
        [&]() -> SeqTrackDto& { return params.seq.tracks[indexed->number - 1]; }, "sequencer track",
        indexed->suffix);
}

// Both numbers are as written in the name, counted from 1 and not yet checked for range. The
// suffix is a view that owns no text, so it must not outlive the name.
struct StepName {
    std::uint64_t track;
    std::uint64_t step;
    std::string_view suffix;
};

// seqStep<T>_<S><Field>: T with an optional '+', S a digit run followed by the field.
std::optional<StepName> split_step_name(std::string_view name) {
    constexpr std::string_view prefix = "seqStep";
    if (!name.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = name.substr(prefix.size());
    // The first underscore divides the two numbers. In seqStep2_16Gate the rest is 2_16Gate, so
    // track is 2, step is 16 and the suffix is Gate.
    const std::size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const auto track = parse_plus_decimal(rest.substr(0, underscore));
    const auto step = split_indexed_name(rest.substr(underscore + 1), "");
    // An unreadable number means the name is not of this form, which is no refusal; a readable
    // number out of range is refused by the caller.
    if (!track || !step) return std::nullopt;
    return StepName{*track, step->number, step->suffix};
}

std::optional<Status> apply_step_number(P& params, std::string_view name, float value) {
    const auto step = split_step_name(name);
    if (!step) return std::nullopt;
    // Both numbers are checked before anything grows, so a refused number leaves the patch as it
    // was. When both are wrong, the track message wins.
    if (!is_track_number(step->track)) return tracks_are_one_to_eight();
    if (step->step < 1 || step->step > full_step_count) return std::unexpected(std::string("a track has 64 steps"));
    return grow_then_set(
        step_numbers.find(step->suffix), value,
        [&] {
            // Tracks must grow first, because the next line indexes into them. Only the addressed
            // track has its steps grown.
            grow_tracks(params.seq);
            grow_steps(params.seq.tracks[step->track - 1]);
        },
        [&]() -> SeqStepDto& { return params.seq.tracks[step->track - 1].steps[step->step - 1]; },
        "sequencer step", step->suffix);
}

// Names that set one step field on every step, or one track field on every track.
struct AllTrackName {
    // Exactly one of the two pointers is set in each row. It supplies both the rule and the store,
    // so a bulk name obeys the same limits as the single name, such as 5 to 150 for seqGate.
    std::string_view name;
    const NumericName<SeqStepDto>* step_field;
    const NumericName<SeqTrackDto>* track_field;
};

constexpr std::array all_track_names{
    AllTrackName{"seqGate", step_numbers.find("Gate"), nullptr},
    AllTrackName{"seqVelocity", step_numbers.find("Velocity"), nullptr},
    AllTrackName{"seqChance", step_numbers.find("Chance"), nullptr},
    AllTrackName{"seqLength", nullptr, track_numbers.find("Length")},
};

std::optional<Status> apply_all_track_number(P& params, std::string_view name, float value) {
    const auto it = std::find_if(all_track_names.begin(), all_track_names.end(),
                                 [&](const AllTrackName& n) { return n.name == name; });
    if (it == all_track_names.end()) return std::nullopt;
    // The value is settled once, before any list is touched: a refused value changes nothing, and
    // every target receives the same result.
    auto settled = settle(it->step_field ? it->step_field->rule : it->track_field->rule, value);
    if (!settled) return std::unexpected(std::move(settled.error()));
    grow_tracks(params.seq);
    // Covers tracks that are switched off and any beyond the eighth. Step lists are grown for
    // seqLength too, although it stores only a track field. On the init patch seqGate writes 8
    // times 64, or 512 steps.
    for (SeqTrackDto& track : params.seq.tracks) {
        grow_steps(track);
        if (it->track_field) it->track_field->store(track, *settled);
        if (it->step_field)
            for (SeqStepDto& step : track.steps) it->step_field->store(step, *settled);
    }
    return Status{};
}

// tuningCent<N>: N with an optional '+' and nothing after it.
std::optional<Status> apply_tuning_cent(P& params, std::string_view name, float value) {
    constexpr std::string_view prefix = "tuningCent";
    constexpr std::size_t degrees = 12;
    if (!name.starts_with(prefix)) return std::nullopt;
    const auto degree = parse_plus_decimal(name.substr(prefix.size()));
    if (!degree) return std::nullopt;
    if (*degree < 1 || *degree > degrees) return std::unexpected(std::string("tuning degrees are 1-12"));
    auto settled = settle(range(-100.0f, 100.0f), value);
    if (!settled) return std::unexpected(std::move(settled.error()));
    // Unlike the sequencer lists, this one is set to exactly 12 entries: a shorter list is padded
    // with 0 and a longer one is cut. It happens after the checks, so a refusal keeps the old
    // length. Degree 3 is then entry 2.
    params.tuningCents.resize(degrees, 0.0f);
    params.tuningCents[*degree - 1] = *settled;
    return Status{};
}

Status apply_fixed_number(P& params, std::string_view name, float value) {
    // The fixed table is asked first, so its row wins if an effects name is spelled the same.
    if (const auto* row = fixed_numbers.find(name)) return set_number(params, *row, value);
    if (const FxNumber* fx = find_fx_number(name)) {
        auto settled = settle(fx->rule, value);
        if (!settled) return std::unexpected(std::move(settled.error()));
        params.fx.*(fx->member) = *settled;
        return {};
    }
    return std::unexpected(message_with("unknown parameter: ", name));
}

}  // namespace

Status apply_section_number(SynthParams& params, std::string_view name, float value) {
    // The test asks whether the form gave an answer, not whether the answer is a success, so a
    // refusal also ends the search. The braced list needs all four functions to have the same
    // signature.
    for (auto form : {apply_track_number, apply_step_number, apply_all_track_number, apply_tuning_cent})
        if (auto result = form(params, name, value)) return std::move(*result);
    return apply_fixed_number(params, name, value);
}

}  // namespace tamberline::params
