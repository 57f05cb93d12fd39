/*
 * Pairs a pager of two podcast lists with a segment control and keeps the two in step. A tap on a
 * title moves the pager; a scroll of the pager moves the indicator along with it and, once it
 * ends, selects the title. Both paths finish in indexChanged, which reports the list now shown.
 * Titles, child controllers and reported events share one order, index 0 for the hot list and 1
 * for the new one, so a change to one must be made in all three.
 */
#include "PodcastUI/MVDiscoveryPodcastListController.h"

#include "Podcast/MVPodcastListModel.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

using platform::localized;

void MVDiscoveryPodcastListController::viewDidLoad() {
    MVViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    MVAnalyticsHelper::event(kEvent, "页面进入");
    // Page 0 is in view without a tap or a scroll, so its showing is reported here and not through
    // indexChanged.
    MVAnalyticsHelper::event(kEvent, "展示热门列表");
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitleView(segmentView());
    view()->addSubview(pageView());
}

const std::shared_ptr<MVNavigationSegmentView>& MVDiscoveryPodcastListController::segmentView() {
    if (!segmentView_) {
        segmentView_ = MVNavigationSegmentView::segmentView();
        segmentView_->setTitles({localized("热门"), localized("最新")});
        // The delegate comes from a shared pointer to this controller, so this getter can't be
        // used from a constructor, before such a pointer exists.
        segmentView_->setDelegate(std::dynamic_pointer_cast<QBLSegmentViewDelegate>(sharedFrom(this)));
    }
    return segmentView_;
}

const std::shared_ptr<MVMessageForPodcastListViewController>& MVDiscoveryPodcastListController::podcastHotController() {
    if (!podcastHotController_)
        podcastHotController_ = MVMessageForPodcastListViewController::initWithPodcastListModel(
            MVPodcastListModel::initWithType(MVPodcastListTypeHot));
    return podcastHotController_;
}

const std::shared_ptr<MVMessageForPodcastListViewController>& MVDiscoveryPodcastListController::podcastNewController() {
    if (!podcastNewController_)
        podcastNewController_ = MVMessageForPodcastListViewController::initWithPodcastListModel(
            MVPodcastListModel::initWithType(MVPodcastListTypeNew));
    return podcastNewController_;
}

const std::shared_ptr<QBLPageView>& MVDiscoveryPodcastListController::pageView() {
    if (!pageView_) {
        pageView_ = ui::View::create<QBLPageView>(view()->bounds());
        pageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        pageView_->setDelegate(std::dynamic_pointer_cast<QBLPageViewDelegate>(sharedFrom(this)));
        pageView_->setParentViewControllerChildViewControllers(sharedFrom(this),
                                                               {podcastHotController(), podcastNewController()});
        // Asking for the views makes both children load now, so the second list is already loading
        // before the user turns to it. The members can be read directly because the getters in the
        // call above have filled them.
        podcastHotController_->view();
        podcastNewController_->view();
    }
    return pageView_;
}

double MVDiscoveryPodcastListController::indicatorPosition(double offsetX, double contentWidth, size_t titleCount) {
    if (titleCount < 2)
        return 0;
    const double pages = static_cast<double>(titleCount);
    const double span = contentWidth / pages * (pages - 1);
    return span > 0 ? offsetX / span : 0;
}

void MVDiscoveryPodcastListController::pageViewDidScroll(QBLPageView& pageView) {
    const auto& scroll = pageView.scrollView();
    segmentView()->setIndicatorPosition(
        indicatorPosition(scroll->contentOffset().x, scroll->contentSize().width, segmentView()->titles().size()));
}

void MVDiscoveryPodcastListController::pageViewScrollDidEndAtIndex(QBLPageView&, unsigned long index) {
    segmentView()->setSelectedSegmentIndex(index);
    indexChanged(index);
}

void MVDiscoveryPodcastListController::segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) {
    pageView()->setIndex(index);
    indexChanged(index);
}

// An index past the two lists reports nothing.
void MVDiscoveryPodcastListController::indexChanged(unsigned long index) {
    if (index == 0)
        MVAnalyticsHelper::event(kEvent, "展示热门列表");
    else if (index == 1)
        MVAnalyticsHelper::event(kEvent, "展示最新列表");
}
