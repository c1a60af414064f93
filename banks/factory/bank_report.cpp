/*
 * Turns a build's result into one JSON object with its keys in a fixed order. Each key is followed
 * directly by its value, and the text is taken only once the object is closed.
 */
#include "banks/factory/bank_report.hpp"

#include "params/json_writer.hpp"

namespace tamberline::banks {

std::string write_bank_report(const BankReport& report) {
    params::JsonWriter w;
    w.begin_object();
    w.key("banks");
    w.unsigned_integer(report.banks);
    w.key("written");
    w.unsigned_integer(report.written);
    w.key("errors");
    w.begin_array();
    for (const std::string& error : report.errors) w.string(error);
    w.end_array();
    w.key("mappedPerPatch");
    w.unsigned_integer(report.mappedPerPatch);
    w.key("outDir");
    w.string(report.outDir);
    w.end_object();
    return w.take();
}

}  // namespace tamberline::banks
