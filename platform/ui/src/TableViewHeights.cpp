/*
 * Works out how tall the table's headers, footers and rows are and where each one lies.
 * loadHeights fills every section with real or estimated heights, refreshRowTops turns row heights
 * into running sums, and computeOffsets stacks the sections and sets the content size.
 * measureRowsInRect later swaps estimates for real heights as a rect needs them. After a row
 * height changes, the sums must be refreshed before the offsets are computed, since the offsets
 * read the last sum. The rect and point lookups read these same numbers.
 */
#include "ui/TableView.h"

#include "ui/Text.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- heights ---

void TableView::loadHeights(bool askRowHeights) {
    pendingHeaders_.clear();
    pendingFooters_.clear();
    heightsWidth_ = bounds().width();
    auto delegate = delegate_.lock();
    const bool estimateRows = estimatedRowHeight_ > 0;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        SectionInfo& info = sections_[static_cast<size_t>(s)];
        // With an estimate, the real height is asked when the section first comes into view.
        info.headerMeasured = estimatedSectionHeaderHeight_ <= 0;
        info.footerMeasured = estimatedSectionFooterHeight_ <= 0;
        info.headerHeight = info.headerMeasured ? supplementaryHeight(s, true) : estimatedSectionHeaderHeight_;
        info.footerHeight = info.footerMeasured ? supplementaryHeight(s, false) : estimatedSectionFooterHeight_;
        auto rows = static_cast<size_t>(info.rows);
        info.rowHeights.assign(rows, estimatedRowHeight_);
        if (estimateRows) {
            // A filled rowMeasured means that rows here still have estimates; an empty one means
            // there is nothing left to measure.
            info.rowMeasured.assign(rows, false);
            info.unmeasuredRows = info.rows;
        } else {
            info.rowMeasured.clear();
            info.unmeasuredRows = 0;
            for (long r = 0; r < info.rows && askRowHeights; ++r) {
                std::optional<double> answered =
                    delegate ? delegate->heightForRowAtIndexPath(*this, IndexPath(s, r)) : std::nullopt;
                // No answer falls back to rowHeight_, and a negative height counts as 0 so that a
                // row cannot end above its own top.
                info.rowHeights[static_cast<size_t>(r)] = std::max(0.0, answered.value_or(rowHeight_));
            }
        }
        refreshRowTops(info);
    }
}

// One more entry than there are rows: heights 44, 60, 44 give 0, 44, 104, 148. Entry r + 1 is the
// bottom of row r and the last is the total, so even an empty section has a last entry, 0.
void TableView::refreshRowTops(SectionInfo& info) {
    info.rowTops.resize(info.rowHeights.size() + 1);
    info.rowTops[0] = 0;
    for (size_t r = 0; r < info.rowHeights.size(); ++r)
        info.rowTops[r + 1] = info.rowTops[r] + info.rowHeights[r];
}

// The delegate's height wins. Failing that, a grouped table goes by the title, and a plain one
// looks for a title and then a delegate's view, with 0 when neither exists.
double TableView::supplementaryHeight(long section, bool header) {
    auto source = dataSource_.lock();
    auto delegate = delegate_.lock();
    std::optional<double> answered = delegate ? (header ? delegate->heightForHeaderInSection(*this, section)
                                                        : delegate->heightForFooterInSection(*this, section))
                                              : std::nullopt;
    if (answered)
        return std::max(0.0, *answered);
    const double standard = header ? sectionHeaderHeight_ : sectionFooterHeight_;
    std::optional<std::string> title;
    if (source)
        title =
            header ? source->titleForHeaderInSection(*this, section) : source->titleForFooterInSection(*this, section);
    if (style_ == TableViewStyle::Grouped)
        return title && !title->empty() ? titleHeight(*title, header) : standard;
    // A plain table shows a header or footer only where there is a title or a view for it.
    if (title)
        return standard;
    if (delegate) {
        auto view = header ? delegate->viewForHeaderInSection(*this, section)
                           : delegate->viewForFooterInSection(*this, section);
        if (view && *view) {
            // Only asked to learn whether there is one: a reusable view goes straight back to its queue, any
            // other is kept until its section is shown.
            auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(*view);
            // A view without a reuse identifier could not be asked for by identifier later, so
            // makeSupplementaryView picks it up from here.
            if (!reusable || reusable->reuseIdentifier().empty()) {
                (header ? pendingHeaders_ : pendingFooters_)[section] = *view;
            } else if (reusable->superview().get() != this) { // one on screen stays where it is
                enqueueHeaderFooter(reusable);
            }
            return standard;
        }
    }
    return 0;
}

// The grouped look: the title wraps in the width less the margins, with room above and below.
double TableView::titleHeight(const std::string& title, bool header) const {
    TextStyle style;
    style.font = Font::systemFontOfSize(kGroupedTitleFontSize);
    style.numberOfLines = 0;
    // Before the table has a size the subtraction would go below zero, so at least one point is
    // used.
    double width = std::max(1.0, bounds().width() - 2 * TableViewCell::kContentMargin);
    // Rounded up so that the text has its full room: 33.2 becomes 34. The font, margins and title
    // room must match those makeSupplementaryView sets.
    double text = std::ceil(measureText(title, style, width).size.height);
    return header ? kGroupedHeaderTitleTop + text + kGroupedHeaderTitleBottom
                  : kGroupedFooterTitleTop + text + kGroupedFooterTitleBottom;
}

void TableView::measureSection(long section) {
    SectionInfo& info = sections_[static_cast<size_t>(section)];
    if (!info.headerMeasured) {
        // Marked before asking, so a delegate that leads back here does not cause the same
        // question again. The caller recomputes the offsets.
        info.headerMeasured = true;
        info.headerHeight = supplementaryHeight(section, true);
    }
    if (!info.footerMeasured) {
        info.footerMeasured = true;
        info.footerHeight = supplementaryHeight(section, false);
    }
}

// Walks down from the first row in the rect, asking each estimated row's height as it comes; a row's real
// height decides where the next one starts, so only rows that end up in the rect are asked (the first may
// turn out to end above it).
bool TableView::measureRowsInRect(const Rect& rect) {
    // The result says whether a height changed, not whether one was asked; layout repeats the call
    // until it is false.
    if (rect.height() <= 0)
        return false;
    auto delegate = delegate_.lock();
    bool changed = false;
    const double minY = rect.minY();
    const double maxY = rect.maxY();
    auto first = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionInfo& info) { return info.end() <= minY; });
    for (auto s = static_cast<size_t>(first - sections_.begin()); s < sections_.size(); ++s) {
        SectionInfo& info = sections_[s];
        if (info.top >= maxY)
            break;
        if (!info.headerMeasured || !info.footerMeasured) {
            double before = info.headerHeight + info.footerHeight;
            measureSection(static_cast<long>(s));
            if (before != info.headerHeight + info.footerHeight) {
                computeOffsets(); // later sections move before they are looked at
                changed = true;
            }
        }
        if (info.rowMeasured.empty())
            continue;
        const double rowsTop = info.top + info.headerHeight;
        // With rowsTop 100, rows of 50 and minY 220, the bottoms are 150, 200, 250; the first one
        // past 220 is row 2's, so the walk starts there at y 200.
        auto bottom = std::partition_point(info.rowTops.begin() + 1, info.rowTops.end(),
                                           [&](double b) { return rowsTop + b <= minY; });
        auto row = static_cast<size_t>(bottom - (info.rowTops.begin() + 1));
        double y = rowsTop + (row < info.rowTops.size() ? info.rowTops[row] : 0);
        bool sectionChanged = false;
        for (; row < static_cast<size_t>(info.rows) && y < maxY; ++row) {
            if (!info.rowMeasured[row]) {
                info.rowMeasured[row] = true;
                --info.unmeasuredRows;
                IndexPath path(static_cast<long>(s), static_cast<long>(row));
                std::optional<double> answered =
                    delegate ? delegate->heightForRowAtIndexPath(*this, path) : std::nullopt;
                double height = std::max(0.0, answered.value_or(rowHeight_));
                if (height != info.rowHeights[row]) {
                    info.rowHeights[row] = height;
                    sectionChanged = true;
                }
            }
            // Adds the real height at once, as rowTops is out of date until the loop ends. In a
            // rect 100 high from the top of rows estimated at 50, a first row of 120 ends the walk
            // after one question.
            y += info.rowHeights[row];
        }
        if (sectionChanged) {
            refreshRowTops(info);
            computeOffsets();
            changed = true;
        }
        // Once every row is known the flags go, and later walks skip the section.
        if (info.unmeasuredRows == 0)
            info.rowMeasured.clear();
    }
    return changed;
}

// Needs rowTops filled in each section. With a table header of 50 and a section of 28 + 148 + 0,
// the first top is 50 and the next 226.
void TableView::computeOffsets() {
    double y = tableHeaderHeight_;
    for (auto& info : sections_) {
        info.top = y;
        y += info.headerHeight + info.rowTops.back() + info.footerHeight;
    }
    contentHeight_ = y + tableFooterHeight_;
    updateContentSize();
}

void TableView::updateContentSize() {
    Size size{bounds().width(), contentHeight_};
    // Runs on each layout pass, so an unchanged size is not set again.
    if (contentSize() != size)
        setContentSize(size);
}

// --- geometry ---

Rect TableView::rectForRowAtIndexPath(IndexPath indexPath) {
    if (!isValid(indexPath))
        return Rect::zero();
    const SectionInfo& info = sections_[static_cast<size_t>(indexPath.section)];
    auto row = static_cast<size_t>(indexPath.row);
    return {0, info.top + info.headerHeight + info.rowTops[row], bounds().width(),
            info.rowTops[row + 1] - info.rowTops[row]};
}

Rect TableView::rectForSection(long section) {
    ensureData();
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return Rect::zero();
    const SectionInfo& info = sections_[static_cast<size_t>(section)];
    return {0, info.top, bounds().width(), info.headerHeight + info.rowTops.back() + info.footerHeight};
}

// Where the section places its header; a header pinned while scrolling is placed by
// supplementaryFrame instead.
Rect TableView::rectForHeaderInSection(long section) {
    ensureData();
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return Rect::zero();
    const SectionInfo& info = sections_[static_cast<size_t>(section)];
    return {0, info.top, bounds().width(), info.headerHeight};
}

Rect TableView::rectForFooterInSection(long section) {
    ensureData();
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return Rect::zero();
    const SectionInfo& info = sections_[static_cast<size_t>(section)];
    return {0, info.top + info.headerHeight + info.rowTops.back(), bounds().width(), info.footerHeight};
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) {
    ensureData();
    std::vector<IndexPath> paths;
    double minY = rect.minY();
    double maxY = rect.maxY();
    if (rect.height() <= 0 || rect.width() <= 0)
        return paths;
    // First section ending below minY, then in it the first row ending below minY.
    auto first = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionInfo& info) { return info.end() <= minY; });
    // Touching edges do not count: of rows 50 high starting at 0, a rect from 50 to 100 gives only
    // row 1.
    for (auto it = first; it != sections_.end() && it->top < maxY; ++it) {
        long section = it - sections_.begin();
        double rowsTop = it->top + it->headerHeight;
        // rowTops[r + 1] is the bottom of row r.
        auto bottom = std::partition_point(it->rowTops.begin() + 1, it->rowTops.end(),
                                           [&](double b) { return rowsTop + b <= minY; });
        for (long row = bottom - (it->rowTops.begin() + 1); row < it->rows; ++row) {
            if (rowsTop + it->rowTops[static_cast<size_t>(row)] >= maxY)
                break;
            paths.emplace_back(section, row);
        }
    }
    return paths;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    if (point.x < 0 || point.x >= bounds().width())
        return std::nullopt;
    // The sliver has some height because an empty rect finds nothing. The test below then drops a
    // row that starts just past the point, and a point in a header or footer gives none.
    for (IndexPath path : indexPathsForRowsInRect({0, point.y, 1, 1e-9})) {
        Rect row = rectForRowAtIndexPath(path);
        if (point.y >= row.minY() && point.y < row.maxY())
            return path;
    }
    return std::nullopt;
}

} // namespace ui
