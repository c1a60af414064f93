#pragma once
// The factory bank generator: the authored presets expanded into 2000 entries in seven families,
// then one final pass. Deterministic: a fixed-seed generator, hashes of names and positions, and
// the wavetable catalog (its size and names) are all that vary an entry. Every phase is a plain
// function over its inputs so that it can be checked on its own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "banks/factory/preset_spec.hpp"
#include "host/wavetable_catalog.hpp"

namespace tamberline::banks {

inline constexpr std::size_t factory_bank_size = 2000;

// The generator's 64-bit linear congruential state.
inline constexpr std::uint64_t factory_bank_seed = 0x54414D4245524C53ull;  // "TAMBERLS"
inline constexpr std::uint64_t factory_bank_state_step = 0x9E3779B97F4A7C15ull;

// Advances `state` and answers a draw in [0, 1].
float next_unit(std::uint64_t& state);

// Carrier mask of row i mod 144 of the FM mode table, and its complement.
struct SlotMasks {
    std::array<bool, 8> on{};
    std::array<bool, 8> off{};
};
SlotMasks oscillator_slot_masks(std::uint64_t row);

// The wavetables the bank may pick: one "wt:N" reference per catalog entry, and their names.
struct WavetableChoice {
    const std::vector<std::string>* refs;     // never empty
    const host::WavetableCatalog* catalog;

    // refs[(i * stride) mod size], borrowed from the list.
    std::string_view by_stride(std::uint64_t i) const;
    // The catalog name a "wt:N" source stands for, else the source itself.
    std::string display_name(std::string_view source) const;
};
// The process's catalog and reference list, built on first use.
WavetableChoice process_wavetable_choice();
// First of 389, 397, 401, 409, 419, 421 coprime with n, else 1.
std::uint64_t wavetable_stride(std::uint64_t n);

std::string_view wavetable_by_stride(std::uint64_t i);
std::string source_display_name(std::string_view source);

// Entry hash of the final pass.
std::uint32_t final_pass_hash(std::string_view name);

// Names given by the stack rounds and layered pairs, checked for repeats.
using NameRegister = std::unordered_set<std::string>;

// Each phase appends its entries; `state` is the bank state of the draws, advanced once per entry.
void append_stack_rounds(const std::vector<PresetSpec>& specs, const WavetableChoice& tables, std::uint64_t& state,
                         NameRegister& names, std::vector<BankEntry>& out);
void append_layered_pairs(const std::vector<PresetSpec>& specs, std::uint64_t& state, NameRegister& names,
                          std::vector<BankEntry>& out);
void append_complex_family(const WavetableChoice& tables, std::vector<BankEntry>& out);
void append_noisy_family(const WavetableChoice& tables, std::vector<BankEntry>& out);
void append_super_family(const WavetableChoice& tables, std::vector<BankEntry>& out);
void append_gfx_family(std::vector<BankEntry>& out);
void append_pure_analog_family(std::vector<BankEntry>& out);
void apply_final_pass(std::vector<BankEntry>& entries);

// All phases in order over the authored list and the process's catalog.
std::vector<BankEntry> build_factory_bank();
std::vector<BankEntry> build_factory_bank(const std::vector<PresetSpec>& specs, const WavetableChoice& tables);

}  // namespace tamberline::banks
