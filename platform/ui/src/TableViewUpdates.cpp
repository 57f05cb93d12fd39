#include "ui/TableView.h"

#include "ui/Touch.h"
#include "ui/Window.h"

#include <algorithm>
#include <optional>
#include <set>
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

// Without estimates every row has its height already: rows that stay carry theirs over, and only the rows the
// update names (inserted, reloaded, or in an inserted or reloaded section) are asked, so an update costs what it
// changes rather than the whole table. Each section is walked once, as the plan numbers rows: the rows that stay
// fill, in order, the places the insertions leave.
void TableView::keepRowHeights(const std::vector<SectionInfo>& old, const BatchUpdatePlan& plan) {
    const BatchUpdate& update = plan.update();
    std::vector<std::vector<bool>> kept(sections_.size());
    for (size_t s = 0; s < sections_.size(); ++s)
        kept[s].assign(static_cast<size_t>(sections_[s].rows), false);
    for (size_t o = 0; o < old.size(); ++o) {
        const auto section = static_cast<long>(o);
        auto to = plan.newSection(section);
        const SectionInfo& was = old[o];
        if (!to || update.reloadedSections.count(section) || was.rowHeights.size() != static_cast<size_t>(was.rows))
            continue;
        SectionInfo& info = sections_[static_cast<size_t>(*to)];
        std::vector<bool>& filled = kept[static_cast<size_t>(*to)];
        std::vector<bool> inserted(filled.size(), false);
        for (auto it = update.insertedRows.lower_bound(IndexPath(*to, 0));
             it != update.insertedRows.end() && it->section == *to; ++it)
            inserted[static_cast<size_t>(it->row)] = true;
        // Both sets hold the section's rows in order: each is walked along with the old rows.
        auto deleted = update.deletedRows.lower_bound(IndexPath(section, 0));
        auto reloaded = update.reloadedRows.lower_bound(IndexPath(section, 0));
        auto holds = [](const std::set<IndexPath>& rows, std::set<IndexPath>::const_iterator& at, IndexPath path) {
            while (at != rows.end() && *at < path)
                ++at;
            return at != rows.end() && *at == path;
        };
        size_t row = 0;
        for (long r = 0; r < was.rows; ++r) {
            const IndexPath from(section, r);
            if (holds(update.deletedRows, deleted, from))
                continue;
            while (row < inserted.size() && inserted[row])
                ++row;
            if (row >= inserted.size())
                break; // the counts were checked: only a data source that changed meanwhile gets here
            if (!holds(update.reloadedRows, reloaded, from)) {
                info.rowHeights[row] = was.rowHeights[static_cast<size_t>(r)];
                filled[row] = true;
            }
            ++row;
        }
    }
    auto delegate = delegate_.lock();
    for (size_t s = 0; s < sections_.size(); ++s) {
        SectionInfo& info = sections_[s];
        for (size_t r = 0; r < kept[s].size(); ++r) {
            if (kept[s][r])
                continue;
            IndexPath path(static_cast<long>(s), static_cast<long>(r));
            std::optional<double> answered = delegate ? delegate->heightForRowAtIndexPath(*this, path) : std::nullopt;
            info.rowHeights[r] = std::max(0.0, answered.value_or(rowHeight_));
        }
        refreshRowTops(info);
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

    // A finger down on a row that stays follows it to its new index path (a page or a message arriving under
    // the finger takes nothing from it); on a reloaded row it stays on the row's new cell, as across a reload; on
    // a deleted row it is cancelled.
    std::optional<IndexPath> trackedTo;
    std::shared_ptr<Touch> trackedTouch;
    const bool trackedHighlighted = trackedHighlighted_;
    bool trackedReloaded = false;
    if (trackedRow_) {
        trackedTouch = trackedTouchRef_.lock();
        const bool live = trackedTouch && trackedTouch.get() == trackedTouch_ &&
                          trackedTouch->phase() != TouchPhase::Ended && trackedTouch->phase() != TouchPhase::Cancelled;
        if (live)
            trackedTo = plan->newIndexPath(*trackedRow_);
        trackedReloaded = trackedTo && plan->isReloaded(*trackedRow_);
    }
    if (!trackedTo)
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
    if (trackedTo) {
        trackedRow_ = trackedTo;
        if (trackedReloaded) {
            // Hiding the old cell took its highlight; the row's new cell takes it when it is shown, and the touch
            // now belongs to the table.
            trackedHighlighted_ = trackedHighlighted;
            if (auto* shownIn = window())
                shownIn->keepTouchFor(trackedTouch, weak_from_this().lock());
        }
    }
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
    const bool estimated = estimatedRowHeight_ > 0;
    loadHeights(estimated);
    if (estimated)
        keepMeasuredHeights(old, *plan);
    else
        keepRowHeights(old, *plan);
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
