/*
 * Checks a batch of section and row changes against the row counts before and after it, and then
 * answers where an old section or row ends up. The constructor stores its inputs and runs check,
 * which throws BatchUpdateError on a mismatch, so a plan that exists has passed its tests. check
 * also fills oldToNew_, the table behind newSection, and newIndexPath builds on newSection.
 * Deletions and reloads are given in the old numbering, insertions in the new one.
 */
#include "ui/BatchUpdatePlan.h"

#include <algorithm>

namespace ui {

namespace {

std::string counts(size_t inserted, size_t deleted) {
    return "(" + std::to_string(inserted) + " inserted, " + std::to_string(deleted) + " deleted)";
}

} // namespace

bool BatchUpdate::empty() const {
    return insertedSections.empty() && deletedSections.empty() && reloadedSections.empty() && insertedRows.empty() &&
           deletedRows.empty() && reloadedRows.empty();
}

BatchUpdatePlan::BatchUpdatePlan(std::vector<long> before, std::vector<long> after, BatchUpdate update,
                                 const std::string& rowWord)
    : before_(std::move(before)), after_(std::move(after)), update_(std::move(update)) {
    check(rowWord);
}

// Later steps rely on the order of the tests: deleted sections lie in range and the section totals
// agree before any section is mapped. Row totals of kept sections are compared before inserted
// rows are range-checked, so a wrong total is the error reported when both apply.
void BatchUpdatePlan::check(const std::string& rowWord) {
    const std::string rows = rowWord + "s";
    const auto oldCount = static_cast<long>(before_.size());
    const auto newCount = static_cast<long>(after_.size());
    for (const auto* sections : {&update_.deletedSections, &update_.reloadedSections})
        for (long s : *sections)
            if (s < 0 || s >= oldCount)
                throw BatchUpdateError(std::string("attempt to ") +
                                       (sections == &update_.deletedSections ? "delete" : "reload") + " section " +
                                       std::to_string(s) + ", but there are only " + std::to_string(oldCount) +
                                       " sections before the update");
    for (const auto* paths : {&update_.deletedRows, &update_.reloadedRows})
        for (IndexPath p : *paths)
            if (p.section < 0 || p.section >= oldCount || p.row < 0 || p.row >= before_[static_cast<size_t>(p.section)])
                throw BatchUpdateError(std::string("attempt to ") +
                                       (paths == &update_.deletedRows ? "delete " : "reload ") + rowWord + " " +
                                       std::to_string(p.row) + " from section " + std::to_string(p.section) +
                                       ", which does not exist before the update");

    const auto inserted = static_cast<long>(update_.insertedSections.size());
    const auto deleted = static_cast<long>(update_.deletedSections.size());
    if (newCount != oldCount + inserted - deleted)
        throw BatchUpdateError("Invalid update: invalid number of sections. The number of sections after the update (" +
                               std::to_string(newCount) +
                               ") must be equal to the number of sections before the "
                               "update (" +
                               std::to_string(oldCount) +
                               "), plus or minus the number of sections inserted or "
                               "deleted " +
                               counts(update_.insertedSections.size(), update_.deletedSections.size()) + ".");
    for (long s : update_.insertedSections)
        if (s < 0 || s >= newCount)
            throw BatchUpdateError("attempt to insert section " + std::to_string(s) + ", but there are only " +
                                   std::to_string(newCount) + " sections after the update");

    // Old sections that stay take, in order, the new places that were not inserted.
    oldToNew_.assign(before_.size(), -1);
    std::vector<long> newToOld(after_.size(), -1);
    // The range and total tests above leave as many free new places as there are kept sections, so
    // next stays below newCount. With 4 old sections, section 1 deleted and a new section 0
    // inserted, old 0, 2 and 3 go to new 1, 2 and 3.
    long next = 0;
    for (long o = 0; o < oldCount; ++o) {
        if (update_.deletedSections.count(o))
            continue;
        while (update_.insertedSections.count(next))
            ++next;
        oldToNew_[static_cast<size_t>(o)] = next;
        newToOld[static_cast<size_t>(next)] = o;
        ++next;
    }

    for (long s = 0; s < newCount; ++s) {
        long o = newToOld[static_cast<size_t>(s)];
        // Inserted sections have no old count to compare with, and a reloaded section may change
        // its row count freely.
        if (o < 0 || update_.reloadedSections.count(o))
            continue;
        // Insertions are matched by the new section number and deletions by the old one. A section
        // of 5 rows with 2 inserted and 1 deleted must now hold 6.
        auto in = std::count_if(update_.insertedRows.begin(), update_.insertedRows.end(),
                                [s](IndexPath p) { return p.section == s; });
        auto out = std::count_if(update_.deletedRows.begin(), update_.deletedRows.end(),
                                 [o](IndexPath p) { return p.section == o; });
        long was = before_[static_cast<size_t>(o)];
        long now = after_[static_cast<size_t>(s)];
        if (now != was + in - out)
            throw BatchUpdateError("Invalid update: invalid number of " + rows + " in section " + std::to_string(s) +
                                   ". The number of " + rows + " in an existing section after the update (" +
                                   std::to_string(now) + ") must be equal to the number of " + rows +
                                   " in that section before the update (" + std::to_string(was) +
                                   "), plus or minus the number of " + rows +
                                   " inserted or deleted from that section " +
                                   counts(static_cast<size_t>(in), static_cast<size_t>(out)) + ".");
    }
    for (IndexPath p : update_.insertedRows) {
        // An unknown section counts as having 0 rows, which keeps after_ from being read out of
        // range and gives the message a number.
        long count = p.section >= 0 && p.section < newCount ? after_[static_cast<size_t>(p.section)] : 0;
        if (p.section < 0 || p.section >= newCount || p.row < 0 || p.row >= count)
            throw BatchUpdateError("attempt to insert " + rowWord + " " + std::to_string(p.row) + " into section " +
                                   std::to_string(p.section) + ", but there are only " + std::to_string(count) + " " +
                                   rows + " in that section after the update");
    }
}

// Gives nothing for a section out of range and for a deleted one, which oldToNew_ marks with -1.
std::optional<long> BatchUpdatePlan::newSection(long old) const {
    if (old < 0 || old >= static_cast<long>(oldToNew_.size()) || oldToNew_[static_cast<size_t>(old)] < 0)
        return std::nullopt;
    return oldToNew_[static_cast<size_t>(old)];
}

// newIndexPath still gives a place for a reloaded row, so callers that replace its view have to
// ask here too.
bool BatchUpdatePlan::isReloaded(IndexPath old) const {
    return update_.reloadedSections.count(old.section) || update_.reloadedRows.count(old);
}

// Deletions count first, in the old numbering; then insertions in ascending order of the new numbering.
std::optional<IndexPath> BatchUpdatePlan::newIndexPath(IndexPath old) const {
    auto section = newSection(old.section);
    if (!section || update_.reloadedSections.count(old.section) || update_.deletedRows.count(old))
        return std::nullopt;
    if (old.row < 0 || old.row >= before_[static_cast<size_t>(old.section)])
        return std::nullopt;
    // The distance between these two is the number of deleted rows of this section before the old
    // one. It relies on the set being ordered by section and then by row.
    auto first = update_.deletedRows.lower_bound(IndexPath(old.section, 0));
    auto end = update_.deletedRows.lower_bound(old);
    long row = old.row - static_cast<long>(std::distance(first, end));
    // Each insertion at or before the row pushes it down, so the next one is compared with the
    // moved row. With row 1 deleted and rows 0 and 3 inserted, old row 3 first becomes 2, then 3,
    // then 4.
    for (auto it = update_.insertedRows.lower_bound(IndexPath(*section, 0));
         it != update_.insertedRows.end() && it->section == *section && it->row <= row; ++it)
        ++row;
    return IndexPath(*section, row);
}

} // namespace ui
