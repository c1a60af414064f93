#pragma once
// One table per record lists its fields in declaration order; the record's writer and reader
// both walk it, so key order, positions and required keys cannot drift apart.
//
// Reading follows one rule set for every record: an object is read by key in the tree's
// (bytewise ascending) key order, unknown keys skipped, the first failure wins, then missing
// required keys are named in declaration order; an array is read by position, a missing
// required position or a surplus element failing with the length message.
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "params/json_reader.hpp"
#include "params/json_writer.hpp"

namespace tamberline::params {

template <class Record>
struct Field {
    std::string_view key;
    Status (*read)(const nlohmann::json&, Record&);
    void (*write)(JsonWriter&, const Record&);
    bool required = false;
    std::string_view alias = {};  // a second key accepted for the same field on reading
    // The member itself when it is a float or a flag, so that tables of names can address it.
    float Record::*number = nullptr;
    bool Record::*flag = nullptr;
};

namespace detail {
template <class MemberPointer>
struct member_owner;
template <class Owner, class Value>
struct member_owner<Value Owner::*> {
    using type = Owner;
    using value = Value;
};
}  // namespace detail

// A field read and written by the overloads of its kind (read_into, write_value).
template <auto Member, class Record = typename detail::member_owner<decltype(Member)>::type>
constexpr Field<Record> field(std::string_view key, bool required = false, std::string_view alias = {}) {
    Field<Record> f{key,
                    [](const nlohmann::json& value, Record& record) { return read_into(value, record.*Member); },
                    [](JsonWriter& w, const Record& record) { write_value(w, record.*Member); },
                    required,
                    alias};
    using Value = typename detail::member_owner<decltype(Member)>::value;
    if constexpr (std::is_same_v<Value, float>) f.number = Member;
    if constexpr (std::is_same_v<Value, bool>) f.flag = Member;
    return f;
}

template <auto Member>
constexpr auto required_field(std::string_view key) {
    return field<Member>(key, true);
}

template <class Record, std::size_t N>
struct RecordShape {
    std::string_view kind;  // expected-kind name: "struct FxDto"
    std::array<Field<Record>, N> fields;
    // Maps an object key to its field's place, N for a key that is no field. When null, the
    // keys and aliases of the table are compared exactly.
    std::size_t (*match)(std::string_view key) = nullptr;

    std::size_t find(std::string_view key) const {
        if (match) return match(key);
        for (std::size_t i = 0; i < N; ++i)
            if (fields[i].key == key || (!fields[i].alias.empty() && fields[i].alias == key)) return i;
        return N;
    }
};

template <class Record, class... Fields>
constexpr RecordShape<Record, sizeof...(Fields)> record_shape(std::string_view kind, Fields... fields) {
    return {kind, {fields...}};
}

template <class Record, std::size_t N>
constexpr RecordShape<Record, N> with_matcher(RecordShape<Record, N> shape, std::size_t (*match)(std::string_view)) {
    shape.match = match;
    return shape;
}

// Writes the record as one object, every field in declaration order.
template <class Record, std::size_t N>
void write_record(JsonWriter& w, const Record& record, const RecordShape<Record, N>& shape) {
    w.begin_object();
    for (const auto& f : shape.fields) {
        w.key(f.key);
        f.write(w, record);
    }
    w.end_object();
}

// Reads a record in its object or array form. `record` starts as the values that missing
// optional keys take; it is returned only when the whole read succeeds.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_record(const nlohmann::json& value, const RecordShape<Record, N>& shape,
                                               Record record) {
    if (value.is_object()) {
        std::array<bool, N> seen{};
        for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
            const std::size_t i = shape.find(key);
            if (i >= N) continue;
            const auto& f = shape.fields[i];
            if (seen[i]) return std::unexpected(duplicate_field(f.key));
            seen[i] = true;
            if (auto status = f.read(member, record); !status) return std::unexpected(std::move(status.error()));
        }
        for (std::size_t i = 0; i < N; ++i)
            if (shape.fields[i].required && !seen[i]) return std::unexpected(missing_field(shape.fields[i].key));
        return record;
    }
    if (value.is_array()) {
        const auto& elements = value.get_ref<const nlohmann::json::array_t&>();
        for (std::size_t i = 0; i < N; ++i) {
            if (i < elements.size()) {
                if (auto status = shape.fields[i].read(elements[i], record); !status)
                    return std::unexpected(std::move(status.error()));
            } else if (shape.fields[i].required) {
                std::string expected(shape.kind);
                expected += " with ";
                expected += std::to_string(N);
                expected += " elements";
                return std::unexpected(invalid_length(i, expected));
            }
        }
        if (elements.size() > N) return std::unexpected(invalid_length(elements.size(), "fewer elements in array"));
        return record;
    }
    return std::unexpected(invalid_type(value, shape.kind));
}

// A JSON array read element by element; the first failing element fails the whole list.
template <class Record, class ElementReader>
std::expected<std::vector<Record>, std::string> list_from_json(const nlohmann::json& value, ElementReader read_element) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<Record> list;
    list.reserve(value.size());
    for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
        auto record = read_element(element);
        if (!record) return std::unexpected(std::move(record.error()));
        list.push_back(std::move(*record));
    }
    return list;
}

}  // namespace tamberline::params
