/*
 * Writes an update answer as one JSON object with five fields in a fixed order; keys precede their
 * values, and take() follows the closing brace.
 */
#include "app/update_info_json.hpp"

#include "params/json_writer.hpp"

namespace tamberline::app {

std::string write_update_info_json(const UpdateInfo& info) {
    params::JsonWriter w;
    w.begin_object();
    w.key("current");
    w.string(info.current);
    w.key("latest");
    w.string(info.latest);
    w.key("newer");
    w.boolean(info.newer);
    w.key("url");
    w.string(info.url);
    w.key("notes");
    w.string(info.notes);
    w.end_object();
    return w.take();
}

}  // namespace tamberline::app
