#include "Interface/LoadHelper/MVLoadHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/MainLoopChecker.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/PullToRefresh.h"
#include "ui/TableView.h"

#include <algorithm>

std::shared_ptr<MVLoadHelper>
MVLoadHelper::initWithDelegate(const std::shared_ptr<MVLoadAnimationHelperDelegate>& delegate,
                               const std::shared_ptr<QBListModel>& listModel) {
    MV_CHECK_MAIN_LOOP();
    auto helper = std::make_shared<MVLoadHelper>();
    helper->delegate_ = delegate;
    helper->listModel_ = listModel;
    return helper;
}

void MVLoadHelper::addPullToRefreshWithScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    MV_CHECK_MAIN_LOOP();
    scrollView_ = scrollView;
    if (!scrollView)
        return;
    ui::PullToRefreshView::attach(scrollView,
                                  platform::weakCall(weak_from_this(), [](MVLoadHelper& self) { self.loadAtFirst(); }));
    MVUtilsScreen::configPullToRefreshViewWithScrollView(*scrollView);
}

void MVLoadHelper::addLoadMoreWithScrollView(const std::shared_ptr<ui::ScrollView>& scrollView) {
    MV_CHECK_MAIN_LOOP();
    scrollView_ = scrollView;
    if (!scrollView)
        return;
    // The footer keeps the binder, so a screen that only keeps its table still loads more.
    auto self = shared_from_this();
    ui::InfiniteScrollingView::attach(scrollView, [self] { self->loadMore(); });
    showLoadMoreByHasMore();
}

void MVLoadHelper::loadAtFirst() {
    MV_CHECK_MAIN_LOOP();
    auto listModel = listModel_.lock();
    if (!listModel)
        return;
    // Only the latest first page speaks: an older one (a chip tapped before the last) ends silently, whatever
    // came of it, rather than report a failure or a list the screen no longer shows.
    const uint64_t number = ++firstPagesAsked_;
    firstPageOut_ = true;
    auto weak = weak_from_this();
    listModel->getListAtFirst(
        true, platform::weakCall(weak, [number](MVLoadHelper& self) { self.firstPageEnded(number, true, nullptr); }),
        platform::weakCall(
            weak, [number](MVLoadHelper& self, const QBError& error) { self.firstPageEnded(number, false, &error); }));
}

void MVLoadHelper::loadMore() {
    auto listModel = listModel_.lock();
    // While a first page is on its way the next one has no place to start from: the first page's end shows the
    // footer again by its own "more".
    if (!listModel || firstPageOut_) {
        stopLoadMore();
        return;
    }
    auto weak = weak_from_this();
    // What the view shows now, by identity: the page goes in after it only if it is still the list's beginning.
    std::shared_ptr<const std::vector<const QBModel*>> shownBefore;
    if (nextPageInserter_) {
        auto shown = std::make_shared<std::vector<const QBModel*>>();
        shown->reserve(listModel->list().size());
        for (const auto& item : listModel->list())
            shown->push_back(item.get());
        shownBefore = std::move(shown);
    }
    listModel->getListAtFirst(
        false,
        platform::weakCall(weak,
                           [shownBefore](MVLoadHelper& self) { self.nextPageEnded(true, nullptr, shownBefore.get()); }),
        platform::weakCall(
            weak, [](MVLoadHelper& self, const QBError& error) { self.nextPageEnded(false, &error, nullptr); }));
}

void MVLoadHelper::firstPageEnded(uint64_t number, bool success, const QBError* error) {
    if (number != firstPagesAsked_)
        return;
    firstPageOut_ = false;
    stopPullToRefresh();
    if (auto delegate = delegate_.lock())
        delegate->loadAtFirstFinishWithHelper(*this, success);
    if (success) {
        reloadScrollView();
        showLoadMoreByHasMore();
    } else if (error && !error->isCancel) {
        QBToast::showText(error->errMessage);
    }
}

void MVLoadHelper::nextPageEnded(bool success, const QBError* error, const std::vector<const QBModel*>* shownBefore) {
    if (auto delegate = delegate_.lock())
        delegate->loadMoreFinishWithHelper(*this, success);
    if (success) {
        stopLoadMore();
        if (!shownBefore || !insertNextPage(*shownBefore))
            reloadScrollView();
        showLoadMoreByHasMore();
    } else {
        if (error && !error->isCancel)
            QBToast::showText(error->errMessage);
        // The footer stays shown, so reaching the end again retries the same page.
        stopLoadMore();
    }
}

bool MVLoadHelper::insertNextPage(const std::vector<const QBModel*>& shownBefore) const {
    auto listModel = listModel_.lock();
    if (!listModel || !nextPageInserter_)
        return false;
    const auto& items = listModel->list();
    if (items.size() < shownBefore.size() ||
        !std::equal(shownBefore.begin(), shownBefore.end(), items.begin(),
                    [](const QBModel* shown, const std::shared_ptr<QBModel>& item) { return shown == item.get(); }))
        return false;
    // An empty last page changes no row.
    if (items.size() == shownBefore.size())
        return true;
    return nextPageInserter_(shownBefore.size(), items.size());
}

void MVLoadHelper::reloadScrollView() const {
    auto scrollView = scrollView_.lock();
    if (auto table = std::dynamic_pointer_cast<ui::TableView>(scrollView))
        table->reloadData();
    else if (auto collection = std::dynamic_pointer_cast<ui::CollectionView>(scrollView))
        collection->reloadData();
}

void MVLoadHelper::showLoadMoreByHasMore() const {
    auto scrollView = scrollView_.lock();
    auto footer = scrollView ? ui::InfiniteScrollingView::of(*scrollView) : nullptr;
    if (!footer)
        return;
    auto listModel = listModel_.lock();
    footer->setShowsInfiniteScrolling(listModel && listModel->hasMore());
}

void MVLoadHelper::stopPullToRefresh() const {
    auto scrollView = scrollView_.lock();
    if (auto refresh = scrollView ? ui::PullToRefreshView::of(*scrollView) : nullptr)
        refresh->stopAnimating();
}

void MVLoadHelper::stopLoadMore() const {
    auto scrollView = scrollView_.lock();
    if (auto footer = scrollView ? ui::InfiniteScrollingView::of(*scrollView) : nullptr)
        footer->stopAnimating();
}
