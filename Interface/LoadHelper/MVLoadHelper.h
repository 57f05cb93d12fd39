#pragma once

#include "Base/QBListModel.h"
#include "ui/ScrollView.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MVLoadHelper;

// What a list screen hears of its binder. Both operations are optional: the binder always calls them and the
// base answers by doing nothing.
class MVLoadAnimationHelperDelegate {
public:
    virtual ~MVLoadAnimationHelperDelegate() = default;
    // A first-page load (loadAtFirst or a pull) has ended; the view is reloaded after this.
    virtual void loadAtFirstFinishWithHelper(MVLoadHelper& /*helper*/, bool /*isSuccess*/) {}
    // A next-page load has ended; the view is reloaded after this.
    virtual void loadMoreFinishWithHelper(MVLoadHelper& /*helper*/, bool /*isSuccess*/) {}
};

// Binds one paged list to one table or collection view: a pull reloads the first page, reaching the end loads
// the next, and after each page the view reloads and its load-more footer shows only while the list has more.
// A failed load shows the error's text in a toast unless the request was cancelled. Only the latest first page
// is reported: one asked before it ends unheard, and no next page is asked for while a first page is on its way.
//
// The screen keeps the binder; the load-more footer keeps it too, the pull-to-refresh view does not. The
// binder keeps neither the list, the view nor the delegate alive. Main run loop only.
class MVLoadHelper : public std::enable_shared_from_this<MVLoadHelper> {
public:
    static std::shared_ptr<MVLoadHelper>
    initWithDelegate(const std::shared_ptr<MVLoadAnimationHelperDelegate>& delegate,
                     const std::shared_ptr<QBListModel>& listModel);

    // Attaches the pull-to-refresh view (with the application's look) to the view, which becomes scrollView.
    void addPullToRefreshWithScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);
    // Attaches the load-more footer to the view, which becomes scrollView; the footer shows by hasMore.
    void addLoadMoreWithScrollView(const std::shared_ptr<ui::ScrollView>& scrollView);
    // Requests the first page.
    void loadAtFirst();

    // Takes a next page into the view instead of a whole reload, so that only its rows are measured: told where
    // the page's items lie in the list, [from, to), it answers whether the view has them now. The binder asks
    // only when the list still begins with the items it had when the page was asked for; otherwise, and on a
    // false answer, it reloads the view.
    using NextPageInserter = std::function<bool(size_t from, size_t to)>;
    void setNextPageInserter(NextPageInserter inserter) { nextPageInserter_ = std::move(inserter); }

    std::shared_ptr<MVLoadAnimationHelperDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVLoadAnimationHelperDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QBListModel> listModel() const { return listModel_.lock(); }
    void setListModel(const std::shared_ptr<QBListModel>& listModel) { listModel_ = listModel; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    void setScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) { scrollView_ = scrollView; }

    MVLoadHelper() = default;

private:
    void loadMore();
    void firstPageEnded(uint64_t number, bool success, const QBError* error);
    // shownBefore: the list's items when the page was asked for.
    void nextPageEnded(bool success, const QBError* error, const std::vector<const QBModel*>* shownBefore);
    // True when the page is in the view without a reload.
    bool insertNextPage(const std::vector<const QBModel*>& shownBefore) const;
    void reloadScrollView() const;
    void showLoadMoreByHasMore() const;
    void stopPullToRefresh() const;
    void stopLoadMore() const;

    std::weak_ptr<MVLoadAnimationHelperDelegate> delegate_;
    std::weak_ptr<QBListModel> listModel_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    uint64_t firstPagesAsked_ = 0;
    bool firstPageOut_ = false;
    NextPageInserter nextPageInserter_;
};
