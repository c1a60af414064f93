#pragma once
// The voice's signal path after its sources: the digital multimode filter, the analog-model
// filter and the amplifier. The structs start at their init-patch values.
#include <array>
#include <string>
#include <string_view>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct DFilterDto {
    std::string kind = "lpStn12";
    float morphDrive = 0.0f;
    float cutoff = 128.0f;
    float reso = 0.0f;
    float envAmt = 0.0f;
    float lfoAmt = 0.0f;
    float keytrack = 0.0f;
    float level = 64.0f;
    std::string drivePos = "pre";
    bool on = true;

    bool operator==(const DFilterDto&) const = default;
};

struct AFilterDto {
    std::string model = "mini";
    float preDrive = 16.0f;
    float cutoff = 128.0f;
    float reso = 0.0f;
    float envAmt = 0.0f;
    float lfoAmt = 0.0f;
    float keytrack = 100.0f;
    bool on = true;

    bool operator==(const AFilterDto&) const = default;
};

struct VcaDto {
    float oscsLevel = 128.0f;
    float vcaLevel = 128.0f;
    float initialLevel = 0.0f;
    float lfo3Amount = 0.0f;
    float velocityEnv = 64.0f;
    float polyat = 0.0f;

    bool operator==(const VcaDto&) const = default;
};

struct DigitalFilterKind {
    std::string_view key;
    std::string_view label;
};

// The digital filter's kinds; the row is the kind's code in the engine.
inline constexpr std::array<DigitalFilterKind, 18> DIGITAL_FILTER_KINDS{{
    {"semLpBpHp", "SEM LP-BP-HP"},
    {"semLpNoHp", "SEM LP-NO-HP"},
    {"hpMs20", "HP MS20"},
    {"hp3Ler", "HP 3-Ler"},
    {"hpStn12", "HP Stn12"},
    {"bp3Ler", "BP 3-Ler"},
    {"bpStn12", "BP Stn12"},
    {"lpLdr12", "LP Ldr12"},
    {"lpLdr24", "LP Ldr24"},
    {"lpFat12", "LP Fat12"},
    {"lpFat24", "LP Fat24"},
    {"lpGate", "LP Gate"},
    {"lpMs20", "LP MS20"},
    {"lp3Ler", "LP 3-Ler"},
    {"lpStn12", "LP Stn12"},
    {"lp1Pole", "LP 1Pole"},
    {"lp8Pole", "LP 8Pole"},
    {"vowel", "Vowel"},
}};

// Write the members "dfilter", "afilter" and "vca" of the enclosing object.
void write_dfilter_json(JsonWriter& w, const DFilterDto& filter);
void write_afilter_json(JsonWriter& w, const AFilterDto& filter);
void write_vca_json(JsonWriter& w, const VcaDto& vca);

// Every key is required except `on` (true) of both filters and `model` ("mini").
std::expected<DFilterDto, std::string> dfilter_from_json(const nlohmann::json& value);
std::expected<AFilterDto, std::string> afilter_from_json(const nlohmann::json& value);
std::expected<VcaDto, std::string> vca_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const DFilterDto& filter);
void write_value(JsonWriter& w, const AFilterDto& filter);
void write_value(JsonWriter& w, const VcaDto& vca);
Status read_into(const nlohmann::json& value, DFilterDto& out);
Status read_into(const nlohmann::json& value, AFilterDto& out);
Status read_into(const nlohmann::json& value, VcaDto& out);

}  // namespace tamberline::params
