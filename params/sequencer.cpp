/*
 * Converts the sequencer's three records to and from JSON, each through its own field table. The
 * tables nest: the sequence's "tracks" field reads its array through the track table, whose
 * "steps" field reads its array through the step table, and the first failure at any depth fails
 * the whole read. The sequence and step tables find keys through separate key arrays, which must
 * stay in step with them; the track table compares its own keys.
 */
#include "params/sequencer.hpp"

#include <array>

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// A key's index here is used as the index into seq_shape, so both must list the fields in the same
// order: "swing" gives 3, and field 3 is the one whose reader runs. They must also be equally
// long. With a ninth field only in the shape, an unknown key would still give 8 and be read into
// that field.
constexpr std::array<std::string_view, 8> seq_keys{"enabled", "tracks", "division", "swing",
                                                   "direction", "name", "origin", "latch"};
// Bound to step_shape in the same way: "gate" gives 3 and "modValue" gives 7.
constexpr std::array<std::string_view, 8> step_keys{"on", "note", "velocity", "gate",
                                                    "chance", "ratchet", "nudge", "modValue"};

template <std::size_t N>
std::size_t place_of(const std::array<std::string_view, N>& keys, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
        if (keys[i] == key) return i;
    // The array's length stands for no match, and read_record skips a key whose place is not below
    // its field count.
    return N;
}

}  // namespace

std::size_t seq_dto_field_id(std::string_view key) { return place_of(seq_keys, key); }

std::size_t seq_step_field_id(std::string_view key) { return place_of(step_keys, key); }

namespace {

// The order also fixes the positions of the array form. [true, 7, 0.5] sets on, note and velocity
// and leaves gate at 60 and the rest at their defaults; a ninth element is refused.
constexpr auto step_shape = with_matcher(record_shape<SeqStepDto>("struct SeqStepDto",                         //
                                                                  field<&SeqStepDto::on>("on"),              //
                                                                  field<&SeqStepDto::note>("note"),          //
                                                                  field<&SeqStepDto::velocity>("velocity"),  //
                                                                  field<&SeqStepDto::gate>("gate"),          //
                                                                  field<&SeqStepDto::chance>("chance"),      //
                                                                  field<&SeqStepDto::ratchet>("ratchet"),    //
                                                                  field<&SeqStepDto::nudge>("nudge"),        //
                                                                  field<&SeqStepDto::modValue>("modValue")),
                                         seq_step_field_id);

// Without a matcher, keys are compared with the names in this table, so a new field needs no
// second list.
constexpr auto track_shape = record_shape<SeqTrackDto>("struct SeqTrackDto",                      //
                                                       field<&SeqTrackDto::on>("on"),             //
                                                       field<&SeqTrackDto::length>("length"),     //
                                                       field<&SeqTrackDto::steps>("steps"));

constexpr auto seq_shape = with_matcher(record_shape<SeqDto>("struct SeqDto",                          //
                                                             field<&SeqDto::enabled>("enabled"),      //
                                                             field<&SeqDto::tracks>("tracks"),        //
                                                             field<&SeqDto::division>("division"),    //
                                                             field<&SeqDto::swing>("swing"),          //
                                                             field<&SeqDto::direction>("direction"),  //
                                                             field<&SeqDto::name>("name"),            //
                                                             field<&SeqDto::origin>("origin"),        //
                                                             field<&SeqDto::latch>("latch")),
                                        seq_dto_field_id);

// Starting from a default track means that a missing "steps" keeps the 64 default steps. A
// supplied list replaces them at its own length, so code that indexes steps cannot count on 64.
std::expected<SeqTrackDto, std::string> track_from_json(const nlohmann::json& value) {
    return read_record(value, track_shape, SeqTrackDto{});
}

std::expected<SeqStepDto, std::string> step_from_json(const nlohmann::json& value) {
    return read_record(value, step_shape, SeqStepDto{});
}

}  // namespace

SeqDto default_seq() { return SeqDto{}; }

SeqDto clone_seq_dto(const SeqDto& seq) { return seq; }

SeqStepDto default_step() { return SeqStepDto{}; }

void write_value(JsonWriter& w, const SeqDto& seq) { write_record(w, seq, seq_shape); }
void write_value(JsonWriter& w, const SeqTrackDto& track) { write_record(w, track, track_shape); }
void write_value(JsonWriter& w, const SeqStepDto& step) { write_record(w, step, step_shape); }

void write_seq_json(JsonWriter& w, const SeqDto& seq) { write_value(w, seq); }

void write_seq_member(JsonWriter& w, const SeqDto& seq) {
    w.key("seq");
    write_seq_json(w, seq);
}

std::expected<SeqDto, std::string> seq_from_json(const nlohmann::json& value) { return read_record(value, seq_shape, SeqDto{}); }

// An empty array gives an empty list, not the eight default tracks, and anything but an array is
// an error.
std::expected<std::vector<SeqTrackDto>, std::string> seq_tracks_from_json(const nlohmann::json& value) {
    return list_from_json<SeqTrackDto>(value, track_from_json);
}

std::expected<std::vector<SeqStepDto>, std::string> seq_steps_from_json(const nlohmann::json& value) {
    return list_from_json<SeqStepDto>(value, step_from_json);
}

Status read_into(const nlohmann::json& value, SeqDto& out) { return assign_result(seq_from_json(value), out); }

// The overload that the "tracks" field of seq_shape resolves to. The list is built apart from out,
// so a track that fails midway leaves no half-read list there.
Status read_into(const nlohmann::json& value, std::vector<SeqTrackDto>& out) {
    return assign_result(seq_tracks_from_json(value), out);
}

// Does the same for the "steps" field of track_shape.
Status read_into(const nlohmann::json& value, std::vector<SeqStepDto>& out) {
    return assign_result(seq_steps_from_json(value), out);
}

}  // namespace tamberline::params
