/*
 * Ties a segment control in the navigation bar to a horizontally paged view of three live lists. A
 * tap on a segment moves the pages, and a finished scroll selects the segment; both then go
 * through indexChanged. While the pages scroll, the indicator follows in proportion. Both controls
 * are made on first use, and the order of titles and of pages must match because one index serves
 * both.
 */
#include "LiveUI/MVAllLiveListViewController.h"

#include "LiveUI/MVLiveTexts.h"

#include "Live/MVLiveEnrolledLiveListModel.h"
#include "Live/MVLiveHotLiveListModel.h"
#include "Live/MVLiveNewLiveListModel.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/SharedFrom.h"

namespace {

constexpr char kListEvent[] = "s_live_list_page";
constexpr char kHotShownTag[] = "s_tag_最热直播列表页面进入";
constexpr char kNewShownTag[] = "s_tag_最新直播列表页面进入";

} // namespace

void MVAllLiveListViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
    // The first page is shown without a call to indexChanged, so its visit is logged here.
    MVAnalyticsHelper::studentEvent(kListEvent, kHotShownTag);
}

const std::shared_ptr<MVNavigationSegmentView>& MVAllLiveListViewController::segmentView() {
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
        segmentView_->setTitles({live_ui::text("热门"), live_ui::text("最新"), live_ui::text("已购买")});
    }
    return segmentView_;
}

const std::shared_ptr<QBLPageView>& MVAllLiveListViewController::pageView() {
    if (!pageView_) {
        // Takes its size from view(), so this must first be called when the view can be loaded;
        // viewDidLoad does so.
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        hot_ = MVHotOrNewLiveListViewController::initWithLiveListModel(MVLiveHotLiveListModel::create());
        new_ = MVHotOrNewLiveListViewController::initWithLiveListModel(MVLiveNewLiveListModel::create());
        enrolled_ = MVEnrolledLiveListViewController::initWithLiveListModel(MVLiveEnrolledLiveListModel::create());
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this), {hot_, new_, enrolled_});
        // Each page loads its first page with its view, not when first shown.
        for (const auto& page : std::vector<std::shared_ptr<MVLiveListViewController>>{hot_, new_, enrolled_})
            page->view();
    }
    return pageView_;
}

double MVAllLiveListViewController::indicatorPosition(double offsetX, double contentWidth, size_t titleCount) {
    if (titleCount < 2)
        return 0;
    const double pages = static_cast<double>(titleCount);
    // The offset of the last page. With 3 titles and a content width of 960 it is 960 / 3 * 2 =
    // 640, so an offset of 320 gives 0.5 and 640 gives 1.
    const double span = contentWidth / pages * (pages - 1);
    // Before layout the content width can be 0; the test avoids dividing by it.
    return span > 0 ? offsetX / span : 0;
}

void MVAllLiveListViewController::pageViewDidScroll(QBLPageView& pageView) {
    const auto& scroll = pageView.scrollView();
    segmentView()->setIndicatorPosition(
        indicatorPosition(scroll->contentOffset().x, scroll->contentSize().width, segmentView()->titles().size()));
}

void MVAllLiveListViewController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    segmentView()->setSelectedSegmentIndex(index);
    indexChanged(index);
}

void MVAllLiveListViewController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    pageView()->setIndex(index);
    indexChanged(index);
}

void MVAllLiveListViewController::indexChanged(unsigned long index) {
    const std::vector<std::shared_ptr<MVLiveListViewController>> pages{hot_, new_, enrolled_};
    // A tap on the status bar scrolls a list to its top only if a single scroll view allows it, so
    // just the shown page keeps the flag. Pages not yet made or loaded are skipped.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i] && pages[i]->isViewLoaded() && pages[i]->tableView())
            pages[i]->tableView()->setScrollsToTop(i == index);
    MVAnalyticsHelper::studentEvent(kListEvent, index == 0 ? kHotShownTag : kNewShownTag);
}
