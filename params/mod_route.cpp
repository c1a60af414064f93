/*
 * Builds modulation routes and converts them to and from JSON, with one table of keys serving both
 * the list reader and the writer.
 */
#include "params/mod_route.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

constexpr auto mod_shape = record_shape<ModDto>("struct ModDto",                      //
                                                required_field<&ModDto::source>("source"),  //
                                                required_field<&ModDto::dest>("dest"),      //
                                                required_field<&ModDto::amount>("amount"));

// Since all three keys are required, the default-built ModDto is just a starting value and
// supplies nothing to a route that reads successfully.
std::expected<ModDto, std::string> mod_from_json(const nlohmann::json& value) { return read_record(value, mod_shape, ModDto{}); }

}  // namespace

ModDto new_mod_route(std::string source, std::string dest, float amount) {
    // Aggregate initialisation follows the declaration order in ModDto; both names are strings, so
    // swapping them would still compile.
    return ModDto{std::move(source), std::move(dest), amount};
}

std::expected<std::vector<ModDto>, std::string> mods_from_json(const nlohmann::json& value) {
    return list_from_json<ModDto>(value, mod_from_json);
}

void write_value(JsonWriter& w, const ModDto& route) { write_record(w, route, mod_shape); }

Status read_into(const nlohmann::json& value, std::vector<ModDto>& out) { return assign_result(mods_from_json(value), out); }

}  // namespace tamberline::params
