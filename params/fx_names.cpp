/*
 * Finds an effect number or switch from its flat name, such as fxChorusRate for the key
 * chorusRate. On first use the fields of FxDto are sorted into two tables, one for numbers with
 * their value rule and one for switches. Lookups then search the matching table by halves and
 * return null when the name is not there. Adding a row to the field table is enough to make a
 * number or switch reachable here.
 */
#include "params/fx_names.hpp"

#include <algorithm>
#include <vector>

#include "params/name_table.hpp"

namespace tamberline::params {
namespace {

struct FieldRange {
    std::string_view name;  // the FxDto key
    ValueRule rule;
};

// The effect numbers that are kept in a range; every other one is stored as sent.
constexpr NameTable fx_ranges{std::array{
    FieldRange{"eqLowGain", range(-24.0f, 24.0f)},  FieldRange{"eqP1Gain", range(-24.0f, 24.0f)},
    FieldRange{"eqP2Gain", range(-24.0f, 24.0f)},   FieldRange{"eqP3Gain", range(-24.0f, 24.0f)},
    FieldRange{"eqHighGain", range(-24.0f, 24.0f)}, FieldRange{"eqLowFreq", range(20.0f, 1000.0f)},
    FieldRange{"eqP1Freq", range(20.0f, 8000.0f)},  FieldRange{"eqP2Freq", range(100.0f, 12000.0f)},
    FieldRange{"eqP3Freq", range(500.0f, 16000.0f)}, FieldRange{"eqHighFreq", range(1000.0f, 16000.0f)},
    FieldRange{"eqP1Q", range(0.1f, 10.0f)},        FieldRange{"eqP2Q", range(0.1f, 10.0f)},
    FieldRange{"eqP3Q", range(0.1f, 10.0f)},        FieldRange{"eqMix", range(0.0f, 100.0f)},
    FieldRange{"delayPanSpeed", range(0.0f, 128.0f)},
}};
// Stops the build if a field is listed twice, where it would be unclear which range applies.
static_assert(fx_ranges.names_unique());

struct NumberRow {
    std::string_view key;
    FxNumber number;
};

struct SwitchRow {
    std::string_view key;
    bool FxDto::*flag;
};

struct FxNameTables {
    std::vector<NumberRow> numbers;
    std::vector<SwitchRow> switches;
};

// Correct only for 'A' to 'Z'; find_row checks that before any comparison runs.
constexpr char lower(char c) { return static_cast<char>(c - 'A' + 'a'); }

// "fx" + capitalised key sorts among names as the key sorts among keys (every key begins with a
// lower-case letter), so the rows stay sorted by key and a name is compared without a copy.
bool key_before(std::string_view key, std::string_view capitalised) {
    // For fxEqMix the capitalised part is "EqMix": its 'E' is compared as 'e', and the rest,
    // "qMix", byte by byte.
    const char first = lower(capitalised[0]);
    if (key[0] != first) return key[0] < first;
    return key.substr(1) < capitalised.substr(1);
}

bool key_is(std::string_view key, std::string_view capitalised) {
    return key.size() == capitalised.size() && key[0] == lower(capitalised[0]) && key.substr(1) == capitalised.substr(1);
}

template <class Row>
const Row* find_row(const std::vector<Row>& rows, std::string_view name) {
    // The length test comes first because name[2] is read afterwards. The capital is required, so
    // "fxchorusRate" is not accepted as a second spelling.
    if (name.size() < 3 || !name.starts_with("fx") || name[2] < 'A' || name[2] > 'Z') return nullptr;
    const std::string_view capitalised = name.substr(2);
    const auto it = std::lower_bound(rows.begin(), rows.end(), capitalised,
                                     [](const Row& row, std::string_view wanted) { return key_before(row.key, wanted); });
    // lower_bound gives the first row not before the name, which may be a different key or the
    // end, so the match still has to be confirmed.
    return it != rows.end() && key_is(it->key, capitalised) ? &*it : nullptr;
}

// A field with neither a number nor a flag gets no row and so cannot be found by these lookups.
FxNameTables build_tables() {
    FxNameTables tables;
    for (const auto& field : fx_fields()) {
        if (field.number) {
            // The range is looked up by exact key: eqMix gets 0 to 100, while chorusRate has no
            // entry and becomes unclamped.
            const FieldRange* kept = fx_ranges.find(field.key);
            tables.numbers.push_back({field.key, {field.number, kept ? kept->rule : unclamped()}});
        }
        if (field.flag) tables.switches.push_back({field.key, field.flag});
    }
    // This order has to agree with key_before, or the search in find_row would miss rows that
    // exist.
    const auto by_key = [](const auto& a, const auto& b) { return a.key < b.key; };
    std::sort(tables.numbers.begin(), tables.numbers.end(), by_key);
    std::sort(tables.switches.begin(), tables.switches.end(), by_key);
    return tables;
}

const FxNameTables& fx_name_tables() {
    // Built once, on the first call, and C++ makes that initialisation safe across threads. The
    // tables never change afterwards, so pointers to their rows stay valid.
    static const FxNameTables tables = build_tables();
    return tables;
}

}  // namespace

const FxNumber* find_fx_number(std::string_view name) {
    const NumberRow* row = find_row(fx_name_tables().numbers, name);
    return row ? &row->number : nullptr;
}

// An unknown name, or one that belongs to a number, gives a null member pointer, which must be
// tested before it is applied to an FxDto.
bool FxDto::*find_fx_switch(std::string_view name) {
    const SwitchRow* row = find_row(fx_name_tables().switches, name);
    return row ? row->flag : nullptr;
}

}  // namespace tamberline::params
