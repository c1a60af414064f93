#pragma once
// The settings of the arpeggiator, whose tempo also clocks the step sequencer. The struct
// starts at its init-patch values.
#include <cstdint>
#include <string>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

struct ArpDto {
    bool enabled = false;
    bool latch = false;
    std::uint64_t division = 10;
    std::string octaveMode = "up";
    std::uint8_t octaveRange = 1;
    float gate = 75.0f;
    std::string mode = "up";
    std::uint8_t length = 0;
    float tempo = 120.0f;
    float swing = 50.0f;
    float ratchet = 0.0f;
    float chance = 0.0f;

    bool operator==(const ArpDto&) const = default;
};

// Writes the member "arp" of the enclosing object.
void write_arp_json(JsonWriter& w, const ArpDto& arp);
// Every key is required.
std::expected<ArpDto, std::string> arp_from_json(const nlohmann::json& value);

void write_value(JsonWriter& w, const ArpDto& arp);
Status read_into(const nlohmann::json& value, ArpDto& out);

}  // namespace tamberline::params
