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

// Applies the case to `params` and checks that only the value at its pointer (or inside it,
// for a list) changed, to the expected value.
template <class Value>
void expect_change(SynthParams& params, const ChangeCase<Value>& c) {
    const std::string what = c.name + " = " + described(c.value);
    const nlohmann::json before = written(params);
    const auto result = apply(params, c.name, c.value);
    ASSERT_TRUE(result) << what << ": " << result.error();
    const nlohmann::json after = written(params);
    if (c.pointer.empty()) {
        EXPECT_TRUE(after == before) << what << " changed the record";
        return;
    }
    const nlohmann::json::json_pointer pointer(c.pointer);
    ASSERT_TRUE(after.contains(pointer)) << what << ": no " << c.pointer;
    if (!c.expected.is_null()) {
        EXPECT_TRUE(same_value(after.at(pointer), c.expected))
            << what << ": " << c.pointer << " holds " << after.at(pointer).dump() << ", expected " << c.expected.dump();
    }
    for (const auto& op : nlohmann::json::diff(before, after)) {
        const std::string path = op["path"].get<std::string>();
        EXPECT_TRUE(path == c.pointer || path.starts_with(c.pointer + "/")) << what << " also changed " << path;
    }
}

// Each case on a fresh init patch.
template <class Value>
void expect_changes(const std::vector<ChangeCase<Value>>& cases) {
    for (const auto& c : cases) {
        SynthParams params = default_synth_params();
        expect_change(params, c);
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
