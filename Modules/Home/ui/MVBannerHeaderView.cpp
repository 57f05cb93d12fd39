/*
 * Loops a list of pictures through three image views laid side by side, with the page control's
 * current page as the record of where the loop stands. prepare builds the image views, then
 * setWithUrls brings in the list. From then on the timer's animated scroll and the user's drag
 * both end in switchBannerIsNext, which moves the page, refills the views and puts the offset back
 * on the middle one. autoStepping_ marks a scroll begun by the timer, and lastPositionX_ gives the
 * direction of a drag.
 */
#include "Home/MVBannerHeaderView.h"

#include <algorithm>

#include "Home/MVHomeStyle.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/GestureRecognizer.h"

MVBannerHeaderView::MVBannerHeaderView() {
    scrollView_ = std::make_shared<ui::ScrollView>();
    scrollView_->setScrollsToTop(false);
    scrollView_->setPagingEnabled(true);
    pageControl_ = std::make_shared<ui::PageControl>();
    pageControl_->setPageIndicatorTintColor(MVPalette::kDimming);
    pageControl_->setCurrentPageIndicatorTintColor(ui::Color::whiteColor());
    addSubview(scrollView_);
    addSubview(pageControl_);
}

// Kept apart from the constructor because sharedFrom needs an owning shared_ptr, which does not
// exist yet during construction. setWithUrls relies on the image views made here, so this has to
// run first.
void MVBannerHeaderView::prepare() {
    auto self = sharedFrom(this);
    std::weak_ptr<MVBannerHeaderView> weakSelf = self;
    scrollView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(self));
    for (auto* slot : {&leftImageView_, &middleImageView_, &rightImageView_}) {
        auto view = std::make_shared<MVImageView>();
        view->setClipsToBounds(true);
        view->setBackgroundColor(MVHomeStyle::kBannerPlaceholder);
        view->setContentMode(ui::ContentMode::ScaleAspectFill);
        view->setUserInteractionEnabled(true);
        // The header owns these views, so a strong capture here would keep it alive through its
        // own subviews.
        view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
            if (auto header = weakSelf.lock())
                header->imageViewClicked();
        }));
        scrollView_->addSubview(view);
        *slot = std::move(view);
    }
}

bool MVBannerHeaderView::isTimerRunning() const {
    return timeHolder_.timer() && timeHolder_.timer()->isValid();
}

void MVBannerHeaderView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    scrollView_->setFrame({0, 0, w, h});
    // A layout pass may come before prepare; the three views are made together, so testing one is
    // enough.
    if (leftImageView_) {
        leftImageView_->setFrame({0, 0, w, h});
        middleImageView_->setFrame({w, 0, w, h});
        rightImageView_->setFrame({2 * w, 0, w, h});
    }
    scrollView_->setContentSize({3 * w, h});
    pageControl_->setFrame({0, h - 20, w, 20});
}

void MVBannerHeaderView::setWithUrls(std::vector<std::string> urls,
                                     const std::shared_ptr<MVBannerHeaderViewDelegate>& delegate) {
    scrollView_->layer().removeAllAnimations();
    if (urls.empty())
        return;
    urls_ = std::move(urls);
    delegate_ = delegate;
    pageControl_->setNumberOfPages(static_cast<long>(urls_.size()));
    pageControl_->setCurrentPage(0);
    // Offset 0 shows the left view, the only one in use for a single picture. With several
    // pictures the block posted below moves to the middle view, reading the width when it runs
    // rather than now.
    scrollView_->setContentOffset({0, 0});
    stopTimer();
    leftImageView_->setHidden(false);
    const bool several = urls_.size() > 1;
    middleImageView_->setHidden(!several);
    rightImageView_->setHidden(!several);
    pageControl_->setHidden(!several);
    scrollView_->setScrollEnabled(several);
    loadImage();
    if (several) {
        startTimer();
        std::weak_ptr<MVBannerHeaderView> weakSelf = sharedFrom(this);
        platform::RunLoop::main().post([weakSelf] {
            if (auto self = weakSelf.lock())
                self->scrollView_->setContentOffset({self->scrollView_->bounds().size.width, 0});
        });
    }
}

void MVBannerHeaderView::loadImage() {
    if (urls_.empty() || !leftImageView_)
        return;
    const long n = static_cast<long>(urls_.size());
    if (n < 2) {
        leftImageView_->setImageUrl(urls_.front());
        return;
    }
    // With three pictures and page 0, the left view gets picture 2, the middle one picture 0 and
    // the right one picture 1. With two pictures, left and right both show the other picture.
    const long p = std::clamp(pageControl_->currentPage(), 0L, n - 1);
    leftImageView_->setImageUrl(urls_[static_cast<size_t>(p == 0 ? n - 1 : p - 1)]);
    middleImageView_->setImageUrl(urls_[static_cast<size_t>(p)]);
    rightImageView_->setImageUrl(urls_[static_cast<size_t>(p == n - 1 ? 0 : p + 1)]);
}

void MVBannerHeaderView::startTimer() {
    timeHolder_.startTimer(kInterval, std::static_pointer_cast<M80TimerHolderDelegate>(sharedFrom(this)), true);
}

void MVBannerHeaderView::stopTimer() {
    timeHolder_.stopTimer();
}

void MVBannerHeaderView::onM80TimerFired(M80TimerHolder& /*holder*/) {
    // The page does not change yet: scrollViewDidEndScrollingAnimation makes the step once the
    // right view has slid in, and does so only while this flag is set.
    autoStepping_ = true;
    scrollView_->setContentOffset({2 * scrollView_->bounds().size.width, 0}, true);
}

void MVBannerHeaderView::scrollViewDidEndScrollingAnimation(ui::ScrollView& /*scrollView*/) {
    if (!autoStepping_)
        return;
    autoStepping_ = false;
    switchBannerIsNext(true);
}

void MVBannerHeaderView::switchBannerIsNext(bool next) {
    const long n = static_cast<long>(urls_.size());
    if (n == 0)
        return;
    long page = pageControl_->currentPage();
    if (next)
        page = page >= n - 1 ? 0 : page + 1;
    else
        page = page <= 0 ? n - 1 : page - 1;
    pageControl_->setCurrentPage(page);
    loadImage();
    // With a width of 375, a forward step ends at offset 750 on the right view. The middle view
    // has just been given that same picture, so returning to 375 without animation leaves the
    // picture in place and frees both sides for the next step.
    scrollView_->setContentOffset({scrollView_->bounds().size.width, 0});
    lastPositionX_ = scrollView_->bounds().size.width;
}

void MVBannerHeaderView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    stopTimer();
    // A finger that interrupts an automatic scroll takes over, so the end of that animation must
    // not count as a step as well.
    autoStepping_ = false;
    lastPositionX_ = scrollView.contentOffset().x;
}

void MVBannerHeaderView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    // Only the user's own scrolling steps the pages here.
    if (!scrollView.isTracking() && !scrollView.isDragging() && !scrollView.isDecelerating())
        return;
    const double x = scrollView.contentOffset().x;
    const double w = scrollView.bounds().size.width;
    if (w <= 0)
        return;
    if (x > lastPositionX_) {
        lastPositionX_ = x;
        // A step is due only when a neighbour is fully in view: at twice the width going forward,
        // at 0 going back. switchBannerIsNext then sets lastPositionX_ to the middle, so the next
        // event is compared with the new resting place.
        if (x >= 2 * w)
            switchBannerIsNext(true);
    } else if (x < lastPositionX_) {
        lastPositionX_ = x;
        if (x <= 0)
            switchBannerIsNext(false);
    }
    startTimer();
}

void MVBannerHeaderView::imageViewClicked() {
    // The index comes from the page control, not from the tapped view, since each view holds a
    // different picture after every step.
    if (auto delegate = delegate_.lock())
        delegate->bannerClickedAtIndex(pageControl_->currentPage());
}
