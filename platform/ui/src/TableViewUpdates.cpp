#include "ui/TableView.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ui {

// Rows that stay keep the heights already asked of them, so content above the visible rows does not fall back
// to estimates and jump.
void TableView::keepMeasuredHeights(const std::vector<SectionInfo>& old, const BatchUpdatePlan& plan) {
    for (size_t s = 0; s < old.size(); ++s) {
        const SectionInfo& was = old[s];
        for (long r = 0; r < was.rows; ++r) {
            auto row = static_cast<size_t>(r);
            if (!was.rowMeasured.empty() && !was.rowMeasured[row])
                continue;
            IndexPath from(static_cast<long>(s), r);
            auto to = plan.newIndexPath(from);
            if (!to || plan.isReloaded(from))
                continue;
            SectionInfo& info = sections_[static_cast<size_t>(to->section)];
            auto target = static_cast<size_t>(to->row);
            if (info.rowMeasured.empty() || info.rowMeasured[target])
                continue;
            info.rowMeasured[target] = true;
            --info.unmeasuredRows;
            info.rowHeights[target] = was.rowHeights[row];
        }
    }
    for (auto& info : sections_) {
        refreshRowTops(info);
        if (info.unmeasuredRows == 0)
            info.rowMeasured.clear();
    }
}

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ > 0)
        return;
    BatchUpdate update = std::move(pendingUpdate_);
    pendingUpdate_ = {};
    applyUpdates(std::move(update));
}

void TableView::scheduleUpdate(const std::function<void(BatchUpdate&)>& change) {
    if (updateDepth_ > 0) {
        change(pendingUpdate_);
        return;
    }
    BatchUpdate update;
    change(update);
    applyUpdates(std::move(update));
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.insertedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.deletedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.reloadedRows.insert(indexPaths.begin(), indexPaths.end()); });
}

void TableView::insertSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.insertedSections.insert(sections.begin(), sections.end()); });
}

void TableView::deleteSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.deletedSections.insert(sections.begin(), sections.end()); });
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate([&](BatchUpdate& u) { u.reloadedSections.insert(sections.begin(), sections.end()); });
}

// Checks the data source's new counts against the old ones and the changes, then moves the visible cells and
// the selection to their new index paths. A failed check reloads everything from the data source (so no row
// that is gone is ever shown or asked for) and then raises the error.
void TableView::applyUpdates(BatchUpdate update) {
    if (dataDirty_) {
        // Nothing was loaded yet, so there is nothing to move: take the data as it is now.
        reloadData();
        return;
    }
    ensureData();
    hideSwipeActions();
    std::vector<long> after;
    if (auto source = dataSource_.lock()) {
        long count = std::max(0L, source->numberOfSectionsInTableView(*this));
        for (long s = 0; s < count; ++s)
            after.push_back(std::max(0L, source->numberOfRowsInSection(*this, s)));
    }
    std::optional<BatchUpdatePlan> plan;
    try {
        plan.emplace(currentCounts(), std::move(after), std::move(update), "row");
    } catch (const BatchUpdateError& error) {
        reloadData();
        throw TableViewInconsistencyError(error.what());
    }

    endTracking(true, std::nullopt);
    // With estimates, rows inserted (or measured) above the first row on screen push it down; the offset
    // follows it so the reader stays where they were. At the top the new rows show, as they would anyway.
    std::optional<std::pair<IndexPath, double>> anchor;
    if (estimatedRowHeight_ > 0 && contentOffset().y > minimumContentOffset().y) {
        for (auto& [path, cell] : visibleCells_) {
            Rect row = rectForRowAtIndexPath(path);
            auto to = plan->newIndexPath(path);
            if (to && !plan->isReloaded(path) && row.maxY() > bounds().minY() && row.minY() < bounds().maxY()) {
                anchor.emplace(*to, row.minY());
                break;
            }
        }
    }
    const auto& newRows = plan->countsAfter();
    std::vector<SectionInfo> old = std::move(sections_);
    sections_.assign(newRows.size(), SectionInfo{});
    for (size_t s = 0; s < newRows.size(); ++s)
        sections_[s].rows = newRows[s];

    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
    for (auto& [path, cell] : visibleCells_) {
        auto to = plan->newIndexPath(path);
        if (to && !plan->isReloaded(path))
            moved[*to] = cell;
        else
            gone.emplace_back(path, cell);
    }
    visibleCells_ = std::move(moved);
    for (auto& [path, cell] : gone)
        hideCell(path, cell);
    std::set<IndexPath> selected;
    for (IndexPath path : selected_)
        if (auto to = plan->newIndexPath(path))
            selected.insert(*to);
    selected_ = std::move(selected);
    // Headers and footers are asked for again.
    auto cells = std::move(visibleCells_);
    visibleCells_.clear();
    dropVisibleContent();
    visibleCells_ = std::move(cells);

    heightsDirty_ = false;
    loadHeights();
    if (estimatedRowHeight_ > 0)
        keepMeasuredHeights(old, *plan);
    computeOffsets();
    if (anchor)
        shiftContentOffset({0, rectForRowAtIndexPath(anchor->first).minY() - anchor->second});
    // The offset may no longer fit the shorter content.
    Point offset = contentOffset();
    double maxY = maximumContentOffset().y;
    if (offset.y > maxY && !isDragging())
        setContentOffset({offset.x, maxY}, false);
    layoutVisibleContent();
}

} // namespace ui
