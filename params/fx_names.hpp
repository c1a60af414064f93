#pragma once
// The flat names of the effects: "fx" and an FxDto field's name with its first letter in upper
// case (fxReverbMix sets reverbMix). Every float field is a numeric name, every flag a switch.
#include <string_view>

#include "params/fx.hpp"
#include "params/value_rules.hpp"

namespace tamberline::params {

struct FxNumber {
    float FxDto::*member;
    ValueRule rule;
};

// Null when the name is no numeric effect name.
const FxNumber* find_fx_number(std::string_view name);
// Null when the name is no effect switch (fxChorusOn).
bool FxDto::*find_fx_switch(std::string_view name);

}  // namespace tamberline::params
