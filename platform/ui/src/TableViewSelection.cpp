/*
 * Keeps the set of selected rows, applies it to the cells, and turns touches into selection.
 * Programmatic calls go straight to setRowSelected without consulting the delegate. A finger takes
 * the longer path: touchesBegan records the touch and row and may highlight it, endTracking undoes
 * that, and selectRowByTap asks the delegate before changing anything. The delegate is held weakly
 * and locked anew for each callback, since a callback may release it.
 */
#include "ui/TableView.h"

#include "ui/Touch.h"

namespace ui {

// --- selection ---

void TableView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    if (!allows) {
        // Iterates over a copy because setRowSelected erases from selected_, which would
        // invalidate the loop's iterator.
        auto rows = selected_;
        for (IndexPath path : rows)
            setRowSelected(path, false, false);
    }
}

// Turning this on also turns selection on. Turning it off leaves rows already selected as they
// are; the extra ones go when another row is selected.
void TableView::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    if (allows)
        allowsSelection_ = true;
}

// selected_ is the record and is updated even when the row has no cell. A cell is touched only if
// its state differs, so repeating a call starts no second animation.
void TableView::setRowSelected(IndexPath indexPath, bool selected, bool animated) {
    if (selected)
        selected_.insert(indexPath);
    else
        selected_.erase(indexPath);
    if (auto cell = cellForRowAtIndexPath(indexPath); cell && cell->isSelected() != selected)
        cell->setSelected(selected, animated);
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated,
                                     TableViewScrollPosition position) {
    // A missing or invalid path clears the whole selection, and does so even while selection is
    // disallowed.
    if (!indexPath || !isValid(*indexPath)) {
        auto rows = selected_;
        for (IndexPath path : rows)
            setRowSelected(path, false, animated);
        return;
    }
    if (!allowsSelection_)
        return;
    // The target is skipped here, so a row that is already selected is not switched off and on
    // again.
    if (!allowsMultipleSelection_) {
        auto rows = selected_;
        for (IndexPath path : rows)
            if (path != *indexPath)
                setRowSelected(path, false, animated);
    }
    setRowSelected(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath indexPath, bool animated) {
    if (selected_.count(indexPath))
        setRowSelected(indexPath, false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty())
        return std::nullopt;
    // The set is ordered, so with several rows selected this is the lowest index path, not the one
    // selected first.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

void TableView::selectRowByTap(IndexPath indexPath) {
    // With multiple selection a tap on a selected row toggles it off. The delegate may return
    // another path to deselect instead, or none to refuse.
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        std::optional<IndexPath> target = indexPath;
        if (auto delegate = delegate_.lock())
            target = delegate->willDeselectRowAtIndexPath(*this, indexPath);
        // Checked after the callback, which may have named an unselected row or changed the
        // selection itself.
        if (!target || !selected_.count(*target))
            return;
        setRowSelected(*target, false, false);
        if (auto delegate = delegate_.lock())
            delegate->didDeselectRowAtIndexPath(*this, *target);
        return;
    }
    std::optional<IndexPath> target = indexPath;
    if (auto delegate = delegate_.lock())
        target = delegate->willSelectRowAtIndexPath(*this, indexPath);
    if (!target || !isValid(*target))
        return;
    if (!allowsMultipleSelection_) {
        // The delegate can refuse for each old row; a refused row stays selected beside the new
        // one. With single selection, tapping the selected row again changes nothing here but
        // still reports didSelect.
        auto rows = selected_;
        for (IndexPath path : rows) {
            if (path == *target)
                continue;
            std::optional<IndexPath> old = path;
            if (auto delegate = delegate_.lock())
                old = delegate->willDeselectRowAtIndexPath(*this, path);
            if (!old || !selected_.count(*old))
                continue;
            setRowSelected(*old, false, false);
            if (auto delegate = delegate_.lock())
                delegate->didDeselectRowAtIndexPath(*this, *old);
        }
    }
    setRowSelected(*target, true, false);
    if (auto delegate = delegate_.lock())
        delegate->didSelectRowAtIndexPath(*this, *target);
}

// --- touches ---

void TableView::touchesBegan(const std::vector<Touch*>& touches, const Event& /*event*/) {
    if (touches.empty())
        return;
    // A touch whose end never reached the table (its cell left meanwhile) must not block the next one.
    if (trackedTouch_)
        endTracking(true, std::nullopt);
    Touch* touch = touches.front();
    trackedTouch_ = touch;
    // The weak reference lets applyUpdates tell whether the touch behind the raw pointer is still
    // alive.
    trackedTouchRef_ = touch->weak_from_this();
    trackedHighlighted_ = false;
    // Cleared before the early returns below, so a touch that ends without a row makes endTracking
    // stop before any callback or selection.
    trackedRow_.reset();
    // A touch while a row shows its swipe buttons only closes them.
    if (swipedRow_) {
        hideSwipeActions();
        return;
    }
    Point point = touch->locationInView(this);
    // Headers and footers (a pinned header lies over rows) take their own touches.
    if (touchesSupplementaryView(point))
        return;
    trackedRow_ = indexPathForRowAtPoint(point);
    if (!trackedRow_ || !allowsSelection_ || editing_)
        return;
    IndexPath row = *trackedRow_;
    // Refusing the highlight does not refuse the tap: trackedRow_ stays set, and endTracking
    // selects without looking at the highlight.
    if (auto delegate = delegate_.lock(); delegate && !delegate->shouldHighlightRowAtIndexPath(*this, row))
        return;
    trackedHighlighted_ = true;
    if (auto cell = cellForRowAtIndexPath(row))
        cell->setHighlighted(true, false);
    if (auto delegate = delegate_.lock())
        delegate->didHighlightRowAtIndexPath(*this, row);
}

void TableView::touchesMoved(const std::vector<Touch*>& /*touches*/, const Event& /*event*/) {
    // A drag far enough to scroll cancels the touch through the pan recognizer.
}

void TableView::touchesEnded(const std::vector<Touch*>& touches, const Event& /*event*/) {
    // endTracking clears trackedTouch_, so at most one touch in the list matches; other fingers
    // are ignored.
    for (Touch* touch : touches)
        if (touch == trackedTouch_)
            endTracking(false, touch->locationInView(this));
}

void TableView::touchesCancelled(const std::vector<Touch*>& touches, const Event& /*event*/) {
    for (Touch* touch : touches)
        if (touch == trackedTouch_)
            endTracking(true, std::nullopt);
}

void TableView::endTracking(bool cancelled, std::optional<Point> point) {
    // State is copied out and cleared first, so a delegate callback that re-enters the table finds
    // no touch in progress.
    std::optional<IndexPath> row = trackedRow_;
    bool highlighted = trackedHighlighted_;
    trackedTouch_ = nullptr;
    trackedTouchRef_.reset();
    trackedRow_.reset();
    trackedHighlighted_ = false;
    if (!row)
        return;
    // didUnhighlight is sent only to match an earlier highlight.
    if (highlighted) {
        if (auto cell = cellForRowAtIndexPath(*row))
            cell->setHighlighted(false, false);
        if (auto delegate = delegate_.lock())
            delegate->didUnhighlightRowAtIndexPath(*this, *row);
    }
    // A finger that slid onto another row without scrolling selects nothing.
    if (cancelled || !point || !allowsSelection_ || editing_ || !isValid(*row) ||
        point->y < rectForRowAtIndexPath(*row).minY() || point->y >= rectForRowAtIndexPath(*row).maxY())
        return;
    // Only y was compared, over a half-open range: for a row from 44 to 88, lifting at 44 selects
    // it and lifting at 88 does not.
    selectRowByTap(*row);
}

bool TableView::touchesSupplementaryView(Point point) const {
    // Hidden views are skipped, so rows beneath them stay tappable.
    for (const auto* shown : {&visibleHeaders_, &visibleFooters_})
        for (auto& [section, view] : *shown)
            if (!view->isHidden() && view->frame().contains(point))
                return true;
    return false;
}

// The cell's detail button calls this with itself.
void TableView::accessoryButtonTapped(TableViewCell& cell) {
    // The path is looked up at tap time, so it is right even after updates have moved the cell.
    auto path = indexPathForCell(cell);
    if (!path)
        return;
    if (auto delegate = delegate_.lock())
        delegate->accessoryButtonTappedForRowWithIndexPath(*this, *path);
}

} // namespace ui
