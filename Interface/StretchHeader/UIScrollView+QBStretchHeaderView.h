#pragma once

#include "Interface/StretchHeader/QBStretchHeaderViewObserver.h"
#include "ui/ScrollView.h"

#include <cstdint>
#include <functional>
#include <memory>

// A header in a scroll view's top content inset that reacts when the list is pulled past its top (types of
// QBStretchHeaderViewObserver), and an optional block that hears every scroll.
struct UIScrollViewQBStretchHeaderView {
    using ScrollHandle = std::function<void(ui::ScrollView&)>;

    static void qb_setStretchHeaderView(const std::shared_ptr<ui::ScrollView>& scrollView,
                                        const std::shared_ptr<ui::View>& headerView, int64_t type);
    // Adds the header's height to the top content inset.
    static void qb_setStretchHeaderView(const std::shared_ptr<ui::ScrollView>& scrollView,
                                        const std::shared_ptr<ui::View>& headerView, int64_t type,
                                        ScrollHandle scrollHandle);
    // The scroll view's observer, made on first use.
    static std::shared_ptr<QBStretchHeaderViewObserver>
    qb_stretchHeaderViewObserver(const std::shared_ptr<ui::ScrollView>& scrollView);

    // None when no block is attached.
    static const ScrollHandle* scrollHandle(const ui::ScrollView& scrollView);
    static void setScrollHandle(ui::ScrollView& scrollView, ScrollHandle scrollHandle);
};
