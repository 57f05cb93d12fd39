/*
 * A section and row pair that sorts in order and can key hashed containers.
 */
#pragma once

#include <compare>
#include <cstddef>
#include <functional>

namespace ui {

// A row (table) or item (collection) within a section.
struct IndexPath {
    long section = 0;
    long row = 0;

    constexpr IndexPath() = default;
    constexpr IndexPath(long s, long r) : section(s), row(r) {}
    // Row comes first here, unlike in the constructor.
    static constexpr IndexPath forRow(long row, long section) { return {section, row}; }
    static constexpr IndexPath forItem(long item, long section) { return {section, item}; }
    constexpr long item() const { return row; }

    // Declaration order puts section before row: {0, 9} sorts before {1, 0}.
    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

} // namespace ui

template <> struct std::hash<ui::IndexPath> {
    // The section is scaled because a plain XOR would hash {1, 2} and {2, 1} alike.
    size_t operator()(const ui::IndexPath& p) const noexcept {
        return std::hash<long>()(p.section) * 1000003u ^ std::hash<long>()(p.row);
    }
};
