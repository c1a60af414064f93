#pragma once
// Compact JSON text of the parameter records, written straight into one growing buffer.
// The same record always gives the same text, character for character.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamberline::params {

// Appends the shortest decimal text that reads back as the same f32 ("0.1", "64.0", "1e-7",
// "1e+13"); NaN and infinities become null.
void append_f32_text(std::string& out, float value);
// The same layout for a double, shortest digits of the double (used to describe parsed numbers).
void append_f64_text(std::string& out, double value);
// Appends a JSON string literal, quotes included, with the escapes the parameter text uses.
void append_json_string(std::string& out, std::string_view text);

std::string f32_text(float value);

// Writes one JSON document. Separating commas are placed automatically: a value or key that
// follows a finished value in the same container gets one.
class JsonWriter {
public:
    JsonWriter();

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Writes the comma when needed, the quoted key and the colon; the member's value follows.
    void key(std::string_view name);

    void number(float value);
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    void boolean(bool value);
    void null();
    void string(std::string_view text);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    bool need_comma_ = false;
};

// The value writers of the field kinds; the record writers are declared beside each record.
inline void write_value(JsonWriter& w, float v) { w.number(v); }
inline void write_value(JsonWriter& w, bool v) { w.boolean(v); }
inline void write_value(JsonWriter& w, std::uint8_t v) { w.unsigned_integer(v); }
inline void write_value(JsonWriter& w, std::uint64_t v) { w.unsigned_integer(v); }
inline void write_value(JsonWriter& w, std::int32_t v) { w.signed_integer(v); }
inline void write_value(JsonWriter& w, const std::string& v) { w.string(v); }

// A list is an array of its elements, whatever their kind.
template <class T>
void write_value(JsonWriter& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& element : list) write_value(w, element);
    w.end_array();
}

}  // namespace tamberline::params
