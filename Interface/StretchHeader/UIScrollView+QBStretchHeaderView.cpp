/*
 * Attaches a stretch header to a scroll view and keeps the observer and the optional scroll handle
 * as associated values, so this struct has no state of its own. The set-up stores the handle, lets
 * the observer place the header, and only then enlarges the inset. The observer fetches the handle
 * again on each offset change, so a replaced handle takes effect from the next one.
 */
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"

namespace {
constexpr const char* kObserverKey = "qb_stretchHeaderViewObserver";
constexpr const char* kScrollHandleKey = "scrollHandle";
} // namespace

void UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(const std::shared_ptr<ui::ScrollView>& scrollView,
                                                              const std::shared_ptr<ui::View>& headerView,
                                                              int64_t type) {
    // The empty handle also removes one attached by an earlier call.
    qb_setStretchHeaderView(scrollView, headerView, type, {});
}

void UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(const std::shared_ptr<ui::ScrollView>& scrollView,
                                                              const std::shared_ptr<ui::View>& headerView, int64_t type,
                                                              ScrollHandle scrollHandle) {
    if (!scrollView || !headerView)
        return;
    setScrollHandle(*scrollView, std::move(scrollHandle));
    // Comes before the inset grows, because the observer records the inset without the header:
    // with an inset of 20 and a header of 200 it keeps 20, while the scroll view ends at 220.
    qb_stretchHeaderViewObserver(scrollView)->setHeaderView(headerView, type);
    ui::EdgeInsets inset = scrollView->contentInset();
    inset.top += headerView->frame().height();
    scrollView->setContentInset(inset);
}

std::shared_ptr<QBStretchHeaderViewObserver>
UIScrollViewQBStretchHeaderView::qb_stretchHeaderViewObserver(const std::shared_ptr<ui::ScrollView>& scrollView) {
    if (!scrollView)
        return nullptr;
    if (auto* observer = scrollView->associatedValue<std::shared_ptr<QBStretchHeaderViewObserver>>(kObserverKey))
        return *observer;
    auto observer = std::make_shared<QBStretchHeaderViewObserver>(scrollView);
    scrollView->setAssociatedValue(kObserverKey, observer);
    return observer;
}

const UIScrollViewQBStretchHeaderView::ScrollHandle*
UIScrollViewQBStretchHeaderView::scrollHandle(const ui::ScrollView& scrollView) {
    return scrollView.associatedValue<ScrollHandle>(kScrollHandleKey);
}

void UIScrollViewQBStretchHeaderView::setScrollHandle(ui::ScrollView& scrollView, ScrollHandle scrollHandle) {
    if (scrollHandle)
        scrollView.setAssociatedValue(kScrollHandleKey, std::move(scrollHandle));
    else
        scrollView.removeAssociatedValue(kScrollHandleKey);
}
