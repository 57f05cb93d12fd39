/*
 * Lays the children's views side by side in a paging scroll view and hands one shared header back
 * and forth between two hosts. At rest the header sits in the current table's header; when a drag
 * begins it moves onto the page view at the same spot with touches off, and when the swipe ends it
 * goes into the table of the page that came to rest. Observed table offsets drive its top and
 * height constraints in between. currentIndex_ decides which table counts as current, so the order
 * in which it changes matters. Pages must be installed before the header, because the header setup
 * walks over them.
 */
#include "Interface/PageView/QBLPageView.h"

#include "Interface/PageView/QBLTableHeaderView.h"
#include "Interface/PageView/QBLTableViewOwner.h"
#include "platform/SharedFrom.h"

#include <cmath>

using ui::anchor;
using ui::LayoutAttribute;

namespace {
constexpr const char* kLPageViewContentOffsetKey = "contentOffset";
} // namespace

QBLPageView::QBLPageView() {
    pri_init();
}

QBLPageView::QBLPageView(const ui::Rect& frame) : ui::View(frame) {
    pri_init();
}

QBLPageView::~QBLPageView() {
    // A table can outlive the page view, so those still alive must drop this observer; the weak
    // pointers skip the ones already gone.
    for (auto& weak : observedTables_)
        if (auto table = weak.lock())
            table->removeObserver(*this, kLPageViewContentOffsetKey);
}

void QBLPageView::awakeFromNib() {
    ui::View::awakeFromNib();
    pri_init();
}

// Runs from the constructors and again from awakeFromNib, so it must stay repeatable. It must not
// touch scrollView(), which calls shared_from_this and would throw during construction.
void QBLPageView::pri_init() {
    setClipsToBounds(true);
    currentIndex_ = 0;
}

const std::shared_ptr<QBLPageScrollView>& QBLPageView::scrollView() {
    if (scrollView_)
        return scrollView_;
    // Stored before the setup below, so a call to scrollView() from within that setup returns this
    // same view instead of making a second one.
    scrollView_ = ui::View::create<QBLPageScrollView>();
    scrollView_->setDelegate(sharedFrom(this));
    scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setAlwaysBounceVertical(false);
    // Lets even a single page, which has nothing to scroll to, bounce sideways.
    scrollView_->setAlwaysBounceHorizontal(true);
    scrollView_->setScrollsToTop(false);
    addSubview(scrollView_);
    auto self = shared_from_this();
    ui::addConstraints(*this,
                       {anchor(scrollView_, LayoutAttribute::Top).equalTo(anchor(self, LayoutAttribute::Top)),
                        anchor(scrollView_, LayoutAttribute::Bottom).equalTo(anchor(self, LayoutAttribute::Bottom)),
                        anchor(scrollView_, LayoutAttribute::Left).equalTo(anchor(self, LayoutAttribute::Left)),
                        anchor(scrollView_, LayoutAttribute::Right).equalTo(anchor(self, LayoutAttribute::Right))});
    return scrollView_;
}

// --- pages ---

void QBLPageView::setParentViewControllerChildViewControllers(
    const std::shared_ptr<ui::ViewController>& parent, std::vector<std::shared_ptr<ui::ViewController>> children) {
    // Held weakly, so the page view does not keep the screen that owns it alive.
    parentViewController_ = parent;
    childViewControllers_ = std::move(children);
    if (parent)
        parent->setAutomaticallyAdjustsScrollViewInsets(false);
    addChildToParent();
}

void QBLPageView::addChildToParent() {
    // The chain's last step pins the last page to the right edge; without pages there is nothing to pin.
    if (childViewControllers_.empty())
        return;
    auto parent = parentViewController_.lock();
    const auto& scroll = scrollView();
    // The constraints form a chain: the first page starts at the scroll view's left edge, each
    // later one at the right edge of its predecessor, and the last ends at the scroll view's right
    // edge. Three pages of width 320 thus give a content width of 960.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints;
    std::shared_ptr<ui::View> previous;
    for (const auto& child : childViewControllers_) {
        if (parent)
            parent->addChildViewController(child);
        auto view = child->view();
        // The page has to be in the scroll view before constraints between the two are installed,
        // and before the child is told that its move is complete.
        scroll->addSubview(view);
        child->didMoveToParentViewController(parent.get());
        child->setAutomaticallyAdjustsScrollViewInsets(false);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        constraints.push_back(anchor(view, LayoutAttribute::Width).equalTo(anchor(scroll, LayoutAttribute::Width)));
        constraints.push_back(anchor(view, LayoutAttribute::Height).equalTo(anchor(scroll, LayoutAttribute::Height)));
        constraints.push_back(anchor(view, LayoutAttribute::Top).equalTo(anchor(scroll, LayoutAttribute::Top)));
        constraints.push_back(anchor(view, LayoutAttribute::Bottom).equalTo(anchor(scroll, LayoutAttribute::Bottom)));
        constraints.push_back(
            previous ? anchor(view, LayoutAttribute::Left).equalTo(anchor(previous, LayoutAttribute::Right))
                     : anchor(view, LayoutAttribute::Left).equalTo(anchor(scroll, LayoutAttribute::Left)));
        previous = view;
    }
    constraints.push_back(anchor(previous, LayoutAttribute::Right).equalTo(anchor(scroll, LayoutAttribute::Right)));
    ui::addConstraints(*scroll, constraints);
}

void QBLPageView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto& scroll = scrollView();
    // A change of size keeps the current page in place, unless a finger or a glide owns the offset.
    double target = static_cast<double>(currentIndex_) * bounds().width();
    // With page 2 current, a width change from 320 to 480 moves the target from 640 to 960. During
    // a swipe currentIndex_ still names the old page, so setting the offset then would pull the
    // pages back.
    if (scroll->contentOffset().x != target && !scroll->isDragging() && !scroll->isDecelerating())
        scroll->setContentOffset({target, 0}, false);
    calculateHeaderViewTopConttraintIfNeeded();
}

void QBLPageView::setIndex(unsigned long index) {
    if (index >= childViewControllers_.size() || index == currentIndex_)
        return;
    // Has to run while currentIndex_ still names the old page, whose table offset is the one
    // copied to the others.
    calculateChildTableViewContentOffset();
    const auto& scroll = scrollView();
    scroll->setContentOffset({static_cast<double>(index) * scroll->bounds().width(), 0}, false);
    currentIndex_ = index;
    // Follows the index change because the header goes into the table that currentIndex_ names.
    // pageViewScrollDidEndAtIndex is not called from here.
    addHeaderViewToChildTableHeaderView();
}

// --- swiping ---

void QBLPageView::scrollViewDidScroll(ui::ScrollView&) {
    if (auto d = delegate())
        d->pageViewDidScroll(*this);
}

void QBLPageView::scrollViewWillBeginDragging(ui::ScrollView&) {
    // A new drag can start while the last one still glides, with the header already on the page
    // view. Moving it again would save the switched-off interaction flag as the one to restore,
    // and the header would stay dead to touches.
    if (headerView_ && headerView_->superview().get() != this)
        addHeaderViewToPageView();
}

void QBLPageView::scrollViewDidEndDragging(ui::ScrollView& scroll, bool willDecelerate) {
    if (!willDecelerate)
        scrollViewDidEndDecelerating(scroll);
}

void QBLPageView::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    double width = scroll.bounds().width();
    if (width > 0) {
        // Rounds to the nearest page: with width 320, offset 500 gives floor(660 / 320) = 2. A
        // pull left of the first page can give -1, which becomes 0. A zero width leaves the index
        // as it was.
        double page = std::floor((scroll.contentOffset().x + width / 2) / width);
        currentIndex_ = page > 0 ? static_cast<unsigned long>(page) : 0;
    }
    // Comes after the index update, so the header lands in the new page's table, and before the
    // delegate call, so the delegate finds it there.
    addHeaderViewToChildTableHeaderView();
    if (auto d = delegate())
        d->pageViewScrollDidEndAtIndex(*this, currentIndex_);
}

// --- the header ---

double QBLPageView::headerTopForOffset(double y, double defaultHeight, double minHeight) {
    // Take D = 200 and M = 50, a collapse of 150. Offset -30 gives top -30, offset 100 gives 0,
    // and offset 180 gives 30: the header's bottom is then at 230 in the table's content, 50
    // points below the visible top.
    if (y <= 0)
        return y;
    double collapse = defaultHeight - minHeight;
    return y < collapse ? 0 : y - collapse;
}

std::shared_ptr<ui::TableView> QBLPageView::tableOf(const std::shared_ptr<ui::ViewController>& child) const {
    // Null when the child is no table owner; an owner may also return a null table, so callers
    // check the result.
    auto* owner = dynamic_cast<QBLTableViewOwner*>(child.get());
    return owner ? owner->tableView() : nullptr;
}

std::shared_ptr<ui::TableView> QBLPageView::currentTable() const {
    if (currentIndex_ >= childViewControllers_.size())
        return nullptr;
    return tableOf(childViewControllers_[currentIndex_]);
}

void QBLPageView::setHeaderView(const std::shared_ptr<ui::View>& headerView, double defaultHeight, double minHeight) {
    // The parent is held weakly, so this also throws when one was set but has since gone.
    if (parentViewController_.expired())
        throw QBLPageViewError(kSetHeaderViewErrorName, kHeaderBeforeChildrenReason);
    // Every page must carry the header before any is changed.
    for (const auto& child : childViewControllers_)
        if (!dynamic_cast<QBLTableViewOwner*>(child.get()))
            throw QBLPageViewError(kSetHeaderViewErrorName, kChildWithoutTableReason);

    // Nothing is stored until the checks above have passed, so a throw leaves the previous header
    // state untouched.
    headerView_ = headerView;
    headerViewDefaultHeight_ = defaultHeight;
    headerViewMinHeight_ = minHeight;
    if (!headerView_)
        return;
    // Recorded before the first placement, which writes this flag back to the header.
    headerViewLastUserInteractionEnabled_ = headerView_->isUserInteractionEnabled();
    headerView_->setTranslatesAutoresizingMaskIntoConstraints(false);

    for (const auto& child : childViewControllers_) {
        auto table = tableOf(child);
        if (!table)
            continue;
        table->addObserver(*this, kLPageViewContentOffsetKey,
                           platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
        observedTables_.push_back(table);
        // Each table gets its own empty carrier of the full default height, so rows start at the
        // same place on all pages while the one real header moves between carriers.
        table->setTableHeaderView(
            ui::View::create<QBLTableHeaderView>(ui::Rect{0, 0, table->bounds().width(), defaultHeight}));
    }
    addHeaderViewToChildTableHeaderView();
}

void QBLPageView::removeHeaderViewConstraints() {
    // The constraints belong to the superview the header has now, so this must run before
    // addSubview gives it another. Callers make sure that headerView_ is set.
    if (auto superview = headerView_->superview())
        ui::removeConstraints(*superview, headerViewConstraints_);
}

void QBLPageView::updateHeaderViewConstraintsWithOffsetTop(double top) {
    if (!headerView_)
        return;
    // Expects the old constraints to be uninstalled and the header to be in its new superview;
    // this drops the old list and builds a fresh one.
    headerViewConstraints_.clear();
    auto superview = headerView_->superview();
    if (!superview)
        return;
    headerViewTopConttraint_ =
        anchor(headerView_, LayoutAttribute::Top).equalTo(anchor(superview, LayoutAttribute::Top), top);
    headerViewHeightConttraint_ =
        anchor(headerView_, LayoutAttribute::Height).equalToConstant(headerViewDefaultHeight_);
    headerViewConstraints_ = {
        anchor(headerView_, LayoutAttribute::Left).equalTo(anchor(superview, LayoutAttribute::Left)),
        anchor(headerView_, LayoutAttribute::Right).equalTo(anchor(superview, LayoutAttribute::Right)),
        headerViewTopConttraint_, headerViewHeightConttraint_};
    ui::addConstraints(*superview, headerViewConstraints_);
    // Lays out at once so that the header's frame is current when addHeaderViewToPageView converts
    // it.
    superview->layoutIfNeeded();
}

void QBLPageView::addHeaderViewToChildTableHeaderView() {
    if (!headerView_)
        return;
    auto table = currentTable();
    auto tableHeader = table ? table->tableHeaderView() : nullptr;
    // Without a table header to go into, the header stays where it is.
    if (!tableHeader)
        return;
    removeHeaderViewConstraints();
    tableHeader->addSubview(headerView_);
    headerView_->setUserInteractionEnabled(headerViewLastUserInteractionEnabled_);
    updateHeaderViewConstraintsWithOffsetTop(
        headerTopForOffset(table->contentOffset().y, headerViewDefaultHeight_, headerViewMinHeight_));
}

void QBLPageView::calculateHeaderViewTopConttraintIfNeeded() {
    // On the page view the top is measured from another origin and was fixed when the swipe began,
    // so table offsets must not overwrite it.
    if (!headerView_ || headerView_->superview().get() == this || !headerViewTopConttraint_ ||
        !headerViewHeightConttraint_)
        return;
    auto table = currentTable();
    double y = table ? table->contentOffset().y : 0;
    // With D = 200 and offset -30 the top is -30 and the height 230, so the bottom stays at 200,
    // where the rows begin.
    headerViewTopConttraint_->setConstant(headerTopForOffset(y, headerViewDefaultHeight_, headerViewMinHeight_));
    // Pulled down, the header grows by the pull.
    headerViewHeightConttraint_->setConstant(y > 0 ? headerViewDefaultHeight_ : headerViewDefaultHeight_ - y);
}

void QBLPageView::addHeaderViewToPageView() {
    auto superview = headerView_->superview();
    // Read before the steps below change offsets and superview. For a table at the page view's top
    // with offset 180, a frame top of 30 becomes -150 here, so the header does not jump.
    double top = superview ? superview->convertRectTo(headerView_->frame(), this).origin.y : 0;
    calculateChildTableViewContentOffset();
    removeHeaderViewConstraints();
    // Saved afresh on each move, so a change the owner made since the last swipe survives it.
    headerViewLastUserInteractionEnabled_ = headerView_->isUserInteractionEnabled();
    headerView_->setUserInteractionEnabled(false);
    addSubview(headerView_);
    updateHeaderViewConstraintsWithOffsetTop(top);
}

void QBLPageView::calculateChildTableViewContentOffset() {
    if (!headerView_ || childViewControllers_.empty())
        return;
    auto current = currentTable();
    ui::Point offset = current ? current->contentOffset() : ui::Point{};
    double collapse = headerViewDefaultHeight_ - headerViewMinHeight_;
    for (const auto& child : childViewControllers_) {
        auto table = tableOf(child);
        if (!table)
            continue;
        // Makes the header look the same on whichever page comes next. With D = 200 and M = 50, a
        // current offset of 100 is copied to all tables; at 180, a table at 0 goes to 150 while
        // one at 500 stays.
        if (offset.y < collapse) {
            if (table->contentOffset() != offset)
                table->setContentOffset(offset, false);
        } else if (table->contentOffset().y < headerViewDefaultHeight_) {
            // A page scrolled past the header keeps its place; the others show the collapsed header.
            table->setContentOffset({offset.x, collapse}, false);
        }
    }
}

void QBLPageView::observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                         const platform::KeyValueChange&, void*) {
    // The sender does not matter: the header is recomputed from the current table, so a change in
    // another table yields the same values.
    calculateHeaderViewTopConttraintIfNeeded();
}
