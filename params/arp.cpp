/*
 * Converts the arpeggiator settings to and from JSON through one table that pairs each ArpDto
 * member with its key. The writer and the reader both take that table, so a key is spelled once
 * and a renamed key changes in both directions together. Reading runs through arp_from_json, and
 * read_into hands its result on to a record the caller already holds.
 */
#include "params/arp.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// All rows are required ones, unlike the envelope's, so the init-patch values of ArpDto do not
// stand in for an absent key.
constexpr auto arp_shape = record_shape<ArpDto>("struct ArpDto",                                  //
                                                required_field<&ArpDto::enabled>("enabled"),         //
                                                required_field<&ArpDto::latch>("latch"),             //
                                                required_field<&ArpDto::division>("division"),       //
                                                required_field<&ArpDto::octaveMode>("octaveMode"),   //
                                                required_field<&ArpDto::octaveRange>("octaveRange"),  //
                                                required_field<&ArpDto::gate>("gate"),               //
                                                required_field<&ArpDto::mode>("mode"),               //
                                                required_field<&ArpDto::length>("length"),           //
                                                required_field<&ArpDto::tempo>("tempo"),             //
                                                required_field<&ArpDto::swing>("swing"),             //
                                                required_field<&ArpDto::ratchet>("ratchet"),         //
                                                required_field<&ArpDto::chance>("chance"));

}  // namespace

void write_value(JsonWriter& w, const ArpDto& arp) { write_record(w, arp, arp_shape); }

// The key has to go out before its value, and the writer must be inside an open object.
void write_arp_json(JsonWriter& w, const ArpDto& arp) {
    w.key("arp");
    write_value(w, arp);
}

std::expected<ArpDto, std::string> arp_from_json(const nlohmann::json& value) { return read_record(value, arp_shape, ArpDto{}); }

// The value is parsed into a separate ArpDto first; the parser itself never works on `out`.
Status read_into(const nlohmann::json& value, ArpDto& out) { return assign_result(arp_from_json(value), out); }

}  // namespace tamberline::params
