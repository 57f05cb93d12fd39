#pragma once

#include "ProgramUI/MVProgramAlbumListController.h"
#include "ProgramUI/MVProgramListController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A hot list and a new list side by side ("热门", "最新") under a segment control in the bar. The two children are
// made once, on first use of the container. Main run loop only.
class MVDiscoveryProgramTabsController : public MVViewController,
                                         public QBLSegmentViewDelegate,
                                         public QBLPageViewDelegate {
public:
    void viewDidLoad() override;
    void pageViewDidScroll(QBLPageView& pageView) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;

    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();

    // Where the indicator stands for the container's offset: 0 at the first page, 1 at the last.
    static double indicatorPosition(double offsetX, double contentWidth, size_t titleCount);

protected:
    // The analytics page name.
    virtual const char* pageEvent() const = 0;
    // The hot child, then the new one.
    virtual std::vector<std::shared_ptr<ui::ViewController>> makeChildren() = 0;

private:
    void reportPage(unsigned long index);

    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
};

// Hot and new programs.
class MVDiscoveryProgramListController : public MVDiscoveryProgramTabsController {
public:
    static constexpr const char* kClassName = "MVDiscoveryProgramListController";
    static constexpr char kEvent[] = "programListPage";

    const std::shared_ptr<MVProgramListController>& programHotListController() const { return hot_; }
    const std::shared_ptr<MVProgramListController>& programNewListController() const { return new_; }

protected:
    const char* pageEvent() const override { return kEvent; }
    std::vector<std::shared_ptr<ui::ViewController>> makeChildren() override;

private:
    std::shared_ptr<MVProgramListController> hot_;
    std::shared_ptr<MVProgramListController> new_;
};

// Hot and new albums.
class MVDiscoveryProgramAlbumListController : public MVDiscoveryProgramTabsController {
public:
    static constexpr const char* kClassName = "MVDiscoveryProgramAlbumListController";
    static constexpr char kEvent[] = "programChannelListPage";

    const std::shared_ptr<MVProgramAlbumListController>& programAlbumHotListController() const { return hot_; }
    const std::shared_ptr<MVProgramAlbumListController>& programAlbumNewListController() const { return new_; }

protected:
    const char* pageEvent() const override { return kEvent; }
    std::vector<std::shared_ptr<ui::ViewController>> makeChildren() override;

private:
    std::shared_ptr<MVProgramAlbumListController> hot_;
    std::shared_ptr<MVProgramAlbumListController> new_;
};
