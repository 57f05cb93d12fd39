#pragma once

#include "ui/IndexPath.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// The changes of one batch update of a table or collection view. Deleted and reloaded rows and sections are
// named in the numbering before the update, inserted ones in the numbering after it. "Rows" are a
// collection view's items.
struct BatchUpdate {
    std::set<long> insertedSections;
    std::set<long> deletedSections;
    std::set<long> reloadedSections;
    std::set<IndexPath> insertedRows;
    std::set<IndexPath> deletedRows;
    std::set<IndexPath> reloadedRows;

    bool empty() const;
};

// An update that does not agree with the counts; the message names what disagrees.
class BatchUpdateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Checks a batch against the row counts before and after it, then tells where every old row went. Knows no
// views: the table and the collection view plan their updates here and share its rule for a failed check
// (they reload from the data source and raise their own error with this message).
class BatchUpdatePlan {
public:
    // rowWord names rows in messages ("row" or "item"). Throws BatchUpdateError when the counts after do not
    // follow from the counts before and the changes, or a change names a row or section that is not there.
    BatchUpdatePlan(std::vector<long> before, std::vector<long> after, BatchUpdate update,
                    const std::string& rowWord = "row");

    // Where an old row is after the update; none when it or its section was deleted, or its section reloaded
    // (a reloaded section may change its count, so its rows have no place to keep).
    std::optional<IndexPath> newIndexPath(IndexPath old) const;
    std::optional<long> newSection(long old) const;
    // The row was reloaded, or lies in a reloaded section: its view must be asked for again.
    bool isReloaded(IndexPath old) const;

    const std::vector<long>& countsBefore() const { return before_; }
    const std::vector<long>& countsAfter() const { return after_; }
    const BatchUpdate& update() const { return update_; }

private:
    void check(const std::string& rowWord);

    std::vector<long> before_;
    std::vector<long> after_;
    BatchUpdate update_;
    std::vector<long> oldToNew_; // -1: deleted
};

} // namespace ui
