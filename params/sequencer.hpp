#pragma once
// The step sequencer: tracks of steps and the settings the tracks share. The same record is the
// body of a stored sequence. The structs start at the init sequence, track and step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct SeqStepDto {
    bool on = false;
    float note = 0.0f;
    float velocity = 0.8f;
    float gate = 60.0f;
    float chance = 100.0f;
    float ratchet = 1.0f;
    float nudge = 0.0f;
    float modValue = 0.0f;

    bool operator==(const SeqStepDto&) const = default;
};

struct SeqTrackDto {
    bool on = false;
    std::uint64_t length = 16;
    std::vector<SeqStepDto> steps = std::vector<SeqStepDto>(64);

    bool operator==(const SeqTrackDto&) const = default;
};

struct SeqDto {
    bool enabled = false;
    std::vector<SeqTrackDto> tracks = std::vector<SeqTrackDto>(8);
    std::uint64_t division = 10;
    float swing = 50.0f;
    std::string direction = "forward";
    std::string name;
    std::string origin;
    bool latch = false;

    bool operator==(const SeqDto&) const = default;
};

SeqDto default_seq();
// An independent copy, every track with all its steps.
SeqDto clone_seq_dto(const SeqDto& seq);
SeqStepDto default_step();

// Place of a key's field in declaration order, or 8 for a key that names no field. Exact match.
std::size_t seq_dto_field_id(std::string_view key);
std::size_t seq_step_field_id(std::string_view key);

// Writes the member "seq" of the enclosing object.
void write_seq_member(JsonWriter& w, const SeqDto& seq);
// Writes the record alone, as one object.
void write_seq_json(JsonWriter& w, const SeqDto& seq);

// Every key of the three records is optional, a missing one taking its init value.
std::expected<SeqDto, std::string> seq_from_json(const nlohmann::json& value);
std::expected<std::vector<SeqTrackDto>, std::string> seq_tracks_from_json(const nlohmann::json& value);
std::expected<std::vector<SeqStepDto>, std::string> seq_steps_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const SeqDto& seq);
void write_value(JsonWriter& w, const SeqTrackDto& track);
void write_value(JsonWriter& w, const SeqStepDto& step);
Status read_into(const nlohmann::json& value, SeqDto& out);
Status read_into(const nlohmann::json& value, std::vector<SeqTrackDto>& out);
Status read_into(const nlohmann::json& value, std::vector<SeqStepDto>& out);

}  // namespace tamberline::params
