#include "ui/InfiniteScrolling.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/GestureRecognizer.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {
constexpr const char* kAssociationKey = "ui.InfiniteScrollingView";
} // namespace

std::shared_ptr<InfiniteScrollingView> InfiniteScrollingView::attach(const std::shared_ptr<ScrollView>& scrollView,
                                                                     Action action) {
    MV_CHECK_MAIN_LOOP();
    if (!scrollView)
        return nullptr;
    if (auto old = of(*scrollView)) {
        old->detach();
        old->removeFromSuperview();
    }
    auto footer = View::create<InfiniteScrollingView>();
    footer->action_ = std::move(action);
    footer->attachTo(scrollView);
    footer->setShowsInfiniteScrolling(true);
    return footer;
}

std::shared_ptr<InfiniteScrollingView> InfiniteScrollingView::of(const ScrollView& scrollView) {
    MV_CHECK_MAIN_LOOP();
    auto* weak = scrollView.associatedValue<std::weak_ptr<InfiniteScrollingView>>(kAssociationKey);
    return weak ? weak->lock() : nullptr;
}

InfiniteScrollingView::InfiniteScrollingView() {
    setAutoresizingMask(AutoresizingFlexibleWidth);
    indicator_ = View::create<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    indicator_->setHidesWhenStopped(true);
    indicator_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin);
    addSubview(indicator_);
    setHidden(true);
}

InfiniteScrollingView::~InfiniteScrollingView() = default;

std::shared_ptr<ScrollView> InfiniteScrollingView::scrollView() const {
    MV_CHECK_MAIN_LOOP();
    return scrollView_.lock();
}

void InfiniteScrollingView::attachTo(const std::shared_ptr<ScrollView>& scrollView) {
    scrollView_ = scrollView;
    scrollView->addSubview(shared_from_this());
    scrollView->setAssociatedValue(kAssociationKey, weakFrom(this));
    scrollView->addObserver(*this, "contentOffset", platform::KeyValueObservingOptionNew);
    scrollView->addObserver(*this, "contentSize", platform::KeyValueObservingOptionNew);
    scrollView->addObserver(*this, "frame", platform::KeyValueObservingOptionNew);
    // Runs after the scroll view's own pan handling, so a drag's end is seen with dragging already over.
    scrollView->panGestureRecognizer()->addTarget(sharedFrom(this), &InfiniteScrollingView::panChanged);
    placeBelowContent();
}

void InfiniteScrollingView::detach() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    setAddedInset(0);
    scrollView->removeObserver(*this, "contentOffset");
    scrollView->removeObserver(*this, "contentSize");
    scrollView->removeObserver(*this, "frame");
    scrollView->panGestureRecognizer()->removeTarget(this);
    scrollView->removeAssociatedValue(kAssociationKey);
    scrollView_.reset();
}

void InfiniteScrollingView::setAddedInset(double inset) {
    auto scrollView = scrollView_.lock();
    if (!scrollView || inset == addedInset_)
        return;
    EdgeInsets insets = scrollView->contentInset();
    insets.bottom += inset - addedInset_;
    addedInset_ = inset;
    scrollView->setContentInset(insets);
}

void InfiniteScrollingView::setShowsInfiniteScrolling(bool shows) {
    MV_CHECK_MAIN_LOOP();
    shows_ = shows;
    setHidden(!shows);
    setAddedInset(shows ? kHeight : 0);
    if (!shows && state_ == InfiniteScrollingState::Loading)
        setState(InfiniteScrollingState::Stopped);
    placeBelowContent();
}

void InfiniteScrollingView::triggerInfiniteScrolling() {
    MV_CHECK_MAIN_LOOP();
    if (!shows_ || state_ == InfiniteScrollingState::Loading)
        return;
    armed_ = false;
    setState(InfiniteScrollingState::Loading);
}

void InfiniteScrollingView::stopAnimating() {
    MV_CHECK_MAIN_LOOP();
    setState(InfiniteScrollingState::Stopped);
}

void InfiniteScrollingView::setState(InfiniteScrollingState state) {
    if (state == state_)
        return;
    state_ = state;
    if (state == InfiniteScrollingState::Loading) {
        indicator_->startAnimating();
        // The action may release this footer (a screen going away); keep it for the call.
        auto keep = shared_from_this();
        if (action_) {
            Action action = action_;
            action();
        }
    } else {
        indicator_->stopAnimating();
    }
}

void InfiniteScrollingView::placeBelowContent() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    setFrame({0, scrollView->contentSize().height, scrollView->bounds().width(), kHeight});
    setNeedsLayout();
}

void InfiniteScrollingView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    View::layoutSubviews();
    Size size = indicator_->sizeThatFits({});
    Rect b = bounds();
    indicator_->setFrame({(b.width() - size.width) / 2, (b.height() - size.height) / 2, size.width, size.height});
}

bool InfiniteScrollingView::reachesEnd() const {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return false;
    double baseBottomInset = scrollView->contentInset().bottom - addedInset_;
    double visibleBottom = scrollView->contentOffset().y + scrollView->bounds().height() - baseBottomInset;
    return visibleBottom > scrollView->contentSize().height;
}

void InfiniteScrollingView::observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                                   const platform::KeyValueChange&, void*) {
    MV_CHECK_MAIN_LOOP();
    if (keyPath == "contentOffset")
        scrollViewDidScroll();
    else
        placeBelowContent();
}

void InfiniteScrollingView::panChanged(GestureRecognizer& recognizer) {
    // A new drag is a new attempt, even where the last one left the view; it fires once the drag moves the
    // content while the end is in view.
    if (recognizer.state() == GestureRecognizerState::Began)
        armed_ = true;
}

void InfiniteScrollingView::scrollViewDidScroll() {
    auto scrollView = scrollView_.lock();
    if (!scrollView)
        return;
    bool atEnd = reachesEnd();
    if (!atEnd) {
        armed_ = true;
        return;
    }
    bool byUser = scrollView->isDragging() || scrollView->isDecelerating();
    if (shows_ && armed_ && byUser && state_ == InfiniteScrollingState::Stopped) {
        armed_ = false;
        setState(InfiniteScrollingState::Loading);
    }
}

} // namespace ui
