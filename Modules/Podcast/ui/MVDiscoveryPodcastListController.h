#pragma once

#include "PodcastUI/MVMessageForPodcastListViewController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include <cstddef>
#include <memory>

// Every teacher's podcasts in two pages side by side, "热门" (most played) and "最新", under a segment control in
// the bar. The segment control, the pages and both lists are made once, on first use; both lists load their first
// pages when the screen is built.
class MVDiscoveryPodcastListController : public MVViewController,
                                         public QBLSegmentViewDelegate,
                                         public QBLPageViewDelegate {
public:
    static constexpr const char* kClassName = "MVDiscoveryPodcastListController";
    static constexpr char kEvent[] = "podcastListPage";

    void viewDidLoad() override;
    void pageViewDidScroll(QBLPageView& pageView) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;

    // The indicator's place, 0 at the first page and 1 at the last, for a horizontal offset.
    static double indicatorPosition(double offsetX, double contentWidth, size_t titleCount);

    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();
    const std::shared_ptr<MVMessageForPodcastListViewController>& podcastHotController();
    const std::shared_ptr<MVMessageForPodcastListViewController>& podcastNewController();

private:
    void indexChanged(unsigned long index);

    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
    std::shared_ptr<MVMessageForPodcastListViewController> podcastHotController_;
    std::shared_ptr<MVMessageForPodcastListViewController> podcastNewController_;
};
