/*
 * Converts the two filters and the amplifier to and from JSON, each through its own table of keys.
 * A table serves both write_value and the matching _from_json function, so the written and the
 * expected keys stay the same. The write_*_json functions put a member name in front of the
 * record, while write_value emits the record alone. The read_into overloads reuse the _from_json
 * functions, which leaves one parsing path per record.
 */
#include "params/filter_amp.hpp"

#include "params/record_fields.hpp"

namespace tamberline::params {
namespace {

// Only `on` may be absent, and the filter then counts as switched on. The initial values of the
// other members, such as cutoff 128 or level 64, describe a new patch and do not fill gaps in a
// stored one. Turning a required row into an optional one makes its initial value part of how
// stored patches load.
constexpr auto dfilter_shape = record_shape<DFilterDto>("struct DFilterDto",                               //
                                                        required_field<&DFilterDto::kind>("kind"),            //
                                                        required_field<&DFilterDto::morphDrive>("morphDrive"),  //
                                                        required_field<&DFilterDto::cutoff>("cutoff"),        //
                                                        required_field<&DFilterDto::reso>("reso"),            //
                                                        required_field<&DFilterDto::envAmt>("envAmt"),        //
                                                        required_field<&DFilterDto::lfoAmt>("lfoAmt"),        //
                                                        required_field<&DFilterDto::keytrack>("keytrack"),    //
                                                        required_field<&DFilterDto::level>("level"),          //
                                                        required_field<&DFilterDto::drivePos>("drivePos"),    //
                                                        field<&DFilterDto::on>("on"));

// Two rows are optional here: an object without `model` and `on` reads as an enabled "mini". The
// rest must be present, so keytrack's initial 100 is not used for an object that lacks it.
constexpr auto afilter_shape = record_shape<AFilterDto>("struct AFilterDto",                             //
                                                        field<&AFilterDto::model>("model"),                 //
                                                        required_field<&AFilterDto::preDrive>("preDrive"),  //
                                                        required_field<&AFilterDto::cutoff>("cutoff"),      //
                                                        required_field<&AFilterDto::reso>("reso"),          //
                                                        required_field<&AFilterDto::envAmt>("envAmt"),      //
                                                        required_field<&AFilterDto::lfoAmt>("lfoAmt"),      //
                                                        required_field<&AFilterDto::keytrack>("keytrack"),  //
                                                        field<&AFilterDto::on>("on"));

// Has no optional row, so an object with five of the six keys is refused rather than completed
// from VcaDto.
constexpr auto vca_shape = record_shape<VcaDto>("struct VcaDto",                                   //
                                                required_field<&VcaDto::oscsLevel>("oscsLevel"),      //
                                                required_field<&VcaDto::vcaLevel>("vcaLevel"),        //
                                                required_field<&VcaDto::initialLevel>("initialLevel"),  //
                                                required_field<&VcaDto::lfo3Amount>("lfo3Amount"),    //
                                                required_field<&VcaDto::velocityEnv>("velocityEnv"),  //
                                                required_field<&VcaDto::polyat>("polyat"));

}  // namespace

// These overloads share one name and are chosen by the record's type, which ties each record to
// its own table. A record passed here is written without a member name, so the caller must have
// put the writer where a value may stand.
void write_value(JsonWriter& w, const DFilterDto& filter) { write_record(w, filter, dfilter_shape); }
void write_value(JsonWriter& w, const AFilterDto& filter) { write_record(w, filter, afilter_shape); }
void write_value(JsonWriter& w, const VcaDto& vca) { write_record(w, vca, vca_shape); }

// The name and the record are two steps of one member: nothing may be written between them, or the
// name would be paired with the wrong value. The two functions below follow the same order.
void write_dfilter_json(JsonWriter& w, const DFilterDto& filter) {
    w.key("dfilter");
    write_value(w, filter);
}

void write_afilter_json(JsonWriter& w, const AFilterDto& filter) {
    w.key("afilter");
    write_value(w, filter);
}

void write_vca_json(JsonWriter& w, const VcaDto& vca) {
    w.key("vca");
    write_value(w, vca);
}

// The DFilterDto{} passed in supplies `on` = true when the key is missing.
std::expected<DFilterDto, std::string> dfilter_from_json(const nlohmann::json& value) {
    return read_record(value, dfilter_shape, DFilterDto{});
}

// Here the starting record supplies both optional members, so changing the initial `model` in
// AFilterDto also changes how objects without that key are read.
std::expected<AFilterDto, std::string> afilter_from_json(const nlohmann::json& value) {
    return read_record(value, afilter_shape, AFilterDto{});
}

std::expected<VcaDto, std::string> vca_from_json(const nlohmann::json& value) { return read_record(value, vca_shape, VcaDto{}); }

// In these three the reader returns a separate record or an error before `out` comes into play, so
// no half-read filter is built up inside `out`.
Status read_into(const nlohmann::json& value, DFilterDto& out) { return assign_result(dfilter_from_json(value), out); }
Status read_into(const nlohmann::json& value, AFilterDto& out) { return assign_result(afilter_from_json(value), out); }
Status read_into(const nlohmann::json& value, VcaDto& out) { return assign_result(vca_from_json(value), out); }

}  // namespace tamberline::params
