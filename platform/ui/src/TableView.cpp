/*
 * Holds the table's settings, its cached section and row counts, and the queues of cells and
 * section views waiting for reuse. Setters do little work themselves: they set dataDirty_ or
 * heightsDirty_ and ask for layout, and ensureData() later reloads what the flags call for, in the
 * order counts, heights, offsets. The count queries and isValid() go through ensureData() first,
 * so they answer from fresh data. reloadData() does this at once and tries to carry a finger held
 * on a row over to the new content. A reusable view goes into a queue under its identifier and
 * comes out through the dequeue methods, which fall back to a registered builder.
 */
#include "ui/TableView.h"

#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"
#include "ui/Window.h"

#include <algorithm>
#include <string>

namespace ui {

namespace {

// Puts view in slot (the table's header or footer view) and into the table; gives the height it takes.
double swapTableEndView(View& table, std::shared_ptr<View>& slot, std::shared_ptr<View> view) {
    // Setting the same view again does not take it out first; its height is just read anew from
    // its frame, which must therefore be sized before the call.
    if (slot && slot != view)
        slot->removeFromSuperview();
    slot = std::move(view);
    if (!slot)
        return 0;
    table.addSubview(slot);
    return slot->frame().height();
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
        // Grouped tables start with the same height above and below a section.
        sectionFooterHeight_ = kGroupedSectionHeaderHeight;
        setBackgroundColor(Color::fromHex(0xEFEFF4));
    } else {
        setBackgroundColor(Color::whiteColor());
    }
    setAlwaysBounceVertical(true);
    swipeRecognizer_ = std::make_shared<PanGestureRecognizer>();
    swipeRecognizer_->addAction([](GestureRecognizer& g) {
        // The recognizer can outlive its view; its view pointer is cleared when the view goes.
        if (auto* self = dynamic_cast<TableView*>(g.view()))
            self->handleSwipe(g);
    });
    addGestureRecognizer(swipeRecognizer_);
}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // Cells made for the previous source are dropped now, while the new source is first asked for
    // its counts when ensureData() next runs.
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
    // Marks the heights alone, so the counts are kept and the data source is not asked for them
    // again.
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

void TableView::setEstimatedRowHeight(double height) {
    // A negative estimate is stored as 0.
    estimatedRowHeight_ = std::max(0.0, height);
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setEstimatedSectionHeaderHeight(double height) {
    estimatedSectionHeaderHeight_ = std::max(0.0, height);
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setEstimatedSectionFooterHeight(double height) {
    estimatedSectionFooterHeight_ = std::max(0.0, height);
    heightsDirty_ = true;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    tableHeaderHeight_ = swapTableEndView(*this, tableHeaderView_, std::move(view));
    // With dataDirty_ set, the next ensureData() computes the offsets anyway, and doing it here
    // would use old counts. Otherwise the row heights still hold and just the positions shift.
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
        // Index 0 puts it behind the table's other subviews.
        insertSubviewAt(backgroundView_, 0);
    }
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Goes over the visible cells at once, without reloading counts or heights.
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
    // Called from within a layout pass, for example by a data source, this asks for another pass,
    // as the running one began with the old content.
    if (inLayout_)
        layoutAgain_ = true;
    // A finger on a row stays down across a reload (a reply refreshing the list while it is pressed) and lands on
    // the row now at that index path, as on the phone.
    auto touch = trackedRow_ ? trackedTouchRef_.lock() : nullptr;
    // The weak reference must still be alive and be the very touch being tracked, and that touch
    // must not be over. If one of these fails, tracking is cancelled before the content goes.
    const bool keepTouch = touch && touch.get() == trackedTouch_ && touch->phase() != TouchPhase::Ended &&
                           touch->phase() != TouchPhase::Cancelled;
    if (!keepTouch)
        endTracking(true, std::nullopt);
    const bool highlighted = trackedHighlighted_;
    hideSwipeActions();
    dropVisibleContent();
    // The selection does not survive a reload, unlike the pressed row.
    selected_.clear();
    dataDirty_ = true;
    ensureData();
    if (keepTouch) {
        // Dropping the cell took its highlight; the row's new cell takes it when it is shown.
        trackedHighlighted_ = highlighted;
        // The new data may be shorter: with row 7 pressed and 5 rows left, the path no longer
        // exists and the tracking is cancelled.
        if (!isValid(*trackedRow_))
            endTracking(true, std::nullopt);
        else if (auto* shownIn = window())
            shownIn->keepTouchFor(touch, weak_from_this().lock());
    }
    setNeedsLayout();
}

void TableView::ensureData() {
    // A grouped table's titles wrap by its width.
    if (!dataDirty_ && style_ == TableViewStyle::Grouped && bounds().width() != heightsWidth_)
        heightsDirty_ = true;
    if (dataDirty_) {
        // The flags are cleared before loading because the data source may call back, for instance
        // into numberOfSections(). With the flag still set, that would start the load again
        // without end.
        dataDirty_ = false;
        // A full load includes the heights, so a pending request for them is met too.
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
    // A source that is gone counts as zero sections, and negative answers become 0. The loop below
    // then does not run for a null source.
    long count = source ? std::max(0L, source->numberOfSectionsInTableView(*this)) : 0;
    sections_.assign(static_cast<size_t>(count), SectionInfo{});
    for (long s = 0; s < count; ++s)
        sections_[static_cast<size_t>(s)].rows = std::max(0L, source->numberOfRowsInSection(*this, s));
}

// Gives the counts as last loaded, without ensureData(), so a pending reload does not change the
// answer.
std::vector<long> TableView::currentCounts() const {
    std::vector<long> counts;
    counts.reserve(sections_.size());
    for (auto& info : sections_)
        counts.push_back(info.rows);
    return counts;
}

long TableView::numberOfSections() {
    ensureData();
    return static_cast<long>(sections_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureData();
    // An unknown section has no rows, which is what lets isValid() take an arbitrary section
    // number.
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return 0;
    return sections_[static_cast<size_t>(section)].rows;
}

bool TableView::isValid(IndexPath indexPath) {
    return indexPath.row >= 0 && indexPath.row < numberOfRowsInSection(indexPath.section);
}

// --- reuse ---

void TableView::registerClassForCellReuseIdentifier(CellBuilder builder, const std::string& identifier) {
    // An empty builder unregisters the identifier. Cells already queued under it stay there and
    // can still be handed out by the dequeue that takes no index path.
    if (builder)
        cellBuilders_[identifier] = std::move(builder);
    else
        cellBuilders_.erase(identifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto queue = reuseQueues_.find(identifier);
    if (queue != reuseQueues_.end() && !queue->second.empty()) {
        // The cell queued last is taken first. It leaves the queue before it is returned, so it
        // cannot go to two rows.
        auto cell = queue->second.back();
        queue->second.pop_back();
        // Highlight and selection of the former row are cleared before prepareForReuse(), so an
        // override sees a neutral cell.
        cell->setHighlighted(false, false);
        cell->setSelected(false, false);
        cell->prepareForReuse();
        return cell;
    }
    auto builder = cellBuilders_.find(identifier);
    if (builder == cellBuilders_.end())
        return nullptr;
    auto cell = builder->second();
    // The identifier decides which queue enqueueCell() later files the cell in; without one it
    // would not be reused.
    if (cell)
        cell->setReuseIdentifier(identifier);
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            IndexPath /*indexPath*/) {
    // This form demands a registered builder even if a cell is waiting in the queue, and throws
    // where the other form returns null.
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

// Works as for cells, but without highlight or selection to reset. Null means that nothing is
// queued and no builder is registered, or that the builder made nothing.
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
    // A cell without an identifier could not be asked for again, so it is not kept.
    if (cell->reuseIdentifier().empty())
        return;
    auto& queue = reuseQueues_[cell->reuseIdentifier()];
    // A cell queued twice would be handed out for two rows at once.
    if (std::find(queue.begin(), queue.end(), cell) == queue.end())
        queue.push_back(cell);
}

// A kept cell the data source hands back must not also wait in the queue for someone else.
void TableView::removeFromReuseQueue(const TableViewCell* cell) {
    // Looks in the queue of the cell's present identifier, so that must be the one it was queued
    // under.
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
    // Section views may be plain views; those, and a null, fail the cast and are not queued.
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
    // Compared by address, since the caller passes a plain pointer and takes no ownership.
    views.erase(std::remove_if(views.begin(), views.end(), [view](auto& v) { return v.get() == view; }), views.end());
}

} // namespace ui
