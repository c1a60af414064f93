#pragma once
// The result of one bank build, answered to the page after a factory rebuild.
#include <cstdint>
#include <string>
#include <vector>

namespace tamberline::banks {

struct BankReport {
    std::uint64_t banks = 0;
    std::uint64_t written = 0;
    std::vector<std::string> errors;
    std::uint64_t mappedPerPatch = 0;
    std::string outDir;
};

// {"banks":…,"written":…,"errors":[…],"mappedPerPatch":…,"outDir":"…"}, compact; the texts
// must be UTF-8.
std::string write_bank_report(const BankReport& report);

}  // namespace tamberline::banks
