#pragma once

#include "LiveUI/MVEnrolledLiveListViewController.h"
#include "LiveUI/MVHotOrNewLiveListViewController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include <memory>

// All lives in three pages under a segment control in the bar: hot, new and bought ("热门", "最新", "已购买").
// The three pages are made with the view and load their first pages at once.
class MVAllLiveListViewController : public MVViewController, public QBLSegmentViewDelegate, public QBLPageViewDelegate {
public:
    static constexpr const char* kClassName = "MVAllLiveListViewController";

    void viewDidLoad() override;

    void pageViewDidScroll(QBLPageView& pageView) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;
    void indexChanged(unsigned long index);

    // The segment indicator's position for a page scroll: offset ÷ (content width ÷ titles × (titles − 1)).
    static double indicatorPosition(double offsetX, double contentWidth, size_t titleCount);

    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();
    const std::shared_ptr<MVHotOrNewLiveListViewController>& liveListHotViewController() const { return hot_; }
    const std::shared_ptr<MVHotOrNewLiveListViewController>& liveListNewViewController() const { return new_; }
    const std::shared_ptr<MVEnrolledLiveListViewController>& liveListEnrolledViewController() const {
        return enrolled_;
    }

private:
    std::shared_ptr<MVHotOrNewLiveListViewController> hot_;
    std::shared_ptr<MVHotOrNewLiveListViewController> new_;
    std::shared_ptr<MVEnrolledLiveListViewController> enrolled_;
    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
};
