#pragma once
// A conversion answers the same report as a factory bank build.
#include "banks/factory/bank_report.hpp"

namespace tamberline::banks::hydra {

using banks::BankReport;
using banks::write_bank_report;

}  // namespace tamberline::banks::hydra
