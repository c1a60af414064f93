#pragma once
// The answer of a conversion: what was written where, and what could not be.
#include <cstdint>
#include <string>
#include <vector>

namespace tamberline::banks::hydra {

struct BankReport {
    std::uint64_t banks = 0;
    std::uint64_t written = 0;
    std::vector<std::string> errors;
    std::uint64_t mappedPerPatch = 0;
    std::string outDir;
};

// {"banks":..,"written":..,"errors":[..],"mappedPerPatch":..,"outDir":".."}, compact.
std::string write_bank_report(const BankReport& report);

}  // namespace tamberline::banks::hydra
