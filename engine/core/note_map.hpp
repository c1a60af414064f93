#pragma once
// Which voice slot sounds which key. A key is (channel << 8 | note) & 0xFFF: the note in the low
// byte, the channel above it for notes played in unison mode (channel 0 otherwise). A key names
// at most one slot and, outside a start or a retune, a slot has at most one key, so the map is a
// short flat list: a scan over it is cheaper than hashing.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/numeric/fixed_vector.hpp"

namespace tamberline::engine {

inline constexpr std::uint16_t note_key(std::uint8_t note, std::uint8_t channel, bool unison_mode) {
    return static_cast<std::uint16_t>((unison_mode ? (channel & 15u) << 8 : 0u) | note) & 0xFFF;
}

struct NoteMapEntry {
    std::uint16_t key = 0;
    std::uint8_t slot = 0;
};

class NoteMap {
public:
    std::optional<std::size_t> find(std::uint16_t key) const {
        for (const auto& e : entries_)
            if (e.key == key) return e.slot;
        return std::nullopt;
    }
    // Inserting a key that exists replaces its slot.
    void insert(std::uint16_t key, std::size_t slot) {
        for (auto& e : entries_)
            if (e.key == key) {
                e.slot = static_cast<std::uint8_t>(slot);
                return;
            }
        entries_.push_back({key, static_cast<std::uint8_t>(slot)});
    }
    void erase_key(std::uint16_t key) {
        entries_.erase_if([key](const NoteMapEntry& e) { return e.key == key; });
    }
    void erase_slot(std::size_t slot) {
        entries_.erase_if([slot](const NoteMapEntry& e) { return e.slot == slot; });
    }
    void erase_slots_from(std::size_t first) {
        entries_.erase_if([first](const NoteMapEntry& e) { return e.slot >= first; });
    }
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const NoteMapEntry* begin() const { return entries_.begin(); }
    const NoteMapEntry* end() const { return entries_.end(); }

private:
    FixedVector<NoteMapEntry, 448> entries_;
};

}  // namespace tamberline::engine
