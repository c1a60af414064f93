#pragma once
// Tables of flat names, sorted when they are built so that a name is found by binary search,
// and the rows that tie a numeric name to the member it sets.
#include <algorithm>
#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "params/flat_name_grammar.hpp"
#include "params/record_fields.hpp"
#include "params/value_rules.hpp"

namespace tamberline::params {

// Rows are any record with a `name`; names are unique within a table.
template <class Row, std::size_t N>
class NameTable {
public:
    constexpr explicit NameTable(std::array<Row, N> rows) : rows_(rows) {
        std::sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    }

    constexpr const Row* find(std::string_view name) const {
        const auto it = std::lower_bound(rows_.begin(), rows_.end(), name,
                                         [](const Row& row, std::string_view wanted) { return row.name < wanted; });
        return it != rows_.end() && it->name == name ? &*it : nullptr;
    }

    constexpr bool names_unique() const {
        return std::adjacent_find(rows_.begin(), rows_.end(),
                                  [](const Row& a, const Row& b) { return a.name == b.name; }) == rows_.end();
    }

private:
    std::array<Row, N> rows_;
};

template <class Row, std::size_t A, std::size_t B>
constexpr std::array<Row, A + B> joined(const std::array<Row, A>& first, const std::array<Row, B>& second) {
    std::array<Row, A + B> out{};
    std::copy(first.begin(), first.end(), out.begin());
    std::copy(second.begin(), second.end(), out.begin() + A);
    return out;
}

namespace detail {
template <auto Member>
using owner_of = typename member_owner<decltype(Member)>::type;
}  // namespace detail

// The member reached from `root` through a path of member pointers (&SynthParams::arp, &ArpDto::mode).
template <auto First, auto... Rest>
constexpr auto& member_at(detail::owner_of<First>& root) {
    if constexpr (sizeof...(Rest) == 0)
        return root.*First;
    else
        return member_at<Rest...>(root.*First);
}

// Stores a settled value, which is already whole and in range for a whole-number member.
template <auto First, auto... Rest>
void store_settled(detail::owner_of<First>& root, float settled) {
    auto& member = member_at<First, Rest...>(root);
    member = static_cast<std::remove_reference_t<decltype(member)>>(settled);
}

template <class Root>
struct NumericName {
    std::string_view name;
    ValueRule rule;
    void (*store)(Root&, float settled) = nullptr;
};

template <auto First, auto... Rest>
constexpr NumericName<detail::owner_of<First>> number(std::string_view name, ValueRule rule) {
    return {name, rule, &store_settled<First, Rest...>};
}

// Settles the value by the row's rule and stores it; a refused value changes nothing.
template <class Root>
std::expected<void, std::string> set_number(Root& root, const NumericName<Root>& row, float value) {
    auto settled = settle(row.rule, value);
    if (!settled) return std::unexpected(std::move(settled.error()));
    row.store(root, *settled);
    return {};
}

// For fields inside lists that a name may first have to grow: the lists are grown before the
// field is tested and stay grown when it proves unknown, while a refused value leaves them as
// they were. `target` gives the record to set once the lists are grown; `record_word` names it
// in the refusal of an unknown field.
template <class Root, class Grow, class Target>
std::expected<void, std::string> grow_then_set(const NumericName<Root>* row, float value, Grow grow, Target target,
                                               std::string_view record_word, std::string_view suffix) {
    if (!row) {
        grow();
        return std::unexpected(unknown_field(record_word, suffix));
    }
    auto settled = settle(row->rule, value);
    if (!settled) return std::unexpected(std::move(settled.error()));
    grow();
    row->store(target(), *settled);
    return {};
}

}  // namespace tamberline::params
