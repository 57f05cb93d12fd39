#pragma once

#include "Interface/PageView/QBLPageScrollView.h"
#include "platform/KeyValueObserving.h"
#include "ui/LayoutConstraint.h"
#include "ui/TableView.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QBLPageView;

// A misuse of the page view by its owner: name says which operation, what() the reason.
class QBLPageViewError : public std::logic_error {
public:
    QBLPageViewError(std::string name, const std::string& reason) : std::logic_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};

// Both operations are optional.
class QBLPageViewDelegate {
public:
    virtual ~QBLPageViewDelegate() = default;
    // The pages moved: by a finger, by deceleration or by setIndex.
    virtual void pageViewDidScroll(QBLPageView& /*pageView*/) {}
    // A swipe came to rest on a page.
    virtual void pageViewScrollDidEndAtIndex(QBLPageView& /*pageView*/, unsigned long /*index*/) {}
};

// The views of several child screens side by side in one horizontally paging scroll view, each page as large
// as the page view. The owner hands over itself and its children once; a segment control drives setIndex and
// follows the delegate calls.
//
// An optional header sits above every page (each child must then be a QBLTableViewOwner): it collapses from
// its default height D to its minimum height M as the current page's table scrolls up, stays pinned showing its
// bottom M points, and stretches when the table is pulled down. It lives in the current table's header while
// that table scrolls, and on the page view itself while a swipe moves the pages under it.
class QBLPageView : public ui::View, public ui::ScrollViewDelegate, private platform::KeyValueObserver {
public:
    static constexpr const char* kSetHeaderViewErrorName = "QBLPageView setHeaderView:defaultHeight:minHeight: error";
    static constexpr const char* kHeaderBeforeChildrenReason =
        "setHeaderView:defaultHeight:minHeight: called must after setParentViewController:childViewControllers:";
    static constexpr const char* kChildWithoutTableReason = "controller must contain tableView when use headerView";

    QBLPageView();
    explicit QBLPageView(const ui::Rect& frame);
    ~QBLPageView() override;

    void awakeFromNib() override;

    std::shared_ptr<ui::ViewController> parentViewController() const { return parentViewController_.lock(); }
    const std::vector<std::shared_ptr<ui::ViewController>>& childViewControllers() const {
        return childViewControllers_;
    }
    // Made on first use.
    const std::shared_ptr<QBLPageScrollView>& scrollView();
    unsigned long currentIndex() const { return currentIndex_; }
    const std::shared_ptr<ui::View>& headerView() const { return headerView_; }
    double headerViewDefaultHeight() const { return headerViewDefaultHeight_; }
    double headerViewMinHeight() const { return headerViewMinHeight_; }
    const std::shared_ptr<ui::LayoutConstraint>& headerViewTopConttraint() const { return headerViewTopConttraint_; }
    const std::shared_ptr<ui::LayoutConstraint>& headerViewHeightConttraint() const {
        return headerViewHeightConttraint_;
    }

    std::shared_ptr<QBLPageViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLPageViewDelegate>& delegate) { delegate_ = delegate; }

    // Installs the pages; called once. An empty list installs nothing.
    void setParentViewControllerChildViewControllers(const std::shared_ptr<ui::ViewController>& parent,
                                                     std::vector<std::shared_ptr<ui::ViewController>> children);
    // After the pages. Throws QBLPageViewError without a parent, or when a child is no QBLTableViewOwner.
    void setHeaderView(const std::shared_ptr<ui::View>& headerView, double defaultHeight, double minHeight);
    // Shows the page at once; nothing for the current index or one past the last page.
    void setIndex(unsigned long index);

    void layoutSubviews() override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    // A finger let go exactly on a page: no glide follows, so the swipe comes to rest here.
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // The header's top within the table header for a table offset y: it follows a pull down, scrolls away
    // with the table, then stays pinned with its bottom M points showing.
    static double headerTopForOffset(double y, double defaultHeight, double minHeight);

private:
    void pri_init();
    void addChildToParent();
    void addHeaderViewToPageView();
    void addHeaderViewToChildTableHeaderView();
    void updateHeaderViewConstraintsWithOffsetTop(double top);
    void calculateChildTableViewContentOffset();
    void calculateHeaderViewTopConttraintIfNeeded();
    void removeHeaderViewConstraints();
    std::shared_ptr<ui::TableView> tableOf(const std::shared_ptr<ui::ViewController>& child) const;
    std::shared_ptr<ui::TableView> currentTable() const;
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

    std::weak_ptr<ui::ViewController> parentViewController_;
    std::vector<std::shared_ptr<ui::ViewController>> childViewControllers_;
    std::shared_ptr<QBLPageScrollView> scrollView_;
    unsigned long currentIndex_ = 0;
    std::shared_ptr<ui::View> headerView_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> headerViewConstraints_;
    std::shared_ptr<ui::LayoutConstraint> headerViewHeightConttraint_;
    std::shared_ptr<ui::LayoutConstraint> headerViewTopConttraint_;
    bool headerViewLastUserInteractionEnabled_ = true;
    double headerViewDefaultHeight_ = 0;
    double headerViewMinHeight_ = 0;
    std::weak_ptr<QBLPageViewDelegate> delegate_;
    // The tables whose offsets are observed, for the teardown.
    std::vector<std::weak_ptr<ui::TableView>> observedTables_;
};
