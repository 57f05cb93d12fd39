/*
 * Keeps views for just the rows, headers and footers that the visible bounds touch, and retires
 * the rest for reuse. Layout and scrolling both lead to layoutVisibleContent, which measures
 * estimated rows, retires cells that have left, asks the data source for new ones and then places
 * headers and footers. The visible maps record what is on screen, while selection, highlight and
 * swipe state live in the table and are put back on cells by showCell. The scroll methods at the
 * end turn a row into a content offset.
 */
#include "ui/TableView.h"

#include "ui/Button.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace ui {

namespace {

// The identifiers of the header and footer views the table makes for titles, one per look.
const std::string kTitleViewIdentifier = "ui.TableView.title";
// Kept apart from the plain ones because grouped views get a font and insets that the plain path
// never resets.
const std::string kGroupedTitleViewIdentifier = "ui.TableView.groupedTitle";

// Clears a flag when the scope ends, also when a data source call throws.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
    // A copy would clear the flag when it went out of scope, while the first guard still needs it
    // set.
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;
};

} // namespace

// --- visible rows ---

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : visibleCells_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    std::vector<IndexPath> paths;
    for (auto& [path, cell] : visibleCells_)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath indexPath) {
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    for (auto& [path, visible] : visibleCells_)
        if (visible.get() == &cell)
            return path;
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
    auto it = visibleHeaders_.find(section);
    return it == visibleHeaders_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(long section) {
    auto it = visibleFooters_.find(section);
    return it == visibleFooters_.end() ? nullptr : it->second;
}

// The path must be valid, as sections_ is indexed unchecked. A lone row is tested first, since it
// would otherwise pass for the first row.
int TableView::sectionLocationFor(IndexPath indexPath) const {
    long rows = sections_[static_cast<size_t>(indexPath.section)].rows;
    if (rows == 1)
        return TableViewCell::kSectionLocationOnly;
    if (indexPath.row == 0)
        return TableViewCell::kSectionLocationFirst;
    if (indexPath.row == rows - 1)
        return TableViewCell::kSectionLocationLast;
    return TableViewCell::kSectionLocationMiddle;
}

// --- layout ---

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    laidOut_ = true;
    layoutVisibleContent();
}

void TableView::contentOffsetDidChange(Point /*oldOffset*/) {
    // A drag of the table closes an open swipe, as a tap elsewhere does.
    if (swipedRow_ && isDragging())
        hideSwipeActions();
    // Rows come with the first layout: a screen that sets insets while loading has not registered its
    // rows yet.
    if (laidOut_)
        layoutVisibleContent();
}

void TableView::layoutVisibleContent() {
    // A data source that scrolls or reloads from inside a cell request gets one more pass afterwards.
    if (inLayout_) {
        // The running pass checks this after each cell request and again at its end.
        layoutAgain_ = true;
        return;
    }
    FlagGuard guard(inLayout_);
    // At most four passes, so a data source that asks for a layout on every request cannot hold
    // the table here for ever.
    for (int pass = 0; pass < 4; ++pass) {
        layoutAgain_ = false;
        ensureData();
        // Estimated rows coming into view get their real heights first; each round measures at least one
        // row, and what is measured can pull further rows into view. A row measured above the first row that
        // was already on screen moves that row: the offset follows it, so what is on screen stays still. At
        // the top nothing lies above the screen and the rows lay out from there.
        std::optional<std::pair<IndexPath, double>> anchor;
        for (auto& [path, cell] : visibleCells_) {
            if (contentOffset().y <= minimumContentOffset().y)
                break;
            Rect row = rectForRowAtIndexPath(path);
            if (row.maxY() > bounds().minY() && row.minY() < bounds().maxY()) {
                anchor.emplace(path, row.minY());
                break;
            }
        }
        for (int round = 0; round < 8; ++round) {
            bool measured = false;
            // bounds() is read afresh each time because the shift below moves it. If rows above
            // grow by 30, the anchor goes from 400 to 430 and the offset is moved by 30, which may
            // uncover more estimates for the next round.
            while (measureRowsInRect(bounds()))
                measured = true;
            if (!measured || !anchor)
                break;
            const double top = rectForRowAtIndexPath(anchor->first).minY();
            if (top == anchor->second)
                break;
            shiftContentOffset({0, top - anchor->second});
            anchor->second = top;
        }
        Rect visible = bounds();
        updateContentSize();
        double width = visible.width();
        if (backgroundView_)
            backgroundView_->setFrame(visible);
        if (tableHeaderView_)
            tableHeaderView_->setFrame({0, 0, width, tableHeaderHeight_});
        if (tableFooterView_)
            tableFooterView_->setFrame({0, contentHeight_ - tableFooterHeight_, width, tableFooterHeight_});

        std::vector<IndexPath> wanted = indexPathsForRowsInRect(visible);
        std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
        // Must come before cells are retired: closing the swipe looks the cell up to put its frame
        // back.
        if (swipedRow_ && !wantedSet.count(*swipedRow_))
            hideSwipeActions();
        for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
            if (wantedSet.count(it->first)) {
                ++it;
                continue;
            }
            auto cell = it->second;
            IndexPath path = it->first;
            // Erased first, or hideCell would find the cell still listed and neither remove nor
            // queue it.
            it = visibleCells_.erase(it);
            hideCell(path, cell);
        }
        auto source = dataSource_.lock();
        for (IndexPath path : wanted) {
            if (auto it = visibleCells_.find(path); it != visibleCells_.end()) {
                showCell(path, it->second, false);
                continue;
            }
            if (!source)
                break;
            auto cell = source->cellForRowAtIndexPath(*this, path);
            // The sections may have changed, so the rest of wanted can be out of date; the next
            // pass, if one is left, builds a new list.
            if (layoutAgain_)
                break;
            // The row stays blank and, being unlisted, is asked for again on the next layout.
            if (!cell)
                continue;
            // The same kept cell handed back for another row moves there.
            for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
                if (it->second == cell) {
                    visibleCells_.erase(it);
                    break;
                }
            }
            // A cell on show must not be handed out for another row.
            removeFromReuseQueue(cell.get());
            // Listed before showCell, so the delegate can already look the cell up by its path.
            visibleCells_[path] = cell;
            showCell(path, cell, true);
        }
        layoutSupplementary(visible, true);
        layoutSupplementary(visible, false);
        if (!layoutAgain_)
            break;
    }
}

void TableView::showCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell, bool isNew) {
    if (!isValid(indexPath))
        return;
    Rect frame = rectForRowAtIndexPath(indexPath);
    if (swipedRow_ == indexPath) {
        // Without this a layout during a swipe would snap the cell shut over its buttons.
        frame.origin.x -= swipeOffset_;
        if (swipeActionsView_)
            swipeActionsView_->setFrame(rectForRowAtIndexPath(indexPath));
    }
    if (cell->frame() != frame)
        cell->setFrame(frame);
    int location = sectionLocationFor(indexPath);
    if (isNew || cell->sectionLocation() != location)
        cell->setSectionLocation(location, false);
    // Selection belongs to the row, so a reused cell drops what its last row left on it.
    bool selected = selected_.count(indexPath) != 0;
    if (cell->isSelected() != selected)
        cell->setSelected(selected, false);
    if (isNew && trackedHighlighted_ && trackedRow_ == indexPath && !cell->isHighlighted())
        cell->setHighlighted(true, false);
    cell->setSeparatorLine(separatorStyle_ != TableViewCellSeparatorStyle::None, separatorColor_,
                           cell->separatorInset().value_or(separatorInset_));
    if (!isNew)
        return;
    // Called after the table has set the cell's state and before a new cell joins the view tree,
    // so what the delegate changes here is there from the start.
    if (auto delegate = delegate_.lock())
        delegate->willDisplayCell(*this, *cell, indexPath);
    // New cells go in at the back, just above any background view, so that headers and footers put
    // in by addSubview cover the rows.
    if (cell->superview().get() != this) {
        if (backgroundView_ && backgroundView_->superview().get() == this)
            insertSubviewAbove(cell, backgroundView_);
        else
            insertSubviewAt(cell, 0);
    }
}

void TableView::hideCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell) {
    // The highlight is taken off before the cell can be queued, or its next row would appear
    // pressed.
    if (trackedRow_ == indexPath && trackedHighlighted_) {
        cell->setHighlighted(false, false);
        trackedHighlighted_ = false;
    }
    if (auto delegate = delegate_.lock())
        delegate->didEndDisplayingCell(*this, *cell, indexPath);
    // The delegate may have shown the cell again meanwhile.
    for (auto& [path, visible] : visibleCells_)
        if (visible == cell)
            return;
    cell->removeFromSuperview();
    enqueueCell(cell);
}

std::shared_ptr<View> TableView::makeSupplementaryView(long section, bool header) {
    auto& pending = header ? pendingHeaders_ : pendingFooters_;
    // The height pass may already have got this view from the delegate. It is used once and taken
    // out, which saves asking again.
    if (auto it = pending.find(section); it != pending.end()) {
        auto view = it->second;
        pending.erase(it);
        return view;
    }
    if (auto delegate = delegate_.lock()) {
        auto answered = header ? delegate->viewForHeaderInSection(*this, section)
                               : delegate->viewForFooterInSection(*this, section);
        // An answer that holds null is final: the section gets no view, not even one for its
        // title.
        if (answered)
            return *answered;
    }
    std::optional<std::string> title;
    if (auto source = dataSource_.lock())
        title =
            header ? source->titleForHeaderInSection(*this, section) : source->titleForFooterInSection(*this, section);
    if (!title)
        return nullptr;
    bool grouped = style_ == TableViewStyle::Grouped;
    const std::string& identifier = grouped ? kGroupedTitleViewIdentifier : kTitleViewIdentifier;
    auto view = dequeueReusableHeaderFooterViewWithIdentifier(identifier);
    if (!view)
        view = std::make_shared<TableViewHeaderFooterView>(identifier);
    if (grouped) {
        // Grey wrapped text with the room its height was worked out with.
        auto& label = view->textLabel();
        label->setFont(Font::systemFontOfSize(kGroupedTitleFontSize));
        label->setNumberOfLines(0);
        label->setTextAlignment(TextAlignment::Left);
        // The same constants as in titleHeight; change one side alone and the text no longer fits
        // the height set aside.
        view->titleInsets_ = header ? EdgeInsets{kGroupedHeaderTitleTop, TableViewCell::kContentMargin,
                                                 kGroupedHeaderTitleBottom, TableViewCell::kContentMargin}
                                    : EdgeInsets{kGroupedFooterTitleTop, TableViewCell::kContentMargin,
                                                 kGroupedFooterTitleBottom, TableViewCell::kContentMargin};
        view->setNeedsLayout();
    }
    view->textLabel()->setText(*title);
    return view;
}

// A plain table's header stays at the top of the visible area (below the content inset) while its section
// is under it, and is pushed up by the section's end; everything else sits where its section puts it.
Rect TableView::supplementaryFrame(long section, bool header, const Rect& visible) const {
    const SectionInfo& info = sections_[static_cast<size_t>(section)];
    double width = bounds().width();
    if (!header)
        return {0, info.top + info.headerHeight + info.rowTops.back(), width, info.footerHeight};
    double y = info.top;
    if (style_ == TableViewStyle::Plain) {
        // For a section from 100 to 500 with a header of 30, a pinned line at 300 gives y 300, one
        // at 490 gives 470 as the end pushes it up, and one at 50 gives 100.
        double pinned = visible.minY() + contentInset().top;
        y = std::max(y, std::min(pinned, info.end() - info.headerHeight));
    }
    return {0, y, width, info.headerHeight};
}

void TableView::layoutSupplementary(const Rect& visible, bool header) {
    auto& shown = header ? visibleHeaders_ : visibleFooters_;
    auto onScreen = [&](long section) {
        if (section < 0 || section >= static_cast<long>(sections_.size()))
            return false;
        Rect r = supplementaryFrame(section, header, visible);
        return r.size.height > 0 && r.minY() < visible.maxY() && r.maxY() > visible.minY();
    };
    // Views that left are queued before new ones are made, so a section coming in can reuse one in
    // the same pass.
    for (auto it = shown.begin(); it != shown.end();) {
        if (onScreen(it->first)) {
            ++it;
            continue;
        }
        auto view = it->second;
        it = shown.erase(it);
        view->removeFromSuperview();
        enqueueHeaderFooter(view);
    }
    auto first = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionInfo& info) { return info.end() <= visible.minY(); });
    for (long section = first - sections_.begin(); section < static_cast<long>(sections_.size()); ++section) {
        if (sections_[static_cast<size_t>(section)].top >= visible.maxY())
            break;
        if (!onScreen(section))
            continue;
        auto it = shown.find(section);
        std::shared_ptr<View> view;
        if (it != shown.end()) {
            view = it->second;
        } else {
            view = makeSupplementaryView(section, header);
            if (!view)
                continue;
            // A view the delegate kept may have been queued while heights were worked out.
            removeHeaderFooterFromQueue(view.get());
            shown[section] = view;
            addSubview(view);
        }
        // Worked out on every pass, since a pinned header moves with the scroll even when its
        // section does not.
        Rect frame = supplementaryFrame(section, header, visible);
        if (view->frame() != frame)
            view->setFrame(frame);
    }
}

void TableView::dropVisibleContent() {
    // Closed first, while the row's cell can still be found.
    hideSwipeActions();
    auto cells = std::move(visibleCells_);
    // A moved-from map has no promised content, so it is emptied by hand; hideCell must not find
    // these cells listed.
    visibleCells_.clear();
    for (auto& [path, cell] : cells)
        hideCell(path, cell);
    for (auto* shown : {&visibleHeaders_, &visibleFooters_}) {
        auto views = std::move(*shown);
        shown->clear();
        for (auto& [section, view] : views) {
            view->removeFromSuperview();
            enqueueHeaderFooter(view);
        }
    }
}

// --- scrolling ---

void TableView::scrollToRowAtIndexPath(IndexPath indexPath, TableViewScrollPosition position, bool animated) {
    if (!isValid(indexPath))
        return;
    // The starting offset stays fixed through the rounds, so None decides from where the table
    // was, not from an earlier round's guess.
    const Point offset = contentOffset();
    const EdgeInsets inset = contentInset();
    const double height = bounds().height();
    double y = offset.y;
    // With estimates, the rows the new offset shows are measured first and may move the target; a few rounds
    // settle it.
    for (int round = 0; round < 4; ++round) {
        // Gives the target row its own real height first; an estimate would put the middle and
        // bottom in the wrong place.
        measureRowsInRect(rectForRowAtIndexPath(indexPath));
        Rect row = rectForRowAtIndexPath(indexPath);
        switch (position) {
        case TableViewScrollPosition::Top:
            y = row.minY() - inset.top;
            break;
        case TableViewScrollPosition::Middle:
            // Centres the row between the insets. With height 600, a top inset of 60, no bottom
            // inset and a row centred at 1000, y is 1000 - 60 - 270 = 670, which puts it at 330 on
            // screen, halfway from 60 to 600.
            y = row.midY() - inset.top - (height - inset.top - inset.bottom) / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = row.maxY() - height + inset.bottom;
            break;
        case TableViewScrollPosition::None:
            // The least move that shows the whole row.
            if (row.minY() < offset.y + inset.top)
                y = row.minY() - inset.top;
            else if (row.maxY() > offset.y + height - inset.bottom)
                y = row.maxY() - height + inset.bottom;
            else
                y = offset.y;
            break;
        }
        // Rows near either end cannot always reach the asked place, so the offset stops at the
        // limits of the content.
        y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
        if (!measureRowsInRect({0, y, bounds().width(), height}))
            break;
    }
    if (y != offset.y)
        setContentOffset({offset.x, y}, animated);
}

void TableView::scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated) {
    if (auto path = indexPathForSelectedRow())
        scrollToRowAtIndexPath(*path, position, animated);
}

} // namespace ui
