/*
 * Pairs a segment control with a sideways pager and keeps the two in step. Scrolling moves the
 * indicator, the end of a scroll selects the segment, and a tap on a segment moves the pager; the
 * last two also report the list shown. Subclasses supply the child controllers and the analytics
 * name, while both views are built on first request.
 */
#include "ProgramUI/MVDiscoveryProgramTabs.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

void MVDiscoveryProgramTabsController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
    MVAnalyticsHelper::event(pageEvent(), "页面进入");
    // The hot list is the first page, so its showing is reported here without waiting for a scroll
    // or a tap.
    MVAnalyticsHelper::event(pageEvent(), "展示热门列表");
}

const std::shared_ptr<MVNavigationSegmentView>& MVDiscoveryProgramTabsController::segmentView() {
    MV_CHECK_MAIN_LOOP();
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
        segmentView_->setTitles({platform::localized("热门"), platform::localized("最新")});
    }
    return segmentView_;
}

const std::shared_ptr<QBLPageView>& MVDiscoveryProgramTabsController::pageView() {
    MV_CHECK_MAIN_LOOP();
    if (!pageView_) {
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        // makeChildren is virtual, so it is called on first use and not from a constructor, where
        // the subclass's override could not be reached.
        auto children = makeChildren();
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this), children);
        for (const auto& child : children)
            child->view();
    }
    return pageView_;
}

double MVDiscoveryProgramTabsController::indicatorPosition(double offsetX, double contentWidth, size_t titleCount) {
    MV_CHECK_MAIN_LOOP();
    // One page has nowhere to travel, and zero titles would divide by zero below.
    if (titleCount < 2)
        return 0;
    const double pages = static_cast<double>(titleCount);
    // The offset runs over the content less one page. With two titles and a content width of 750,
    // the span is 375, so an offset of 187.5 gives 0.5, halfway between the segments.
    const double span = contentWidth / pages * (pages - 1);
    return span > 0 ? offsetX / span : 0;
}

void MVDiscoveryProgramTabsController::pageViewDidScroll(QBLPageView& pageView) {
    MV_CHECK_MAIN_LOOP();
    const auto& scroll = pageView.scrollView();
    segmentView()->setIndicatorPosition(
        indicatorPosition(scroll->contentOffset().x, scroll->contentSize().width, segmentView()->titles().size()));
}

void MVDiscoveryProgramTabsController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    MV_CHECK_MAIN_LOOP();
    segmentView()->setSelectedSegmentIndex(index);
    reportPage(index);
}

void MVDiscoveryProgramTabsController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    MV_CHECK_MAIN_LOOP();
    pageView()->setIndex(index);
    reportPage(index);
}

void MVDiscoveryProgramTabsController::reportPage(unsigned long index) {
    // Index 0 means hot here, in the segment titles and in makeChildren's result; the three orders
    // must change together.
    MVAnalyticsHelper::event(pageEvent(), index == 0 ? "展示热门列表" : "展示最新列表");
}

std::vector<std::shared_ptr<ui::ViewController>> MVDiscoveryProgramListController::makeChildren() {
    hot_ = MVProgramListController::initWithProgramListModel(MVProgramListModel::initWithType(MVProgramListTypeHot));
    new_ = MVProgramListController::initWithProgramListModel(MVProgramListModel::initWithType(MVProgramListTypeNew));
    return {hot_, new_};
}

std::vector<std::shared_ptr<ui::ViewController>> MVDiscoveryProgramAlbumListController::makeChildren() {
    hot_ = MVProgramAlbumListController::initWithProgramAlbumListModel(
        MVProgramAlbumListModel::initWithType(MVProgramListTypeHot));
    new_ = MVProgramAlbumListController::initWithProgramAlbumListModel(
        MVProgramAlbumListModel::initWithType(MVProgramListTypeNew));
    return {hot_, new_};
}
