/*
 * Turns a number as sent into the one to store, or refuses it: the rule's settling applies first,
 * then rounding, then a finiteness check on the result. NaN goes out at the start, since a switch
 * would otherwise read it as off.
 */
#include "params/value_rules.hpp"

#include <algorithm>
#include <cmath>

namespace tamberline::params {
namespace {

std::string not_finite(float value) {
    std::string out = "value must be a finite number, not ";
    out += std::isnan(value) ? "nan" : value > 0.0f ? "inf" : "-inf";
    return out;
}

}  // namespace

std::expected<float, std::string> settle(const ValueRule& rule, float value) {
    if (std::isnan(value)) return std::unexpected(not_finite(value));
    float settled = value;
    switch (rule.settling) {
        case Settling::on_off: return value > 0.5f ? 1.0f : 0.0f;
        case Settling::clamp: settled = std::clamp(value, rule.lo, rule.hi); break;
        case Settling::magnitude: settled = std::min(std::fabs(value), rule.hi); break;
        case Settling::degree_of_octave:
            if (!std::isfinite(value)) return std::unexpected(not_finite(value));
            settled = std::fmod(std::round(value), 12.0f);
            // fmod keeps the sign of its first operand: -1 stays -1 and becomes 11 here.
            if (settled < 0.0f) settled += 12.0f;
            break;
    }
    if (rule.whole == Whole::nearest) settled = std::round(settled);
    if (rule.whole == Whole::toward_zero) settled = std::trunc(settled);
    // Infinity gets this far only where no finite bound stopped it.
    if (!std::isfinite(settled)) return std::unexpected(not_finite(value));
    return settled;
}

}  // namespace tamberline::params
