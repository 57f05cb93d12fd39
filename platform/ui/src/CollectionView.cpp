/*
 * Shows the items of a data source as recycled cells placed by a layout object, creating only
 * those the layout reports for the current bounds. Scrolling, layout and data changes lead to
 * updateVisibleViews, which prepares the layout, returns unneeded views to reuse queues and asks
 * the data source for new ones. Inserts, deletes and reloads collect in pending_ and are applied
 * through BatchUpdatePlan when the outermost batch ends. Touches become highlighting and
 * selection, and interactive movement renumbers the shown items until it ends. visibleCells_,
 * selected_ and counts_ share the shown numbering, so they have to change together.
 */
#include "ui/CollectionView.h"

#include "platform/RunLoop.h"
#include "ui/GestureRecognizer.h"
#include "ui/Touch.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

std::string describe(IndexPath path) {
    return "item " + std::to_string(path.item()) + " in section " + std::to_string(path.section);
}

// While an item is moved, the view shows the data source's items with the one at original taken out and put
// back at target; these map between the two numberings.
IndexPath shownToData(IndexPath p, IndexPath original, IndexPath target) {
    if (p == target)
        return original;
    // First the carried item is taken out at target, then its old place at original is opened
    // again; swapping the steps would compare rows in the wrong numbering. With original row 1 and
    // target row 3, shown rows 1, 2, 3 and 4 are data rows 2, 3, 1 and 4.
    if (p.section == target.section && p.row > target.row)
        --p.row;
    if (p.section == original.section && p.row >= original.row)
        ++p.row;
    return p;
}

// The inverse of shownToData: the gap at original closes before room is made at target. With
// original row 1 and target row 3, data row 2 is shown at 1 and data row 4 stays at 4.
IndexPath dataToShown(IndexPath p, IndexPath original, IndexPath target) {
    if (p == original)
        return target;
    if (p.section == original.section && p.row > original.row)
        --p.row;
    if (p.section == target.section && p.row >= target.row)
        ++p.row;
    return p;
}

// Resets a flag when the scope ends, also by an exception.
struct FlagScope {
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    // A copy would clear the flag when destroyed, while the first scope is still running.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    bool& flag_;
};

} // namespace

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout)
    : CollectionView(Rect{}, std::move(layout)) {}

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout) : ScrollView(frame) {
    setCollectionViewLayout(std::move(layout));
}

// The layout is shared and may outlive the view, so its back pointer has to be cleared.
CollectionView::~CollectionView() {
    if (layout_)
        layout_->collectionView_ = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    if (layout == layout_)
        return;
    if (layout_)
        layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    if (layout_) {
        // A layout serves one collection view at a time.
        if (CollectionView* previous = layout_->collectionView_; previous && previous != this)
            previous->layout_.reset();
        layout_->collectionView_ = this;
        // Without this flag prepareLayoutIfNeeded compares only size and inset, and could take the
        // new layout for one already prepared.
        layout_->needsPrepare_ = true;
    }
    setNeedsLayout();
}

void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate) {
    delegate_ = delegate;
    ScrollView::setDelegate(delegate);
    // A flow layout reads sizes from the delegate.
    if (layout_)
        layout_->invalidateLayout();
}

// --- reuse ---

void CollectionView::registerClassForCellWithReuseIdentifier(CellBuilder builder, const std::string& identifier) {
    // An empty builder withdraws the registration; a later dequeue with this identifier then
    // throws.
    if (builder)
        cellBuilders_[identifier] = std::move(builder);
    else
        cellBuilders_.erase(identifier);
    // Cells kept for the old registration would be of the old kind.
    cellQueue_.erase(identifier);
}

void CollectionView::registerClassForSupplementaryViewOfKind(SupplementaryViewBuilder builder, const std::string& kind,
                                                             const std::string& identifier) {
    auto key = std::make_pair(kind, identifier);
    if (builder)
        supplementaryBuilders_[key] = std::move(builder);
    else
        supplementaryBuilders_.erase(key);
    supplementaryQueue_.erase(key);
}

std::shared_ptr<CollectionViewCell>
CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath indexPath) {
    auto builder = cellBuilders_.find(identifier);
    if (builder == cellBuilders_.end())
        throw CollectionViewError("could not dequeue a cell with identifier \"" + identifier +
                                  "\": no class or nib is registered for it");
    std::shared_ptr<CollectionViewCell> cell;
    auto& queue = cellQueue_[identifier];
    if (!queue.empty()) {
        // The cell recycled last is taken first. Only a reused cell gets prepareForReuse, not one
        // fresh from the builder.
        cell = std::move(queue.back());
        queue.pop_back();
        cell->prepareForReuse();
    } else {
        cell = builder->second();
        if (!cell)
            throw CollectionViewError("the cell builder registered for identifier \"" + identifier + "\" made no cell");
        // recycleCell uses this name to find the queue the cell goes back to.
        cell->reuseIdentifier_ = identifier;
    }
    // The cell has its layout attributes before the data source fills it in. updateVisibleViews
    // applies them again for the place where the cell is shown.
    if (auto attributes = layoutAttributesForItemAtIndexPath(indexPath))
        cell->applyLayoutAttributes(*attributes);
    return cell;
}

std::shared_ptr<CollectionReusableView>
CollectionView::dequeueReusableSupplementaryViewOfKind(const std::string& kind, const std::string& identifier,
                                                       IndexPath indexPath) {
    // Works as for cells, but builders and queues are keyed by kind and identifier together, so
    // one identifier may serve different kinds.
    auto key = std::make_pair(kind, identifier);
    auto builder = supplementaryBuilders_.find(key);
    if (builder == supplementaryBuilders_.end())
        throw CollectionViewError("could not dequeue a view of kind " + kind + " with identifier \"" + identifier +
                                  "\": no class or nib is registered for it");
    std::shared_ptr<CollectionReusableView> view;
    auto& queue = supplementaryQueue_[key];
    if (!queue.empty()) {
        view = std::move(queue.back());
        queue.pop_back();
        view->prepareForReuse();
    } else {
        view = builder->second();
        if (!view)
            throw CollectionViewError("the builder registered for kind " + kind + " with identifier \"" + identifier +
                                      "\" made no view");
        view->reuseIdentifier_ = identifier;
    }
    if (auto attributes = layoutAttributesForSupplementaryElementOfKind(kind, indexPath))
        view->applyLayoutAttributes(*attributes);
    return view;
}

// --- data ---

void CollectionView::loadCountsIfNeeded() {
    // An unset counts_ means not read yet; an empty list means no sections, which is also the
    // result without a data source. The new list is stored only once it is complete, so an
    // exception from the data source leaves counts_ unset. Negative answers count as 0.
    if (counts_)
        return;
    std::vector<long> counts;
    if (auto source = dataSource()) {
        long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
        counts.reserve(static_cast<size_t>(sections));
        for (long s = 0; s < sections; ++s)
            counts.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));
    }
    counts_ = std::move(counts);
}

long CollectionView::numberOfSections() {
    loadCountsIfNeeded();
    return static_cast<long>(counts_->size());
}

long CollectionView::numberOfItemsInSection(long section) {
    loadCountsIfNeeded();
    if (section < 0 || section >= static_cast<long>(counts_->size()))
        return 0;
    return (*counts_)[static_cast<size_t>(section)];
}

void CollectionView::reloadData() {
    // A finger on an item stays down across a reload (a reply refreshing the list while it is pressed) and lands
    // on the item now at that index path, as on the phone.
    auto touch = trackedPath_ ? trackedTouchRef_.lock() : nullptr;
    // The weak reference tells whether the touch still exists, which the bare pointer
    // trackedTouch_ cannot; the phase then tells whether the finger is still down.
    const bool keepTouch = touch && touch.get() == trackedTouch_ && touch->phase() != TouchPhase::Ended &&
                           touch->phase() != TouchPhase::Cancelled;
    if (keepTouch)
        if (auto cell = cellForItemAtIndexPath(*trackedPath_))
            cell->setHighlighted(false);
    // The data source's numbering is the only one left.
    movement_.reset();
    counts_.reset();
    // The loop needs a copy because recycleCell erases from visibleCells_.
    auto cells = visibleCells_;
    for (auto& [path, cell] : cells)
        recycleCell(path, true);
    auto supplementary = visibleSupplementary_;
    for (auto& [key, view] : supplementary)
        recycleSupplementaryView(key);
    // Old index paths may name other items now.
    selected_.clear();
    if (!keepTouch) {
        trackedTouch_ = nullptr;
        trackedTouchRef_.reset();
        trackedPath_.reset();
    }
    if (layout_)
        layout_->invalidateLayout();
    if (keepTouch) {
        // The item's new cell takes the highlight when it is shown.
        const IndexPath path = *trackedPath_;
        // The counts were dropped above, so this reads the new ones from the data source. If the
        // section shrank from 5 items to 3, a finger held on item 4 ends its tracking without
        // selecting.
        if (path.item() < 0 || path.item() >= numberOfItemsInSection(path.section))
            finishTracking(false);
        else if (auto* shownIn = window())
            shownIn->keepTouchFor(touch, weak_from_this().lock());
    }
    setNeedsLayout();
}

// Called alone, this and the similar methods below are batches of one, applied at once, so the
// data source must already give the counts that result from the change. Inside performBatchUpdates
// the change is only added to pending_, where a repeated entry counts once.
void CollectionView::reloadSections(const std::set<long>& sections) {
    beginUpdates();
    pending_.reloadedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    beginUpdates();
    pending_.reloadedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    beginUpdates();
    pending_.insertedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
    beginUpdates();
    pending_.deletedRows.insert(indexPaths.begin(), indexPaths.end());
    endUpdates();
}

void CollectionView::insertSections(const std::set<long>& sections) {
    beginUpdates();
    pending_.insertedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void CollectionView::deleteSections(const std::set<long>& sections) {
    beginUpdates();
    pending_.deletedSections.insert(sections.begin(), sections.end());
    endUpdates();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool finished)> completion) {
    // The counts before the changes are what the changes are checked against.
    loadCountsIfNeeded();
    beginUpdates();
    // On an exception the depth is restored, and the outermost level discards what was collected.
    // The completion is not scheduled then.
    try {
        if (updates)
            updates();
    } catch (...) {
        if (--updateDepth_ == 0)
            pending_ = {};
        throw;
    }
    endUpdates();
    if (!completion)
        return;
    // The completion is handed to the main run loop instead of being called here, with or without
    // animations. It receives true, and is not scheduled when endUpdates throws.
    auto finish = [completion = std::move(completion)] { completion(true); };
    if (View::areAnimationsEnabled())
        platform::RunLoop::main().dispatchAfter(kUpdateAnimationDuration, std::move(finish));
    else
        platform::RunLoop::main().post(std::move(finish));
}

// Only the outermost call starts an empty batch, so nested calls add to the same one.
void CollectionView::beginUpdates() {
    if (updateDepth_++ == 0)
        pending_ = {};
}

void CollectionView::endUpdates() {
    if (--updateDepth_ > 0)
        return;
    // pending_ is emptied before anything is applied, so an update started from a callback begins
    // a batch of its own.
    BatchUpdate updates = std::move(pending_);
    pending_ = {};
    if (updates.empty())
        return;
    if (!counts_) {
        // Nothing was read yet, so there is nothing to check against: the next layout reads everything.
        reloadData();
        return;
    }
    applyUpdates(std::move(updates));
}

// A failed check reloads from the data source (nothing that is gone is shown or asked for), then throws.
void CollectionView::applyUpdates(BatchUpdate update) {
    // An update while an item is carried drops it where it started.
    if (movement_)
        cancelInteractiveMovement();
    // counts_ still holds the old numbers here; cancelling a movement has put them back to those
    // from before the carry.
    std::vector<long> after;
    if (auto source = dataSource()) {
        long sections = std::max(0L, source->numberOfSectionsInCollectionView(*this));
        for (long s = 0; s < sections; ++s)
            after.push_back(std::max(0L, source->numberOfItemsInSection(*this, s)));
    }
    std::optional<BatchUpdatePlan> plan;
    try {
        plan.emplace(*counts_, std::move(after), std::move(update), "item");
    } catch (const BatchUpdateError& error) {
        reloadData();
        throw CollectionViewError(error.what());
    }

    counts_ = plan->countsAfter();

    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> moved;
    auto cells = visibleCells_;
    for (auto& [path, cell] : cells) {
        // Kept cells change their key without a new request to the data source: with an item
        // inserted at row 0, the cell at row 2 goes to row 3. A reloaded item is recycled although
        // it has a new place, and updateVisibleViews asks for it again if it is still wanted.
        auto to = plan->newIndexPath(path);
        if (!to || plan->isReloaded(path)) {
            recycleCell(path, true);
            continue;
        }
        moved[*to] = cell;
    }
    // Replaced only after the loop, because recycleCell looks cells up by their old paths.
    visibleCells_ = std::move(moved);

    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> kept;
    auto supplementary = visibleSupplementary_;
    for (auto& [key, view] : supplementary) {
        // Supplementary views follow their section only; the row part of the key stays as it is.
        auto section = plan->newSection(key.second.section);
        if (!section || plan->update().reloadedSections.count(key.second.section))
            recycleSupplementaryView(key);
        else
            kept[{key.first, IndexPath(*section, key.second.row)}] = view;
    }
    visibleSupplementary_ = std::move(kept);

    // Reloaded items stay selected, because newIndexPath still gives them a place, while items of
    // reloaded or deleted sections lose the selection. The delegate is not told.
    std::set<IndexPath> selected;
    for (auto& path : selected_)
        if (auto to = plan->newIndexPath(path))
            selected.insert(*to);
    selected_ = std::move(selected);

    if (trackedPath_) {
        // The tracked path follows its item to the new place. If the item is gone, trackedTouch_
        // is cleared too, since touchesMoved takes trackedPath_ to be set whenever trackedTouch_
        // is.
        trackedPath_ = plan->newIndexPath(*trackedPath_);
        if (!trackedPath_)
            trackedTouch_ = nullptr;
    }

    if (layout_)
        layout_->invalidateLayout();
    updateVisibleViews();
}

// --- what is shown ---

void CollectionView::prepareLayoutIfNeeded() {
    loadCountsIfNeeded();
    if (!layout_)
        return;
    Size size = bounds().size;
    EdgeInsets inset = contentInset();
    // The offset is not compared, so scrolling alone costs no new preparation.
    if (!layout_->needsPrepare_ && size == preparedSize_ && inset == preparedInset_)
        return;
    // The flag, size and inset are recorded first, so a layout that asks this view for attributes
    // during prepareLayout does not start another preparation.
    layout_->needsPrepare_ = false;
    preparedSize_ = size;
    preparedInset_ = inset;
    layout_->prepareLayout();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::updateVisibleViews() {
    // contentOffsetDidChange also leads here, so an offset change made by a callee during the pass
    // would otherwise start a second pass over maps that are just being changed.
    if (updatingVisible_)
        return;
    FlagScope busy(updatingVisible_);
    prepareLayoutIfNeeded();

    std::map<IndexPath, CollectionViewLayoutAttributes> wantedCells;
    std::map<SupplementaryKey, CollectionViewLayoutAttributes> wantedViews;
    if (layout_) {
        // Attributes of any other category are ignored, and of two with the same key the first is
        // kept.
        for (auto& attributes : layout_->layoutAttributesForElementsInRect(bounds())) {
            if (attributes.representedElementCategory == CollectionElementCategory::Cell)
                wantedCells.emplace(attributes.indexPath, attributes);
            else if (attributes.representedElementCategory == CollectionElementCategory::SupplementaryView)
                wantedViews.emplace(SupplementaryKey{attributes.representedElementKind, attributes.indexPath},
                                    attributes);
        }
    }

    // A carried cell stays with the finger wherever its place is.
    auto carried = [this](IndexPath path) { return movement_ && movement_->target == path; };
    // Unneeded cells go first, so the data source can reuse them for the ones requested below.
    auto cells = visibleCells_;
    for (auto& [path, cell] : cells)
        if (!wantedCells.count(path) && !carried(path))
            recycleCell(path, true);
    auto views = visibleSupplementary_;
    for (auto& [key, view] : views)
        if (!wantedViews.count(key))
            recycleSupplementaryView(key);

    for (auto& [path, attributes] : wantedCells) {
        if (auto it = visibleCells_.find(path); it != visibleCells_.end()) {
            if (!carried(path))
                it->second->applyLayoutAttributes(attributes);
            continue;
        }
        auto source = dataSource();
        if (!source)
            break;
        // The data source still numbers its items as before the move.
        auto cell = source->cellForItemAtIndexPath(
            *this, movement_ ? shownToData(path, movement_->original, movement_->target) : path);
        if (!cell)
            throw CollectionViewError("the data source gave no cell for " + describe(path));
        cell->applyLayoutAttributes(attributes);
        // A reused cell may carry the state of its previous item. An empty trackedPath_ equals no
        // path, so only the cell of the item under a tracked finger is highlighted.
        bool selected = selected_.count(path) != 0;
        if (cell->isSelected() != selected)
            cell->setSelected(selected);
        bool highlighted = trackedPath_ == path;
        if (cell->isHighlighted() != highlighted)
            cell->setHighlighted(highlighted);
        // Recorded before the delegate is told, so cellForItemAtIndexPath already finds the cell
        // during willDisplayCell.
        visibleCells_[path] = cell;
        if (cell->superview().get() != this)
            insertSubviewAt(cell, 0); // behind supplementary views and anything else added to the view
        if (auto d = delegate())
            d->willDisplayCell(*this, *cell, path);
    }

    for (auto& [key, attributes] : wantedViews) {
        if (auto it = visibleSupplementary_.find(key); it != visibleSupplementary_.end()) {
            it->second->applyLayoutAttributes(attributes);
            continue;
        }
        auto source = dataSource();
        if (!source)
            break;
        auto view = source->viewForSupplementaryElementOfKind(*this, key.first, key.second);
        // Unlike a missing cell, a missing supplementary view is allowed. Nothing is recorded for
        // it, so the data source is asked again on the next pass that wants it.
        if (!view)
            continue;
        view->applyLayoutAttributes(attributes);
        visibleSupplementary_[key] = view;
        if (view->superview().get() != this)
            addSubview(view);
        if (auto d = delegate())
            d->willDisplaySupplementaryView(*this, *view, key.first, key.second);
    }
}

void CollectionView::recycleCell(IndexPath path, bool tellDelegate) {
    auto it = visibleCells_.find(path);
    if (it == visibleCells_.end())
        return;
    // Keeps the cell alive once its map entry is erased. The delegate still receives the cell, but
    // a lookup by this path no longer finds it.
    auto cell = it->second;
    visibleCells_.erase(it);
    if (cell->superview().get() == this)
        cell->removeFromSuperview();
    // Cells the data source built without dequeuing have no queue to go back to.
    if (!cell->reuseIdentifier().empty() && cellBuilders_.count(cell->reuseIdentifier()))
        cellQueue_[cell->reuseIdentifier()].push_back(cell);
    if (tellDelegate)
        if (auto d = delegate())
            d->didEndDisplayingCell(*this, *cell, path);
}

// The key must not refer into visibleSupplementary_, since it is read again after the entry is
// erased; the callers loop over copies of the map.
void CollectionView::recycleSupplementaryView(const SupplementaryKey& key) {
    auto it = visibleSupplementary_.find(key);
    if (it == visibleSupplementary_.end())
        return;
    auto view = it->second;
    visibleSupplementary_.erase(it);
    if (view->superview().get() == this)
        view->removeFromSuperview();
    auto queueKey = std::make_pair(key.first, view->reuseIdentifier());
    if (!view->reuseIdentifier().empty() && supplementaryBuilders_.count(queueKey))
        supplementaryQueue_[queueKey].push_back(view);
}

// The cells come in the order of their index paths, not in that of the subviews.
std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    cells.reserve(visibleCells_.size());
    for (auto& [path, cell] : visibleCells_)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    paths.reserve(visibleCells_.size());
    for (auto& [path, cell] : visibleCells_)
        paths.push_back(path);
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath indexPath) const {
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [path, shown] : visibleCells_)
        if (shown.get() == &cell)
            return path;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point point) {
    prepareLayoutIfNeeded();
    if (!layout_)
        return std::nullopt;
    // Asks for a 1 by 1 rectangle and tests each frame again, since an item can meet that
    // rectangle without containing the point. Layout frames are used rather than cell frames, so a
    // carried cell does not hide the places beneath it.
    for (auto& attributes : layout_->layoutAttributesForElementsInRect({point.x, point.y, 1, 1}))
        if (attributes.representedElementCategory == CollectionElementCategory::Cell &&
            attributes.frame.contains(point))
            return attributes.indexPath;
    return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(IndexPath indexPath) {
    prepareLayoutIfNeeded();
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(indexPath) : std::nullopt;
}

std::optional<CollectionViewLayoutAttributes>
CollectionView::layoutAttributesForSupplementaryElementOfKind(const std::string& kind, IndexPath indexPath) {
    prepareLayoutIfNeeded();
    return layout_ ? layout_->layoutAttributesForSupplementaryViewOfKind(kind, indexPath) : std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind,
                                                                                        IndexPath indexPath) const {
    auto it = visibleSupplementary_.find({kind, indexPath});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionReusableView>>
CollectionView::visibleSupplementaryViewsOfKind(const std::string& kind) const {
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    for (auto& [key, view] : visibleSupplementary_)
        if (key.first == kind)
            views.push_back(view);
    return views;
}

void CollectionView::scrollToItemAtIndexPath(IndexPath indexPath, unsigned scrollPosition, bool animated) {
    auto attributes = layoutAttributesForItemAtIndexPath(indexPath);
    if (!attributes)
        return;
    Rect item = attributes->frame;
    Size size = bounds().size;
    EdgeInsets inset = contentInset();
    Point offset = contentOffset();
    double shownHeight = size.height - inset.top - inset.bottom;
    double shownWidth = size.width - inset.left - inset.right;
    // Of several vertical flags the first one tested wins, and without any the vertical offset
    // stays. With an item from y 500 to 560, a height of 600 and insets of 64 at the top and 50 at
    // the bottom, Top gives 436, the centered position 223 and Bottom 10.
    if (scrollPosition & CollectionViewScrollPositionTop)
        offset.y = item.minY() - inset.top;
    else if (scrollPosition & CollectionViewScrollPositionCenteredVertically)
        offset.y = item.midY() - shownHeight / 2 - inset.top;
    else if (scrollPosition & CollectionViewScrollPositionBottom)
        offset.y = item.maxY() - size.height + inset.bottom;
    if (scrollPosition & CollectionViewScrollPositionLeft)
        offset.x = item.minX() - inset.left;
    else if (scrollPosition & CollectionViewScrollPositionCenteredHorizontally)
        offset.x = item.midX() - shownWidth / 2 - inset.left;
    else if (scrollPosition & CollectionViewScrollPositionRight)
        offset.x = item.maxX() - size.width + inset.right;
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    // An item near the end may not reach the top: the offset stops at the largest one allowed.
    offset.x = std::clamp(offset.x, min.x, max.x);
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffset(offset, animated);
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    updateVisibleViews();
}

void CollectionView::contentOffsetDidChange(Point oldOffset) {
    ScrollView::contentOffsetDidChange(oldOffset);
    // Scrolling exchanges cells at once instead of waiting for the next layout.
    updateVisibleViews();
}

// --- selection ---

void CollectionView::setAllowsSelection(bool allows) {
    allowsSelection_ = allows;
}

void CollectionView::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const {
    return {selected_.begin(), selected_.end()};
}

void CollectionView::setCellSelected(IndexPath path, bool selected) {
    if (auto cell = cellForItemAtIndexPath(path))
        cell->setSelected(selected);
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated, unsigned scrollPosition) {
    if (!allowsSelection_)
        return;
    // Without an index path everything is deselected, also in multiple selection, because each
    // path differs from an empty optional. The delegate is neither asked nor told here, unlike in
    // userSelectItem.
    if (!indexPath || !allowsMultipleSelection_) {
        auto previous = selected_;
        for (auto& path : previous)
            if (path != indexPath) {
                selected_.erase(path);
                setCellSelected(path, false);
            }
    }
    if (!indexPath)
        return;
    selected_.insert(*indexPath);
    setCellSelected(*indexPath, true);
    if (scrollPosition != CollectionViewScrollPositionNone)
        scrollToItemAtIndexPath(*indexPath, scrollPosition, animated);
}

void CollectionView::deselectItemAtIndexPath(IndexPath indexPath, bool /*animated*/) {
    if (selected_.erase(indexPath))
        setCellSelected(indexPath, false);
}

void CollectionView::userSelectItem(IndexPath path) {
    auto d = delegate();
    if (allowsMultipleSelection_ && selected_.count(path)) {
        // A second tap on a selected item of a multiple selection deselects it.
        if (d && !d->shouldDeselectItemAtIndexPath(*this, path))
            return;
        selected_.erase(path);
        setCellSelected(path, false);
        if (d)
            d->didDeselectItemAtIndexPath(*this, path);
        return;
    }
    // In single selection a tap on the selected item also gets here: it is asked about and
    // reported as a selection again, not as a deselection.
    if (d && !d->shouldSelectItemAtIndexPath(*this, path))
        return;
    if (!allowsMultipleSelection_) {
        // The copy lets the delegate change the selection from didDeselectItemAtIndexPath without
        // disturbing the loop.
        auto previous = selected_;
        for (auto& other : previous) {
            if (other == path)
                continue;
            selected_.erase(other);
            setCellSelected(other, false);
            if (d)
                d->didDeselectItemAtIndexPath(*this, other);
        }
    }
    selected_.insert(path);
    setCellSelected(path, true);
    if (d)
        d->didSelectItemAtIndexPath(*this, path);
}

// --- touches ---

void CollectionView::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    // One finger is tracked at a time; while it is, the start of another touch goes to the scroll
    // view.
    if (trackedTouch_ || touches.empty() || !allowsSelection_) {
        ScrollView::touchesBegan(touches, event);
        return;
    }
    Touch* touch = touches.front();
    auto path = indexPathForItemAtPoint(touch->locationInView(this));
    if (!path) {
        ScrollView::touchesBegan(touches, event);
        return;
    }
    // An item that may not be highlighted is not selected by touch either, as on the platform.
    auto d = delegate();
    if (d && !d->shouldHighlightItemAtIndexPath(*this, *path))
        return;
    trackedTouch_ = touch;
    trackedTouchRef_ = touch->weak_from_this();
    trackedPath_ = path;
    if (auto cell = cellForItemAtIndexPath(*path))
        cell->setHighlighted(true);
    if (d)
        d->didHighlightItemAtIndexPath(*this, *path);
}

void CollectionView::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    auto it = std::find(touches.begin(), touches.end(), trackedTouch_);
    if (!trackedTouch_ || it == touches.end()) {
        ScrollView::touchesMoved(touches, event);
        return;
    }
    // Leaving the item is a drag, not a tap.
    auto attributes = layoutAttributesForItemAtIndexPath(*trackedPath_);
    // The layout's frame is tested, so this does not depend on the cell being shown. Once tracking
    // has ended, moving back onto the item does not resume it.
    if (!attributes || !attributes->frame.contains((*it)->locationInView(this)))
        finishTracking(false);
}

void CollectionView::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) {
        ScrollView::touchesEnded(touches, event);
        return;
    }
    finishTracking(true);
}

void CollectionView::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) {
        ScrollView::touchesCancelled(touches, event);
        return;
    }
    finishTracking(false);
}

void CollectionView::finishTracking(bool select) {
    if (!trackedPath_) {
        trackedTouch_ = nullptr;
        return;
    }
    // The state is cleared before any callback, so a delegate that reloads or updates from one of
    // them finds no item being tracked. The highlight ends before the selection is made.
    IndexPath path = *trackedPath_;
    trackedTouch_ = nullptr;
    trackedPath_.reset();
    if (auto cell = cellForItemAtIndexPath(path))
        cell->setHighlighted(false);
    if (auto d = delegate())
        d->didUnhighlightItemAtIndexPath(*this, path);
    if (select)
        userSelectItem(path);
}

// --- interactive movement ---

bool CollectionView::beginInteractiveMovementForItemAtIndexPath(IndexPath indexPath) {
    // numberOfSections also fills counts_, which the snapshot for the movement below dereferences.
    if (movement_ || indexPath.section < 0 || indexPath.section >= numberOfSections() || indexPath.item() < 0 ||
        indexPath.item() >= numberOfItemsInSection(indexPath.section))
        return false;
    auto source = dataSource();
    if (!source || !source->canMoveItemAtIndexPath(*this, indexPath))
        return false;
    // Brings the cells up to date first; an item for which no cell is shown cannot be carried.
    updateVisibleViews();
    auto cell = cellForItemAtIndexPath(indexPath);
    if (!cell)
        return false;
    // The carry starts at its own place, where both numberings agree. The counts are kept as they
    // were before it, since counts_ changes with the target.
    movement_ = Movement{indexPath, indexPath, cell, *counts_};
    bringSubviewToFront(cell);
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(Point targetPosition) {
    if (!movement_)
        return;
    // The cell centers on the position even if the place is refused below: a 100 by 50 cell moved
    // to (200, 300) gets its origin at (150, 275).
    Rect frame = movement_->cell->frame();
    movement_->cell->setFrame(
        {targetPosition.x - frame.width() / 2, targetPosition.y - frame.height() / 2, frame.width(), frame.height()});
    auto proposed = indexPathForItemAtPoint(targetPosition);
    if (!proposed || *proposed == movement_->target)
        return;
    IndexPath target = *proposed;
    if (auto d = delegate())
        target = d->targetIndexPathForMoveFromItemAtIndexPath(*this, movement_->original, *proposed);
    // A place in a section the item's own count does not reach (or none at all) is refused.
    long count = 0;
    // Within its own section the item can take any existing place, while another section gains
    // one. With 3 items in each, rows 0 to 2 are accepted in its own section and 0 to 3 in the
    // other.
    if (target.section >= 0 && target.section < static_cast<long>(movement_->counts.size()))
        count = movement_->counts[static_cast<size_t>(target.section)] +
                (target.section == movement_->original.section ? 0 : 1);
    if (target.item() < 0 || target.item() >= count)
        return;
    moveTarget(target);
}

// Renumbers the shown cells and the selection from the old place of the carried item to the new one.
void CollectionView::moveTarget(IndexPath target) {
    Movement& m = *movement_;
    if (target == m.target)
        return;
    // Goes through the data source's numbering from the old target to the new one, so m.target may
    // change only after the cells and the selection are renumbered. On the first step from row 1
    // to row 3, the cell shown at row 2 moves to row 1.
    auto renumber = [&](IndexPath shown) {
        return dataToShown(shownToData(shown, m.original, m.target), m.original, target);
    };
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> cells;
    for (auto& [path, cell] : visibleCells_)
        cells[renumber(path)] = cell;
    visibleCells_ = std::move(cells);
    std::set<IndexPath> selected;
    for (auto& path : selected_)
        selected.insert(renumber(path));
    selected_ = std::move(selected);
    m.target = target;
    // Starts from the counts before the carry, so successive targets do not add up. With counts 3
    // and 2, an item carried from section 0 to section 1 gives 2 and 3; within one section the two
    // changes cancel out.
    std::vector<long> counts = m.counts;
    --counts[static_cast<size_t>(m.original.section)];
    ++counts[static_cast<size_t>(target.section)];
    counts_ = std::move(counts);
    if (layout_)
        layout_->invalidateLayout();
    updateVisibleViews();
}

void CollectionView::endInteractiveMovement() {
    if (!movement_)
        return;
    Movement m = std::move(*movement_);
    // Cleared before the data source is told, since after moveItemAtIndexPath its numbering is
    // expected to match the shown one and shownToData must no longer be applied. counts_ already
    // has the new numbers.
    movement_.reset();
    if (m.target != m.original)
        if (auto source = dataSource())
            source->moveItemAtIndexPath(*this, m.original, m.target);
    // The carried cell settles into its place.
    if (auto attributes = layoutAttributesForItemAtIndexPath(m.target); attributes && cellForItemAtIndexPath(m.target))
        m.cell->applyLayoutAttributes(*attributes);
    updateVisibleViews();
}

void CollectionView::cancelInteractiveMovement() {
    if (!movement_)
        return;
    // This makes target equal to original, so endInteractiveMovement does not call
    // moveItemAtIndexPath.
    moveTarget(movement_->original);
    endInteractiveMovement();
}

void CollectionView::setInstallsStandardGestureForInteractiveMovement(bool installs) {
    // Asking for the setting already in place does nothing, so a second recognizer is not added.
    if (installs == (reorderGesture_ != nullptr))
        return;
    if (!installs) {
        removeGestureRecognizer(reorderGesture_);
        reorderGesture_.reset();
        return;
    }
    reorderGesture_ = std::make_shared<LongPressGestureRecognizer>();
    reorderGesture_->addAction([](GestureRecognizer& g) {
        // The recognizer can outlive its view; its view pointer is cleared when the view goes.
        if (auto* self = dynamic_cast<CollectionView*>(g.view()))
            self->handleReorderGesture(g);
    });
    addGestureRecognizer(reorderGesture_);
}

void CollectionView::handleReorderGesture(GestureRecognizer& recognizer) {
    Point point = recognizer.locationInView(this);
    // Later states can arrive for a press that started no carry, for instance outside the items;
    // the movement methods return at once when movement_ is unset.
    switch (recognizer.state()) {
    case GestureRecognizerState::Began:
        if (auto path = indexPathForItemAtPoint(point))
            if (beginInteractiveMovementForItemAtIndexPath(*path))
                updateInteractiveMovementTargetPosition(point);
        break;
    case GestureRecognizerState::Changed:
        updateInteractiveMovementTargetPosition(point);
        break;
    case GestureRecognizerState::Ended:
        endInteractiveMovement();
        break;
    case GestureRecognizerState::Cancelled:
    case GestureRecognizerState::Failed:
        cancelInteractiveMovement();
        break;
    default:
        break;
    }
}

} // namespace ui
