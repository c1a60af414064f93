#pragma once
// Helpers shared by the record tests: reading from text, error tables, array forms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "params/json_text.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params::testing {

struct ErrorCase {
    std::string input;
    std::string error;
};

inline nlohmann::json tree_of(std::string_view text) {
    auto tree = parse_json_text(text);
    EXPECT_TRUE(tree) << text << ": " << tree.error();
    return tree ? *tree : nlohmann::json();
}

// Reads the text with the reader and fails the test when the read fails.
template <class Reader>
auto read_ok(Reader read, std::string_view text) {
    auto result = read(tree_of(text));
    EXPECT_TRUE(result) << text << ": " << (result ? std::string() : result.error());
    return result.value_or(typename decltype(result)::value_type{});
}

template <class Reader>
void expect_read_errors(Reader read, std::initializer_list<ErrorCase> cases) {
    for (const auto& c : cases) {
        auto result = read(tree_of(c.input));
        if (result)
            ADD_FAILURE() << c.input << ": read without error, expected " << c.error;
        else
            EXPECT_EQ(result.error(), c.error) << c.input;
    }
}

// A JSON array of `count` copies of `element`.
inline std::string repeated(std::string_view element, std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += element;
    }
    return out + "]";
}

// The record's own JSON text, as its value writer gives it.
template <class Record>
std::string value_text(const Record& record) {
    JsonWriter w;
    write_value(w, record);
    return w.take();
}

// The array form of written text: each object becomes the array of its values in written
// (declaration) order; `deep` does the same inside every nested value.
inline nlohmann::ordered_json array_form(const nlohmann::ordered_json& value, bool deep) {
    if (value.is_object()) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& [key, member] : value.items()) out.push_back(deep ? array_form(member, true) : member);
        return out;
    }
    if (value.is_array() && deep) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& element : value) out.push_back(array_form(element, true));
        return out;
    }
    return value;
}

// The object text with one member set (added or replaced), written in declaration order.
inline std::string with_member(std::string_view object_text, const char* key, nlohmann::ordered_json value) {
    auto object = nlohmann::ordered_json::parse(object_text);
    object[key] = std::move(value);
    return object.dump();
}

// The record's array form with one element more than it has fields.
template <class Record>
std::string one_element_too_many(const Record& record) {
    auto array = array_form(nlohmann::ordered_json::parse(value_text(record)), false);
    array.push_back(0);
    return array.dump();
}

// Reads the record back from the array form of its own text.
template <class Record, class Reader>
void expect_array_form_reads_back(const Record& record, Reader read, bool deep) {
    const auto text = array_form(nlohmann::ordered_json::parse(value_text(record)), deep).dump();
    auto back = read(nlohmann::json::parse(text));
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_TRUE(*back == record) << text;
}

}  // namespace tamberline::params::testing
