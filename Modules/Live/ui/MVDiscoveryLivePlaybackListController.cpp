/*
 * Shows two recording lists as pages and keeps a segment control in step with them. A tap on a
 * segment moves the page view, while a swipe moves the indicator as it goes and selects the
 * segment once it ends. Both paths report the list now shown to analytics. The segment control and
 * the page view are created on first use, with this controller as their delegate.
 */
#include "LiveUI/MVDiscoveryLivePlaybackListController.h"

#include "LiveUI/MVAllLiveListViewController.h"
#include "LiveUI/MVLiveTexts.h"

#include "Live/MVLivePlaybackHotListModel.h"
#include "Live/MVLivePlaybackNewListModel.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/SharedFrom.h"

void MVDiscoveryLivePlaybackListController::viewDidLoad() {
    MVViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
    MVAnalyticsHelper::event(kEvent, "页面进入");
    // The first list is reported by hand, as no tap or swipe has yet led to reportPage.
    MVAnalyticsHelper::event(kEvent, "展示热门列表");
}

const std::shared_ptr<MVNavigationSegmentView>& MVDiscoveryLivePlaybackListController::segmentView() {
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        // sharedFrom needs a controller already owned by a shared pointer, so this getter must not
        // be called from a constructor.
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
        segmentView_->setTitles({live_ui::text("热门"), live_ui::text("最新")});
    }
    return segmentView_;
}

const std::shared_ptr<QBLPageView>& MVDiscoveryLivePlaybackListController::pageView() {
    if (!pageView_) {
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        hot_ = MVLivePlaybackListController::initWithLivePlaybackListModel(MVLivePlaybackHotListModel::create());
        new_ = MVLivePlaybackListController::initWithLivePlaybackListModel(MVLivePlaybackNewListModel::create());
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this), {hot_, new_});
        // Asking for the views builds both pages now, so the second is ready before the user turns
        // to it.
        hot_->view();
        new_->view();
    }
    return pageView_;
}

void MVDiscoveryLivePlaybackListController::pageViewDidScroll(QBLPageView& pageView) {
    // The offset and content width are turned into an indicator position for two titles, so the
    // indicator follows the page during the drag.
    const auto& scroll = pageView.scrollView();
    segmentView()->setIndicatorPosition(MVAllLiveListViewController::indicatorPosition(
        scroll->contentOffset().x, scroll->contentSize().width, segmentView()->titles().size()));
}

void MVDiscoveryLivePlaybackListController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    segmentView()->setSelectedSegmentIndex(index);
    reportPage(index);
}

void MVDiscoveryLivePlaybackListController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    pageView()->setIndex(index);
    reportPage(index);
}

void MVDiscoveryLivePlaybackListController::reportPage(unsigned long index) {
    // Index 1 is the newest list; any other index is reported as the popular one, matching the
    // order in which the pages were added.
    MVAnalyticsHelper::event(kEvent, index == 1 ? "展示最新列表" : "展示热门列表");
}
