/*
 * Declares the container that owns both list screens and acts as delegate to the segment control
 * and the page view. Each delegate callback passes the index it gets to the other view, so the two
 * stay in step without a stored index of their own.
 */
#pragma once

#include "CourseUI/MVStudentFavoriteCoursesController.h"
#include "CourseUI/MVStudentPurchasedCoursesController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/PageView/QBLPageView.h"
#include "Interface/Segment/MVNavigationSegmentView.h"

#include <memory>

// "My courses": a segment control in the screen's own bar ("购买", "收藏") over a paged container of the purchases
// (page 0) and the favourites (page 1). Both lists load as the screen opens.
class MVStudentMyCoursesController : public MVViewController,
                                     public QBLSegmentViewDelegate,
                                     public QBLPageViewDelegate {
public:
    static constexpr const char* kClassName = "MVStudentMyCoursesController";
    // These are positions in both the title list and the child list; a change of order has to be
    // made in all three places.
    static constexpr unsigned long kPurchasedPage = 0;
    static constexpr unsigned long kFavoritesPage = 1;

    MVStudentMyCoursesController();

    void viewDidLoad() override;

    // Made on first use.
    const std::shared_ptr<MVNavigationSegmentView>& segmentView();
    const std::shared_ptr<QBLPageView>& pageView();
    // Reads the member and not pageView(), so that asking for the index before the view has loaded
    // does not create the page view.
    unsigned long currentIndex() const { return pageView_ ? pageView_->currentIndex() : 0; }

    void segmentViewClickedAtIndex(QBLSegmentView& segmentView, unsigned long index) override;
    void pageViewScrollDidEndAtIndex(QBLPageView& pageView, unsigned long index) override;
    void pageViewDidScroll(QBLPageView& pageView) override;
    // Only reports the page entry under that list's event name; it moves neither view.
    void indexChanged(unsigned long index);

    const std::shared_ptr<MVStudentPurchasedCoursesController>& purchasedViewController() const {
        return purchasedViewController_;
    }
    const std::shared_ptr<MVStudentFavoriteCoursesController>& favoritesViewController() const {
        return favoritesViewController_;
    }

private:
    // Made in the constructor and so never null, unlike the two views below, which stay null until
    // their accessors run.
    std::shared_ptr<MVStudentPurchasedCoursesController> purchasedViewController_;
    std::shared_ptr<MVStudentFavoriteCoursesController> favoritesViewController_;
    std::shared_ptr<MVNavigationSegmentView> segmentView_;
    std::shared_ptr<QBLPageView> pageView_;
};
