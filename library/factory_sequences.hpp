#pragma once
// The 500 factory step-sequencer patterns, 25 per genre, generated from the genre styles by a
// seeded generator: every run gives the same patterns in the same order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "params/sequencer.hpp"

namespace tamberline::library {

struct FactorySequence {
    std::string name;
    std::string genre;
    params::SeqDto seq;
};

using FactorySequenceBank = std::vector<FactorySequence>;

inline constexpr std::size_t sequences_per_genre = 25;

// Built by the first caller (others wait for it), then shared read-only for the process's life.
const FactorySequenceBank& factory_sequence_bank();

// A new bank, genre by genre, entry g * 25 + i.
FactorySequenceBank build_factory_sequences();

// The entry index of an id "factory:<digits>" (one leading "+" and leading zeros allowed, the value
// within 64 bits); nullopt when the part after the prefix is no such number.
std::optional<std::uint64_t> factory_sequence_index(std::string_view id);

std::string factory_sequence_id(std::size_t index);

}  // namespace tamberline::library
