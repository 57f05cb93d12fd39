/*
 * Declares a screen that is delegate to both its segment control and its page view, and so carries
 * changes from one to the other. The two public view getters build what they return on first call,
 * and building the page view also creates both list controllers.
 */
#pragma once

#include "LiveUI/MVLivePlaybackListController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include <memory>

// Popular and newest recordings side by side ("热门", "最新") under a segment control in the bar; both grids
// load their first pages when the screen is built.
class MVDiscoveryLivePlaybackListController : public MVViewController,
                                              public QBLSegmentViewDelegate,
                                              public QBLPageViewDelegate {
public:
    static constexpr const char* kClassName = "MVDiscoveryLivePlaybackListController";
    // One event name serves for both entering the screen and showing a list; the label passed with
    // it tells them apart.
    static constexpr char kEvent[] = "playbackListPage";

    void viewDidLoad() override;
    void pageViewDidScroll(QBLPageView& pageView) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;

    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();
    // Null until pageView() has first run, which viewDidLoad sees to; the same holds for the
    // newest list.
    const std::shared_ptr<MVLivePlaybackListController>& livePlaybackHotListController() const { return hot_; }
    const std::shared_ptr<MVLivePlaybackListController>& livePlaybackNewListController() const { return new_; }

private:
    void reportPage(unsigned long index);

    // Empty until its getter is called, so code in the class goes through segmentView() and not
    // the field.
    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
    std::shared_ptr<MVLivePlaybackListController> hot_;
    std::shared_ptr<MVLivePlaybackListController> new_;
};
