#pragma once
// Helpers of the flat-name tests: a setter's effect is judged on the written JSON, so a test
// sees every value that changed, not only the field it expected.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "params/numeric_params.hpp"
#include "params/synth_params.hpp"
#include "params/text_params.hpp"

namespace tamberline::params::testing {

// A name and value with the one place of the written record that must change (a JSON pointer)
// and what it must then hold (null: not checked here); an empty pointer means the value must
// leave the record as it was.
template <class Value>
struct ChangeCase {
    std::string name;
    Value value;
    std::string pointer;
    nlohmann::json expected;
};
using NumericChange = ChangeCase<float>;
using TextChange = ChangeCase<std::string>;

template <class Value>
struct RefusalCase {
    std::string name;
    Value value;
    std::string error;
};
using NumericRefusal = RefusalCase<float>;
using TextRefusal = RefusalCase<std::string>;

inline nlohmann::json written(const SynthParams& params) { return nlohmann::json::parse(write_synth_params_json(params)); }

// Numbers are compared as the f32 they were written from.
inline bool same_value(const nlohmann::json& found, const nlohmann::json& expected) {
    if (found.is_number() && expected.is_number())
        return static_cast<float>(found.get<double>()) == static_cast<float>(expected.get<double>());
    return found == expected;
}

inline Status apply(SynthParams& params, std::string_view name, float value) {
    return apply_numeric_param(params, name, value);
}
inline Status apply(SynthParams& params, std::string_view name, const std::string& value) {
    return apply_text_param(params, name, value);
}

inline std::string described(float value) { return std::to_string(value); }
inline std::string described(const std::string& value) { return '"' + value + '"'; }

// Whether the two trees are the same everywhere outside the place `pointer` names.
inline bool equal_elsewhere(const nlohmann::json& a, const nlohmann::json& b, const nlohmann::json::json_pointer& pointer) {
    if (pointer.empty()) return true;
    const nlohmann::json* x = &a;
    const nlohmann::json* y = &b;
    // Every container on the way to the place must match in all its other members.
    std::vector<std::string> tokens;
    for (auto p = pointer; !p.empty(); p = p.parent_pointer()) tokens.insert(tokens.begin(), p.back());
    for (const std::string& token : tokens) {
        if (x->type() != y->type() || !x->is_structured()) return false;
        if (x->is_object()) {
            if (x->size() != y->size()) return false;
            for (auto it = x->begin(); it != x->end(); ++it)
                if (it.key() != token && (!y->contains(it.key()) || y->at(it.key()) != it.value())) return false;
            if (!x->contains(token) || !y->contains(token)) return x->contains(token) == y->contains(token);
            x = &x->at(token);
            y = &y->at(token);
        } else {
            const std::size_t index = std::stoul(token);
            if (x->size() != y->size() || index >= x->size()) return false;
            for (std::size_t i = 0; i < x->size(); ++i)
                if (i != index && (*x)[i] != (*y)[i]) return false;
            x = &(*x)[index];
            y = &(*y)[index];
        }
    }
    return true;
}

// Applies the case to `params`, whose written form is `before`, and checks that only the value
// at its pointer (or inside it, for a list) changed, to the expected value. Returns the written
// form after the change.
template <class Value>
nlohmann::json expect_change(SynthParams& params, const ChangeCase<Value>& c, const nlohmann::json& before) {
    const std::string what = c.name + " = " + described(c.value);
    const auto result = apply(params, c.name, c.value);
    if (!result) {
        ADD_FAILURE() << what << ": " << result.error();
        return before;
    }
    nlohmann::json after = written(params);
    if (c.pointer.empty()) {
        EXPECT_TRUE(after == before) << what << " changed the record";
        return after;
    }
    const nlohmann::json::json_pointer pointer(c.pointer);
    if (!after.contains(pointer)) {
        ADD_FAILURE() << what << ": no " << c.pointer;
        return after;
    }
    if (!c.expected.is_null()) {
        EXPECT_TRUE(same_value(after.at(pointer), c.expected))
            << what << ": " << c.pointer << " holds " << after.at(pointer).dump() << ", expected " << c.expected.dump();
    }
    // Only a mismatch pays for the full difference that names the other places.
    if (!equal_elsewhere(before, after, pointer)) {
        for (const auto& op : nlohmann::json::diff(before, after)) {
            const std::string path = op["path"].get<std::string>();
            EXPECT_TRUE(path == c.pointer || path.starts_with(c.pointer + "/")) << what << " also changed " << path;
        }
    }
    return after;
}

template <class Value>
void expect_change(SynthParams& params, const ChangeCase<Value>& c) {
    expect_change(params, c, written(params));
}

// The cases one after another on one record.
template <class Value>
void expect_changes_in_turn(SynthParams& params, const std::vector<ChangeCase<Value>>& cases) {
    nlohmann::json tree = written(params);
    for (const auto& c : cases) tree = expect_change(params, c, tree);
}

// Each case on a fresh init patch.
template <class Value>
void expect_changes(const std::vector<ChangeCase<Value>>& cases) {
    const nlohmann::json init = written(default_synth_params());
    for (const auto& c : cases) {
        SynthParams params = default_synth_params();
        expect_change(params, c, init);
    }
}

// Each refusal on `start`: the exact message, and the record as it was.
template <class Value>
void expect_refusals(const std::vector<RefusalCase<Value>>& cases, const SynthParams& start = default_synth_params()) {
    for (const auto& c : cases) {
        SynthParams params = start;
        const auto result = apply(params, c.name, c.value);
        if (result) {
            ADD_FAILURE() << c.name << " = " << described(c.value) << " was taken, expected " << c.error;
            continue;
        }
        EXPECT_EQ(result.error(), c.error) << c.name << " = " << described(c.value);
        EXPECT_TRUE(params == start) << c.name << " = " << described(c.value) << " changed the record";
    }
}

}  // namespace tamberline::params::testing

namespace tamberline::params::testing {

// A clamped field: a value below its range and the bound it becomes, and the same above. A
// field with only a lower bound has no `above`.
struct ClampEnds {
    std::string name;
    std::string pointer;
    float below;
    float lowest;
    std::optional<float> above = std::nullopt;
    float highest = 0.0f;
};

inline std::vector<NumericChange> both_ends(const std::vector<ClampEnds>& clamps) {
    std::vector<NumericChange> cases;
    for (const auto& c : clamps) {
        cases.push_back({c.name, c.below, c.pointer, c.lowest});
        if (c.above) cases.push_back({c.name, *c.above, c.pointer, c.highest});
    }
    return cases;
}

}  // namespace tamberline::params::testing
