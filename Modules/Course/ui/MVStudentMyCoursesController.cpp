/*
 * Joins two course lists under one segment control and keeps the control and the pages on the same
 * index. A tap on a segment moves the page view, and a finished swipe moves the selected segment;
 * both then report the page through indexChanged. While a swipe is under way only the indicator
 * follows it. The two list screens are made in the constructor, but the segment and page views
 * wait for first use.
 */
#include "CourseUI/MVStudentMyCoursesController.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"

MVStudentMyCoursesController::MVStudentMyCoursesController()
    : purchasedViewController_(std::make_shared<MVStudentPurchasedCoursesController>()),
      favoritesViewController_(std::make_shared<MVStudentFavoriteCoursesController>()) {}

void MVStudentMyCoursesController::viewDidLoad() {
    MVViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
}

const std::shared_ptr<MVNavigationSegmentView>& MVStudentMyCoursesController::segmentView() {
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        // Setting the delegate needs a shared pointer to this screen, which does not exist while
        // the constructor runs; hence the creation on demand.
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
        segmentView_->setTitles({platform::localized("购买"), platform::localized("收藏")});
    }
    return segmentView_;
}

const std::shared_ptr<QBLPageView>& MVStudentMyCoursesController::pageView() {
    if (!pageView_) {
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        // The order of the children must match the order of the titles, since one index serves
        // both.
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this),
                                                               {purchasedViewController_, favoritesViewController_});
    }
    return pageView_;
}

void MVStudentMyCoursesController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    pageView()->setIndex(index);
    indexChanged(index);
}

void MVStudentMyCoursesController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    segmentView()->setSelectedSegmentIndex(index);
    indexChanged(index);
}

// Turns the scroll offset into a fraction from 0 to 1. With two pages of width 320 the content is
// 640 wide and the span is 640 / 2 * 1 = 320, so an offset of 160 puts the indicator at 0.5. A
// single page, or content not yet laid out, gives a span of 0 and is skipped to avoid the
// division.
void MVStudentMyCoursesController::pageViewDidScroll(QBLPageView& pageView) {
    const auto& scroll = pageView.scrollView();
    const double pages = static_cast<double>(segmentView()->titles().size());
    const double span = scroll->contentSize().width / pages * (pages - 1);
    if (span > 0)
        segmentView()->setIndicatorPosition(scroll->contentOffset().x / span);
}

void MVStudentMyCoursesController::indexChanged(unsigned long index) {
    MVAnalyticsHelper::studentEvent(index == kPurchasedPage ? MVStudentPurchasedCoursesController::kEvent
                                                            : MVStudentFavoriteCoursesController::kEvent,
                                    std::string("s_tag_页面进入"));
}
