#include "ui/TableView.h"

#include "ui/Touch.h"

#include <algorithm>
#include <string>

namespace ui {

namespace {

// The identifier of the header and footer views the table makes for titles.
const std::string kTitleViewIdentifier = "ui.TableView.title";

// Clears a flag when the scope ends, also when a data source call throws.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

// Puts view in slot (the table's header or footer view) and into the table; gives the height it takes.
double swapTableEndView(View& table, std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    if (slot && slot != view)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (!slot)
        return 0;
    table.addSubview(slot);
    return slot->frame().height();
}

std::string countsText(size_t inserted, size_t deleted) {
    return "(" + std::to_string(inserted) + " inserted, " + std::to_string(deleted) + " deleted)";
}

} // namespace

TableView::TableView(TableViewStyle style) : style_(style) {
    init();
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    init();
}

TableView::~TableView() = default;

void TableView::init() {
    if (style_ == TableViewStyle::Grouped) {
        sectionHeaderHeight_ = kGroupedSectionHeaderHeight;
        sectionFooterHeight_ = kGroupedSectionHeaderHeight;
        setBackgroundColor(Color::fromHex(0xEFEFF4));
    } else {
        setBackgroundColor(Color::whiteColor());
    }
    setAlwaysBounceVertical(true);
}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    dropVisibleContent();
    dataDirty_ = true;
    setNeedsLayout();
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    dropVisibleContent();
    dataDirty_ = true;
    setNeedsLayout();
}

// --- metrics ---

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    tableHeaderHeight_ = swapTableEndView(*this, tableHeaderView_, std::move(view));
    if (!dataDirty_)
        computeOffsets();
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    tableFooterHeight_ = swapTableEndView(*this, tableFooterView_, std::move(view));
    if (!dataDirty_)
        computeOffsets();
    setNeedsLayout();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ && backgroundView_ != view)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        insertSubviewAt(backgroundView_, 0);
    }
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    for (auto& [path, cell] : visibleCells_)
        showCell(path, cell, false);
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [path, cell] : visibleCells_)
        showCell(path, cell, false);
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    for (auto& [path, cell] : visibleCells_)
        showCell(path, cell, false);
}

// --- data ---

void TableView::reloadData() {
    if (inLayout_)
        layoutAgain_ = true;
    endTracking(true, std::nullopt);
    dropVisibleContent();
    selected_.clear();
    dataDirty_ = true;
    ensureData();
    setNeedsLayout();
}

void TableView::ensureData() {
    if (dataDirty_) {
        dataDirty_ = false;
        heightsDirty_ = false;
        loadCounts();
        loadHeights();
        computeOffsets();
    } else if (heightsDirty_) {
        heightsDirty_ = false;
        loadHeights();
        computeOffsets();
    }
}

void TableView::loadCounts() {
    auto source = dataSource_.lock();
    long count = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
    sections_.assign(static_cast<size_t>(count), SectionInfo{});
    for (long s = 0; s < count; ++s)
        sections_[static_cast<size_t>(s)].rows = std::max(0L, source->numberOfRowsInSection(*this, s));
}

void TableView::loadHeights() {
    pendingHeaders_.clear();
    pendingFooters_.clear();
    auto source = dataSource_.lock();
    auto delegate = delegate_.lock();
    bool grouped = style_ == TableViewStyle::Grouped;
    for (long s = 0; s < static_cast<long>(sections_.size()); ++s) {
        SectionInfo& info = sections_[static_cast<size_t>(s)];
        // A plain table shows a header or footer only where there is a title or a view for it.
        auto supplementaryHeight = [&](bool header) -> double {
            std::optional<double> answered = delegate ? (header ? delegate->heightForHeaderInSection(*this, s)
                                                                : delegate->heightForFooterInSection(*this, s))
                                                      : std::nullopt;
            if (answered)
                return std::max(0.0, *answered);
            double standard = header ? sectionHeaderHeight_ : sectionFooterHeight_;
            if (grouped)
                return standard;
            std::optional<std::string> title;
            if (source)
                title = header ? source->titleForHeaderInSection(*this, s) : source->titleForFooterInSection(*this, s);
            if (title)
                return standard;
            if (delegate) {
                auto view =
                    header ? delegate->viewForHeaderInSection(*this, s) : delegate->viewForFooterInSection(*this, s);
                if (view && *view) {
                    // Only asked to learn whether there is one: a reusable view goes straight back to its
                    // queue, any other is kept until its section is shown.
                    auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(*view);
                    if (!reusable || reusable->reuseIdentifier().empty()) {
                        (header ? pendingHeaders_ : pendingFooters_)[s] = *view;
                    } else if (reusable->superview().get() != this) { // one on screen stays where it is
                        enqueueHeaderFooter(reusable);
                    }
                    return standard;
                }
            }
            return 0;
        };
        info.headerHeight = supplementaryHeight(true);
        info.footerHeight = supplementaryHeight(false);
        info.rowTops.assign(static_cast<size_t>(info.rows) + 1, 0);
        double y = 0;
        for (long r = 0; r < info.rows; ++r) {
            std::optional<double> answered =
                delegate ? delegate->heightForRowAtIndexPath(*this, IndexPath(s, r)) : std::nullopt;
            y += std::max(0.0, answered.value_or(rowHeight_));
            info.rowTops[static_cast<size_t>(r) + 1] = y;
        }
    }
}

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
    if (contentSize() != size)
        setContentSize(size);
}

long TableView::numberOfSections() {
    ensureData();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureData();
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return 0;
    return sections_[static_cast<size_t>(section)].rows;
}

bool TableView::isValid(IndexPath indexPath) {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

// --- reuse ---

void TableView::registerClassForCellReuseIdentifier(CellBuilder builder, const std::string& identifier) {
    if (builder)
        cellBuilders_[identifier] = std::move(builder);
    else
        cellBuilders_.erase(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto queue = reuseQueues_.find(identifier);
    if (queue != reuseQueues_.end() && !queue->second.empty()) {
        auto cell = queue->second.back();
        queue->second.pop_back();
        cell->setHighlighted(false, false);
        cell->setSelected(false, false);
        cell->prepareForReuse();
        return cell;
    }
    auto builder = cellBuilders_.find(identifier);
    if (builder == cellBuilders_.end())
        return nullptr;
    auto cell = builder->second();
    if (cell)
        cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            IndexPath /*indexPath*/) {
    if (!cellBuilders_.count(identifier))
        throw TableViewInconsistencyError("unable to dequeue a cell with identifier " + identifier +
                                          " - must register a class or a layout for the identifier");
    auto cell = dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        throw TableViewInconsistencyError("the builder registered for " + identifier + " made no cell");
    return cell;
}

void TableView::registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterBuilder builder,
                                                                const std::string& identifier) {
    if (builder)
        headerFooterBuilders_[identifier] = std::move(builder);
    else
        headerFooterBuilders_.erase(identifier);
}

std::shared_ptr<TableViewHeaderFooterView>
TableView::dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier) {
    auto queue = headerFooterQueues_.find(identifier);
    if (queue != headerFooterQueues_.end() && !queue->second.empty()) {
        auto view = queue->second.back();
        queue->second.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto builder = headerFooterBuilders_.find(identifier);
    if (builder == headerFooterBuilders_.end())
        return nullptr;
    auto view = builder->second();
    if (view)
        view->setReuseIdentifier(identifier);
    return view;
}

void TableView::enqueueCell(const std::shared_ptr<TableViewCell>& cell) {
    if (cell->reuseIdentifier().empty())
        return;
    auto& queue = reuseQueues_[cell->reuseIdentifier()];
    if (std::find(queue.begin(), queue.end(), cell) == queue.end())
        queue.push_back(cell);
}

// A kept cell the data source hands back must not also wait in the queue for someone else.
void TableView::removeFromReuseQueue(const TableViewCell* cell) {
    if (cell->reuseIdentifier().empty())
        return;
    auto queue = reuseQueues_.find(cell->reuseIdentifier());
    if (queue == reuseQueues_.end())
        return;
    auto& cells = queue->second;
    cells.erase(std::remove_if(cells.begin(), cells.end(), [cell](auto& c) { return c.get() == cell; }), cells.end());
}

void TableView::enqueueHeaderFooter(const std::shared_ptr<View>& view) {
    auto reusable = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view);
    if (!reusable || reusable->reuseIdentifier().empty())
        return;
    auto& queue = headerFooterQueues_[reusable->reuseIdentifier()];
    if (std::find(queue.begin(), queue.end(), reusable) == queue.end())
        queue.push_back(reusable);
}

void TableView::removeHeaderFooterFromQueue(const View* view) {
    auto* reusable = dynamic_cast<const TableViewHeaderFooterView*>(view);
    if (!reusable || reusable->reuseIdentifier().empty())
        return;
    auto queue = headerFooterQueues_.find(reusable->reuseIdentifier());
    if (queue == headerFooterQueues_.end())
        return;
    auto& views = queue->second;
    views.erase(std::remove_if(views.begin(), views.end(), [view](auto& v) { return v.get() == view; }), views.end());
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
    auto sectionEnd = [](const SectionInfo& info) {
        return info.top + info.headerHeight + info.rowTops.back() + info.footerHeight;
    };
    auto first = std::partition_point(sections_.begin(), sections_.end(),
                                      [&](const SectionInfo& info) { return sectionEnd(info) <= minY; });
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
    for (IndexPath path : indexPathsForRowsInRect({0, point.y, 1, 1e-9})) {
        Rect row = rectForRowAtIndexPath(path);
        if (point.y >= row.minY() && point.y < row.maxY())
            return path;
    }
    return std::nullopt;
}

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
    layoutVisibleContent();
}

void TableView::contentOffsetDidChange(Point /*oldOffset*/) {
    layoutVisibleContent();
}

void TableView::layoutVisibleContent() {
    // A data source that scrolls or reloads from inside a cell request gets one more pass afterwards.
    if (inLayout_) {
        layoutAgain_ = true;
        return;
    }
    FlagGuard guard(inLayout_);
    for (int pass = 0; pass < 4; ++pass) {
        layoutAgain_ = false;
        ensureData();
        updateContentSize();
        Rect visible = bounds();
        double width = visible.width();
        if (backgroundView_)
            backgroundView_->setFrame(visible);
        if (tableHeaderView_)
            tableHeaderView_->setFrame({0, 0, width, tableHeaderHeight_});
        if (tableFooterView_)
            tableFooterView_->setFrame({0, contentHeight_ - tableFooterHeight_, width, tableFooterHeight_});

        std::vector<IndexPath> wanted = indexPathsForRowsInRect(visible);
        std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
        for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
            if (wantedSet.count(it->first)) {
                ++it;
                continue;
            }
            auto cell = it->second;
            IndexPath path = it->first;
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
            if (layoutAgain_)
                break;
            if (!cell)
                continue;
            // The same kept cell handed back for another row moves there.
            for (auto it = visibleCells_.begin(); it != visibleCells_.end(); ++it) {
                if (it->second == cell) {
                    visibleCells_.erase(it);
                    break;
                }
            }
            removeFromReuseQueue(cell.get());
            visibleCells_[path] = cell;
            showCell(path, cell, true);
        }
        layoutSupplementary(visible.minY(), visible.maxY(), true);
        layoutSupplementary(visible.minY(), visible.maxY(), false);
        if (!layoutAgain_)
            break;
    }
}

void TableView::showCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell, bool isNew) {
    if (!isValid(indexPath))
        return;
    Rect frame = rectForRowAtIndexPath(indexPath);
    if (cell->frame() != frame)
        cell->setFrame(frame);
    int location = sectionLocationFor(indexPath);
    if (isNew || cell->sectionLocation() != location)
        cell->setSectionLocation(location, false);
    bool selected = selected_.count(indexPath) != 0;
    if (cell->isSelected() != selected)
        cell->setSelected(selected, false);
    cell->setSeparatorLine(separatorStyle_ != TableViewCellSeparatorStyle::None, separatorColor_,
                           cell->separatorInset().value_or(separatorInset_));
    if (!isNew)
        return;
    if (auto delegate = delegate_.lock())
        delegate->willDisplayCell(*this, *cell, indexPath);
    if (cell->superview().get() != this) {
        if (backgroundView_ && backgroundView_->superview().get() == this)
            insertSubviewAbove(cell, backgroundView_);
        else
            insertSubviewAt(cell, 0);
    }
}

void TableView::hideCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell) {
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
    if (auto it = pending.find(section); it != pending.end()) {
        auto view = it->second;
        pending.erase(it);
        return view;
    }
    if (auto delegate = delegate_.lock()) {
        auto answered = header ? delegate->viewForHeaderInSection(*this, section)
                               : delegate->viewForFooterInSection(*this, section);
        if (answered)
            return *answered;
    }
    std::optional<std::string> title;
    if (auto source = dataSource_.lock())
        title =
            header ? source->titleForHeaderInSection(*this, section) : source->titleForFooterInSection(*this, section);
    if (!title)
        return nullptr;
    auto view = dequeueReusableHeaderFooterViewWithIdentifier(kTitleViewIdentifier);
    if (!view)
        view = std::make_shared<TableViewHeaderFooterView>(kTitleViewIdentifier);
    view->textLabel()->setText(*title);
    return view;
}

void TableView::layoutSupplementary(double minY, double maxY, bool header) {
    auto& shown = header ? visibleHeaders_ : visibleFooters_;
    auto rectFor = [&](long section) {
        const SectionInfo& info = sections_[static_cast<size_t>(section)];
        double y = header ? info.top : info.top + info.headerHeight + info.rowTops.back();
        return Rect{0, y, bounds().width(), header ? info.headerHeight : info.footerHeight};
    };
    auto onScreen = [&](long section) {
        if (section < 0 || section >= static_cast<long>(sections_.size()))
            return false;
        Rect r = rectFor(section);
        return r.size.height > 0 && r.minY() < maxY && r.maxY() > minY;
    };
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
    auto first = std::partition_point(sections_.begin(), sections_.end(), [&](const SectionInfo& info) {
        return info.top + info.headerHeight + info.rowTops.back() + info.footerHeight <= minY;
    });
    for (long section = first - sections_.begin(); section < static_cast<long>(sections_.size()); ++section) {
        if (sections_[static_cast<size_t>(section)].top >= maxY)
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
        Rect frame = rectFor(section);
        if (view->frame() != frame)
            view->setFrame(frame);
    }
}

void TableView::dropVisibleContent() {
    auto cells = std::move(visibleCells_);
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
    Rect row = rectForRowAtIndexPath(indexPath);
    EdgeInsets inset = contentInset();
    double height = bounds().height();
    double visibleHeight = height - inset.top - inset.bottom;
    Point offset = contentOffset();
    double y = offset.y;
    switch (position) {
    case TableViewScrollPosition::Top:
        y = row.minY() - inset.top;
        break;
    case TableViewScrollPosition::Middle:
        y = row.midY() - inset.top - visibleHeight / 2;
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
        break;
    }
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    if (y != offset.y)
        setContentOffset({offset.x, y}, animated);
}

void TableView::scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated) {
    if (auto path = indexPathForSelectedRow())
        scrollToRowAtIndexPath(*path, position, animated);
}

// --- selection ---

void TableView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
    if (!allows) {
        auto rows = selected_;
        for (IndexPath path : rows)
            setRowSelected(path, false, false);
    }
}

void TableView::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    if (allows)
        allowsSelection_ = true;
}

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
    if (!indexPath || !isValid(*indexPath)) {
        auto rows = selected_;
        for (IndexPath path : rows)
            setRowSelected(path, false, animated);
        return;
    }
    if (!allowsSelection_)
        return;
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
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

void TableView::selectRowByTap(IndexPath indexPath) {
    if (allowsMultipleSelection_ && selected_.count(indexPath)) {
        std::optional<IndexPath> target = indexPath;
        if (auto delegate = delegate_.lock())
            target = delegate->willDeselectRowAtIndexPath(*this, indexPath);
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
    trackedRow_ = indexPathForRowAtPoint(touch->locationInView(this));
    trackedHighlighted_ = false;
    if (!trackedRow_ || !allowsSelection_ || editing_)
        return;
    IndexPath row = *trackedRow_;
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
    std::optional<IndexPath> row = trackedRow_;
    bool highlighted = trackedHighlighted_;
    trackedTouch_ = nullptr;
    trackedRow_.reset();
    trackedHighlighted_ = false;
    if (!row)
        return;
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
    selectRowByTap(*row);
}

// --- updates ---

void TableView::beginUpdates() {
    ++updateDepth_;
}

void TableView::endUpdates() {
    if (updateDepth_ == 0)
        return;
    if (--updateDepth_ > 0)
        return;
    auto updates = std::move(pendingUpdates_);
    pendingUpdates_.clear();
    applyUpdates(std::move(updates));
}

void TableView::scheduleUpdate(Update update) {
    if (updateDepth_ > 0) {
        pendingUpdates_.push_back(std::move(update));
        return;
    }
    std::vector<Update> updates;
    updates.push_back(std::move(update));
    applyUpdates(std::move(updates));
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate({Update::InsertRows, indexPaths, {}});
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate({Update::DeleteRows, indexPaths, {}});
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    scheduleUpdate({Update::ReloadRows, indexPaths, {}});
}

void TableView::insertSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate({Update::InsertSections, {}, sections});
}

void TableView::deleteSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate({Update::DeleteSections, {}, sections});
}

void TableView::reloadSections(const std::set<long>& sections, TableViewRowAnimation) {
    scheduleUpdate({Update::ReloadSections, {}, sections});
}

// Checks the data source's new counts against the old ones and the changes, then moves the visible cells and
// the selection to their new index paths. Nothing changes when the check fails.
void TableView::applyUpdates(std::vector<Update> updates) {
    if (dataDirty_) {
        // Nothing was loaded yet, so there is nothing to move: take the data as it is now.
        reloadData();
        return;
    }
    ensureData();
    std::set<long> deletedSections, insertedSections, reloadedSections;
    std::set<IndexPath> deletedRows, insertedRows, reloadedRows;
    for (auto& update : updates) {
        switch (update.kind) {
        case Update::InsertRows:
            insertedRows.insert(update.rows.begin(), update.rows.end());
            break;
        case Update::DeleteRows:
            deletedRows.insert(update.rows.begin(), update.rows.end());
            break;
        case Update::ReloadRows:
            reloadedRows.insert(update.rows.begin(), update.rows.end());
            break;
        case Update::InsertSections:
            insertedSections.insert(update.sections.begin(), update.sections.end());
            break;
        case Update::DeleteSections:
            deletedSections.insert(update.sections.begin(), update.sections.end());
            break;
        case Update::ReloadSections:
            reloadedSections.insert(update.sections.begin(), update.sections.end());
            break;
        }
    }
    const long oldCount = static_cast<long>(sections_.size());
    auto oldRows = [&](long s) { return sections_[static_cast<size_t>(s)].rows; };
    for (long s : deletedSections)
        if (s < 0 || s >= oldCount)
            throw TableViewInconsistencyError("attempt to delete section " + std::to_string(s) +
                                              ", but there are only " + std::to_string(oldCount) +
                                              " sections before the update");
    for (long s : reloadedSections)
        if (s < 0 || s >= oldCount)
            throw TableViewInconsistencyError("attempt to reload section " + std::to_string(s) +
                                              ", but there are only " + std::to_string(oldCount) +
                                              " sections before the update");
    for (const auto* rows : {&deletedRows, &reloadedRows})
        for (IndexPath p : *rows)
            if (p.section < 0 || p.section >= oldCount || p.row < 0 || p.row >= oldRows(p.section))
                throw TableViewInconsistencyError(std::string("attempt to ") +
                                                  (rows == &deletedRows ? "delete" : "reload") + " row " +
                                                  std::to_string(p.row) + " from section " + std::to_string(p.section) +
                                                  ", which does not exist before the update");

    auto source = dataSource_.lock();
    const long newCount = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
    const auto sectionsInserted = static_cast<long>(insertedSections.size());
    const auto sectionsDeleted = static_cast<long>(deletedSections.size());
    if (newCount != oldCount + sectionsInserted - sectionsDeleted)
        throw TableViewInconsistencyError(
            "Invalid update: invalid number of sections. The number of sections contained in the table view after "
            "the update (" +
            std::to_string(newCount) +
            ") must be equal to the number of sections contained in the "
            "table view before the update (" +
            std::to_string(oldCount) +
            "), plus or minus the number of sections "
            "inserted or deleted " +
            countsText(insertedSections.size(), deletedSections.size()) + ".");
    for (long s : insertedSections)
        if (s < 0 || s >= newCount)
            throw TableViewInconsistencyError("attempt to insert section " + std::to_string(s) +
                                              ", but there are only " + std::to_string(newCount) +
                                              " sections after the update");

    // Old sections that stay, in order, take the new places that were not inserted.
    std::vector<long> oldToNew(static_cast<size_t>(oldCount), -1);
    std::vector<long> newToOld(static_cast<size_t>(newCount), -1);
    {
        long next = 0;
        for (long o = 0; o < oldCount; ++o) {
            if (deletedSections.count(o))
                continue;
            while (insertedSections.count(next))
                ++next;
            oldToNew[static_cast<size_t>(o)] = next;
            newToOld[static_cast<size_t>(next)] = o;
            ++next;
        }
    }
    std::vector<long> newRows(static_cast<size_t>(newCount), 0);
    for (long s = 0; s < newCount; ++s) {
        newRows[static_cast<size_t>(s)] = std::max(0L, source->numberOfRowsInSection(*this, s));
        long o = newToOld[static_cast<size_t>(s)];
        if (o < 0 || reloadedSections.count(o))
            continue;
        size_t inserted = 0, deleted = 0;
        for (IndexPath p : insertedRows)
            inserted += p.section == s;
        for (IndexPath p : deletedRows)
            deleted += p.section == o;
        long expected = oldRows(o) + static_cast<long>(inserted) - static_cast<long>(deleted);
        if (newRows[static_cast<size_t>(s)] != expected)
            throw TableViewInconsistencyError(
                "Invalid update: invalid number of rows in section " + std::to_string(s) +
                ". The number of rows "
                "contained in an existing section after the update (" +
                std::to_string(newRows[static_cast<size_t>(s)]) +
                ") must be equal to the number of rows contained in that section before the update (" +
                std::to_string(oldRows(o)) +
                "), plus or minus the number of rows inserted or deleted from that "
                "section " +
                countsText(inserted, deleted) + ".");
    }
    for (IndexPath p : insertedRows)
        if (p.section < 0 || p.section >= newCount || p.row < 0 || p.row >= newRows[static_cast<size_t>(p.section)])
            throw TableViewInconsistencyError(
                "attempt to insert row " + std::to_string(p.row) + " into section " + std::to_string(p.section) +
                ", but there are only " +
                std::to_string(p.section >= 0 && p.section < newCount ? newRows[static_cast<size_t>(p.section)] : 0) +
                " rows in that section after the update");

    // Where a surviving old row lands: deletions first, then insertions in ascending order.
    auto mapRow = [&](IndexPath old) -> std::optional<IndexPath> {
        if (deletedSections.count(old.section) || reloadedSections.count(old.section) || deletedRows.count(old) ||
            reloadedRows.count(old))
            return std::nullopt;
        long section = oldToNew[static_cast<size_t>(old.section)];
        long row = old.row;
        for (IndexPath p : deletedRows)
            if (p.section == old.section && p.row < old.row)
                --row;
        for (IndexPath p : insertedRows)
            if (p.section == section && p.row <= row)
                ++row;
        return IndexPath(section, row);
    };

    endTracking(true, std::nullopt);
    sections_.assign(static_cast<size_t>(newCount), SectionInfo{});
    for (long s = 0; s < newCount; ++s)
        sections_[static_cast<size_t>(s)].rows = newRows[static_cast<size_t>(s)];

    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
    for (auto& [path, cell] : visibleCells_) {
        if (auto to = mapRow(path))
            moved[*to] = cell;
        else
            gone.emplace_back(path, cell);
    }
    visibleCells_ = std::move(moved);
    for (auto& [path, cell] : gone)
        hideCell(path, cell);
    std::set<IndexPath> selected;
    for (IndexPath path : selected_)
        if (auto to = mapRow(path))
            selected.insert(*to);
    selected_ = std::move(selected);
    // Headers and footers are asked for again.
    auto cells = std::move(visibleCells_);
    visibleCells_.clear();
    dropVisibleContent();
    visibleCells_ = std::move(cells);

    heightsDirty_ = false;
    loadHeights();
    computeOffsets();
    // The offset may no longer fit the shorter content.
    Point offset = contentOffset();
    double maxY = maximumContentOffset().y;
    if (offset.y > maxY && !isDragging())
        setContentOffset({offset.x, maxY}, false);
    layoutVisibleContent();
}

// --- editing ---

void TableView::setEditing(bool editing, bool /*animated*/) {
    editing_ = editing;
}

std::string TableView::deleteConfirmationTitleForRowAtIndexPath(IndexPath indexPath) {
    if (auto source = dataSource_.lock())
        if (auto title = source->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath))
            return *title;
    return kDeleteConfirmationTitle;
}

std::optional<std::vector<TableViewRowActionRef>> TableView::editActionsForRowAtIndexPath(IndexPath indexPath) {
    if (auto delegate = delegate_.lock())
        return delegate->editActionsForRowAtIndexPath(*this, indexPath);
    return std::nullopt;
}

bool TableView::commitDeleteAtIndexPath(IndexPath indexPath) {
    if (!isValid(indexPath))
        return false;
    auto source = dataSource_.lock();
    if (!source || !source->canEditRowAtIndexPath(*this, indexPath))
        return false;
    source->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, indexPath);
    return true;
}

bool TableView::performEditActionAtIndexPath(IndexPath indexPath, size_t actionIndex) {
    if (!isValid(indexPath))
        return false;
    if (auto source = dataSource_.lock(); source && !source->canEditRowAtIndexPath(*this, indexPath))
        return false;
    auto actions = editActionsForRowAtIndexPath(indexPath);
    if (!actions || actionIndex >= actions->size() || !(*actions)[actionIndex])
        return false;
    auto action = (*actions)[actionIndex];
    if (action->handler())
        action->handler()(*action, indexPath);
    return true;
}

} // namespace ui
