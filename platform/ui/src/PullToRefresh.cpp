/*
 * Adds a pull-to-refresh strip above or below a scroll view's content. The strip observes the
 * scroll view's offset, content size and frame: offset changes drive the state, the other two
 * reposition it. A drag past the mark moves Stopped to Triggered, and letting go moves it to
 * Loading, which runs the action and widens the content inset so the strip stays visible. Loading
 * lasts until stopAnimating is called, which takes the extra inset back. Both the scroll view and
 * its lookup entry for the strip are held weakly; the view tree does the owning.
 */
#include "ui/PullToRefresh.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"

#include <algorithm>

namespace ui {

namespace {

// A key per position lets one scroll view carry a top and a bottom strip at once. Attach, lookup
// and detach must all use the same key.
const char* associationKey(PullToRefreshPosition position) {
    return position == PullToRefreshPosition::Top ? "ui.PullToRefreshView.top" : "ui.PullToRefreshView.bottom";
}

// The enum value serves directly as an index into titles_, so a new state needs a slot there.
size_t stateIndex(PullToRefreshState state) {
    return static_cast<size_t>(state);
}

constexpr double kPullTitleFontSize = 14;
constexpr double kGap = 6;

} // namespace

std::shared_ptr<PullToRefreshView> PullToRefreshView::attach(const std::shared_ptr<ScrollView>& scrollView,
                                                             Action action, PullToRefreshPosition position) {
    MV_CHECK_MAIN_LOOP();
    if (!scrollView)
        return nullptr;
    // At most one strip per position: the old one gives back its inset and observers before it
    // leaves the view tree.
    if (auto old = of(*scrollView, position)) {
        old->detach();
        old->removeFromSuperview();
    }
    auto view = View::create<PullToRefreshView>(position);
    view->action_ = std::move(action);
    view->attachTo(scrollView);
    return view;
}

std::shared_ptr<PullToRefreshView> PullToRefreshView::of(const ScrollView& scrollView, PullToRefreshPosition position) {
    MV_CHECK_MAIN_LOOP();
    auto* weak = scrollView.associatedValue<std::weak_ptr<PullToRefreshView>>(associationKey(position));
    return weak ? weak->lock() : nullptr;
}

PullToRefreshView::PullToRefreshView(PullToRefreshPosition position) : position_(position) {
    setAutoresizingMask(AutoresizingFlexibleWidth);
    titleLabel_ = View::create<Label>();
    titleLabel_->setFont(Font::systemFontOfSize(kPullTitleFontSize));
    titleLabel_->setTextColor(Color::grayColor());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    indicator_ = View::create<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    indicator_->setHidesWhenStopped(true);
    addSubview(indicator_);
}

PullToRefreshView::~PullToRefreshView() = default;

std::shared_ptr<ScrollView> PullToRefreshView::scrollView() const {
    MV_CHECK_MAIN_LOOP();
    return scrollView_.lock();
}

void PullToRefreshView::attachTo(const std::shared_ptr<ScrollView>& scrollView) {
    auto self = sharedFrom(this);
    // Set first, because place() and the observer callbacks reach the scroll view through this
    // pointer.
    scrollView_ = scrollView;
    scrollView->addSubview(self);
    scrollView->setAssociatedValue(associationKey(position_), std::weak_ptr<PullToRefreshView>(self));
    scrollView->addObserver(*this, "contentOffset", platform::KeyValueObservingOptionNew);
    scrollView->addObserver(*this, "contentSize", platform::KeyValueObservingOptionNew);
    scrollView->addObserver(*this, "frame", platform::KeyValueObservingOptionNew);
    // Runs after the scroll view's own pan handling, so the finger's lift is seen with dragging over.
    scrollView->panGestureRecognizer()->addTarget(self, &PullToRefreshView::panChanged);
    place();
    updateLook();
}

void PullToRefreshView::detach() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    // Must come before scrollView_ is reset, as setAddedInset does nothing without a scroll view
    // and the extra inset would stay behind.
    setAddedInset(0);
    scrollView->removeObserver(*this, "contentOffset");
    scrollView->removeObserver(*this, "contentSize");
    scrollView->removeObserver(*this, "frame");
    scrollView->panGestureRecognizer()->removeTarget(this);
    scrollView->removeAssociatedValue(associationKey(position_));
    scrollView_.reset();
}

void PullToRefreshView::setShowsPullToRefresh(bool shows) {
    MV_CHECK_MAIN_LOOP();
    shows_ = shows;
    setHidden(!shows);
    // Hiding also ends a load in progress, which returns the inset; otherwise an empty gap would
    // remain.
    if (!shows)
        stopAnimating();
}

void PullToRefreshView::setAddedInset(double inset) {
    auto scrollView = scrollView_.lock();
    if (!scrollView || inset == addedInset_)
        return;
    EdgeInsets insets = scrollView->contentInset();
    // Applies just the difference, so inset changes made by others survive. With a top inset of
    // 20, loading gives 20 + kHeight; if someone adds 10 meanwhile, stopping leaves 30.
    if (position_ == PullToRefreshPosition::Top)
        insets.top += inset - addedInset_;
    else
        insets.bottom += inset - addedInset_;
    // Recorded before the inset is set, so offset callbacks raised by that call compute the
    // resting offset from matching values.
    addedInset_ = inset;
    scrollView->setContentInset(insets);
}

// The offset where the content would rest at this edge without the strip's own inset. At the top,
// an inset of 20 gives -20.
double PullToRefreshView::restingOffsetY() const {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return 0;
    EdgeInsets insets = scrollView->contentInset();
    double top = insets.top - (position_ == PullToRefreshPosition::Top ? addedInset_ : 0);
    if (position_ == PullToRefreshPosition::Top)
        return -top;
    double bottom = insets.bottom - addedInset_;
    // Content 1000 high with a bottom inset of 10 in a 600 high view rests at 410. Content only
    // 300 high would give -290, so the max falls back to the top resting offset.
    return std::max(-top, scrollView->contentSize().height + bottom - scrollView->bounds().height());
}

double PullToRefreshView::pulledDistance() const {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return 0;
    double y = scrollView->contentOffset().y;
    // Counts positive away from the content at either edge: resting at -20 and scrolled to -50 is
    // a pull of 30. Ordinary scrolling gives a negative value, cut to 0 below.
    double pulled = position_ == PullToRefreshPosition::Top ? restingOffsetY() - y : y - restingOffsetY();
    return std::max(0.0, pulled);
}

// Reported for the top strip only; the bottom one gives 0. It is not capped, so a pull beyond
// kHeight gives more than 1.
double PullToRefreshView::pullFraction() const {
    MV_CHECK_MAIN_LOOP();
    if (position_ == PullToRefreshPosition::Bottom)
        return 0;
    return pulledDistance() / kHeight;
}

void PullToRefreshView::startAnimating() {
    MV_CHECK_MAIN_LOOP();
    if (!shows_ || state_ == PullToRefreshState::Loading)
        return;
    setState(PullToRefreshState::Loading);
    // Follows setState because the target offset depends on the widened inset. If the action has
    // already stopped the loading, this call does nothing.
    bringIntoSight();
}

void PullToRefreshView::bringIntoSight() {
    auto scrollView = scrollView_.lock();
    if (!scrollView || state_ != PullToRefreshState::Loading || scrollView->isDragging())
        return;
    EdgeInsets insets = scrollView->contentInset();
    // Uses the full insets, the strip's own share included, unlike restingOffsetY. With a top
    // inset of 20 before loading, the target is -(20 + kHeight).
    double target =
        position_ == PullToRefreshPosition::Top
            ? -insets.top
            : std::max(-insets.top, scrollView->contentSize().height + insets.bottom - scrollView->bounds().height());
    // From wherever the pull or a bounce left it.
    scrollView->setContentOffset({scrollView->contentOffset().x, target}, true);
}

void PullToRefreshView::stopAnimating() {
    MV_CHECK_MAIN_LOOP();
    setState(PullToRefreshState::Stopped);
}

void PullToRefreshView::setState(PullToRefreshState state) {
    // Repeated requests for the same state end here, so the action runs once for each entry into
    // Loading.
    if (state == state_)
        return;
    PullToRefreshState previous = state_;
    // Stored before the action runs, so the action may call stopAnimating at once and find Loading
    // to leave.
    state_ = state;
    updateLook();
    if (state == PullToRefreshState::Loading) {
        // Keep the view in sight while loading: more room at its side; the content is brought to rest there by
        // bringIntoSight.
        setAddedInset(kHeight);
        // The action may release this view (a screen going away); keep it for the call.
        auto keep = shared_from_this();
        if (action_) {
            Action action = action_;
            action();
        }
    } else if (previous == PullToRefreshState::Loading) {
        // Only Loading adds inset, so moves between Triggered and Stopped leave the insets alone.
        setAddedInset(0);
    }
}

// The custom view replaces the title and spinner in every state; passing null brings them back.
void PullToRefreshView::setCustomViewForAllStates(std::shared_ptr<View> view) {
    MV_CHECK_MAIN_LOOP();
    if (customView_)
        customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (customView_)
        addSubview(customView_);
    updateLook();
    setNeedsLayout();
}

void PullToRefreshView::setTitle(const std::string& title, PullToRefreshState state) {
    MV_CHECK_MAIN_LOOP();
    titles_[stateIndex(state)] = title;
    updateLook();
}

std::string PullToRefreshView::title(PullToRefreshState state) const {
    MV_CHECK_MAIN_LOOP();
    return titles_[stateIndex(state)];
}

void PullToRefreshView::updateLook() {
    bool builtIn = !customView_;
    titleLabel_->setHidden(!builtIn);
    titleLabel_->setText(titles_[stateIndex(state_)]);
    // The spinner runs only while loading without a custom view. It hides when stopped, so the
    // other branch also removes it from sight.
    if (builtIn && state_ == PullToRefreshState::Loading)
        indicator_->startAnimating();
    else
        indicator_->stopAnimating();
    setNeedsLayout();
}

void PullToRefreshView::place() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    // Positions are in content coordinates: the top strip sits just above zero, the bottom one
    // starts where the content ends, so it must move whenever the content size changes.
    double y = position_ == PullToRefreshPosition::Top ? -kHeight : scrollView->contentSize().height;
    setFrame({0, y, scrollView->bounds().width(), kHeight});
}

void PullToRefreshView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    View::layoutSubviews();
    Rect b = bounds();
    if (customView_) {
        // A custom view keeps the size it came with and is only centred, so it needs a size of its
        // own beforehand.
        Size size = customView_->bounds().size;
        customView_->setFrame({(b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width, size.height});
        return;
    }
    Size spinner = indicator_->sizeThatFits({});
    bool spinning = indicator_->isAnimating();
    Size text = titleLabel_->sizeThatFits({b.width(), b.height()});
    // Spinner and title are centred as one group. In a 300 wide strip, a 20 wide spinner and a 100
    // wide title take 126 with the gap, so the spinner starts at 87 and the title at 113.
    double width = text.width + (spinning ? spinner.width + kGap : 0);
    double x = (b.width() - width) / 2;
    if (spinning) {
        indicator_->setFrame({x, (b.height() - spinner.height) / 2, spinner.width, spinner.height});
        x += spinner.width + kGap;
    }
    titleLabel_->setFrame({x, (b.height() - text.height) / 2, text.width, text.height});
}

void PullToRefreshView::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                               const platform::KeyValueChange&, void*) {
    MV_CHECK_MAIN_LOOP();
    if (keyPath == "contentOffset")
        scrollViewDidScroll();
    else
        place();
}

void PullToRefreshView::panChanged(GestureRecognizer& recognizer) {
    auto state = recognizer.state();
    // The release can be noticed here or in scrollViewDidScroll. Whichever comes first leaves
    // Triggered, so the other does not start a second refresh.
    if (state_ != PullToRefreshState::Triggered)
        return;
    // Let go beyond the mark: refresh. A cancelled drag refreshes nothing.
    if (state == GestureRecognizerState::Ended) {
        setState(PullToRefreshState::Loading);
        bringIntoSight();
    } else if (state == GestureRecognizerState::Cancelled)
        setState(PullToRefreshState::Stopped);
}

void PullToRefreshView::scrollViewDidScroll() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    if (shows_ && state_ != PullToRefreshState::Loading) {
        bool dragging = scrollView->isDragging();
        bool beyondMark = pulledDistance() >= kHeight;
        // Arming needs a finger on the view, so a bounce or a scroll made by code cannot start a
        // refresh. Dragging back inside the mark disarms it again.
        if (dragging && beyondMark && state_ == PullToRefreshState::Stopped)
            setState(PullToRefreshState::Triggered);
        else if (dragging && !beyondMark && state_ == PullToRefreshState::Triggered)
            setState(PullToRefreshState::Stopped);
        else if (!dragging && state_ == PullToRefreshState::Triggered) {
            // The state, the inset and the action come right away; only the scroll to the resting
            // place is put off.
            setState(PullToRefreshState::Loading);
            // Not from inside the scroll view's own offset change.
            platform::postToMain(platform::weakCall(
                weak_from_this(), [](View& self) { static_cast<PullToRefreshView&>(self).bringIntoSight(); }));
        }
    }
    // Called for each observed offset change, also while loading or hidden, and after the state
    // update so it receives the new state.
    if (scrollHandler_) {
        // The handler may detach or release this view; keep it for the call.
        auto keep = shared_from_this();
        ScrollHandler handler = scrollHandler_;
        handler(*scrollView, state_, pullFraction());
    }
}

} // namespace ui
