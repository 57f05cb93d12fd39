#pragma once

#include "ui/TableView.h"

#include <memory>

// A header inside a table's header view that the owner resizes from its scroll callback: pulled past the top
// it grows by the pull (type 0) or only stays at the visible top (any other type).
struct UITableViewStretchHeaderView {
    static constexpr long kTypeStretch = 0;

    static void setStretchHeaderView(ui::TableView& tableView, const std::shared_ptr<ui::View>& headerView, long type);
    // Call on every scroll; nothing while the content is scrolled up.
    static void resizeStretchHeaderView(ui::TableView& tableView);

    static std::shared_ptr<ui::View> SHV_headerView(const ui::TableView& tableView);
    static void setSHV_headerView(ui::TableView& tableView, std::shared_ptr<ui::View> headerView);
    static long SHV_headerViewType(const ui::TableView& tableView);
    static void setSHV_headerViewType(ui::TableView& tableView, long type);
    // Read back in single precision, as it was kept.
    static float SHV_headerViewHeight(const ui::TableView& tableView);
    static void setSHV_headerViewHeight(ui::TableView& tableView, double height);
};
