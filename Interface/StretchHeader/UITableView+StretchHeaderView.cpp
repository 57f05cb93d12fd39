/*
 * Puts a header inside a plain container that serves as the table's header view, then moves and
 * resizes only the inner header as the table is pulled down, while the container keeps its height.
 * setStretchHeaderView stores the header, its type and its original height on the table as
 * associated values, and resizeStretchHeaderView reads them back on each call. The set-up
 * therefore has to come first; with no header stored the resize does nothing.
 */
#include "Interface/StretchHeader/UITableView+StretchHeaderView.h"

#include "ui/Screen.h"

namespace {
constexpr const char* kHeaderViewKey = "SHV_headerView";
constexpr const char* kHeaderViewTypeKey = "SHV_headerViewType";
constexpr const char* kHeaderViewHeightKey = "SHV_headerViewHeight";
} // namespace

void UITableViewStretchHeaderView::setStretchHeaderView(ui::TableView& tableView,
                                                        const std::shared_ptr<ui::View>& headerView, long type) {
    if (!headerView)
        return;
    setSHV_headerViewType(tableView, type);
    setSHV_headerView(tableView, headerView);
    double height = headerView->frame().height();
    auto tableHeader = ui::View::create(ui::Rect{0, 0, ui::Screen::main().size().width, height});
    tableView.setTableHeaderView(tableHeader);
    setSHV_headerViewHeight(tableView, height);
    headerView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Fills the container from its origin; the top worked out in resizeStretchHeaderView is in
    // these same container coordinates.
    headerView->setFrame(tableHeader->bounds());
    tableHeader->addSubview(headerView);
}

void UITableViewStretchHeaderView::resizeStretchHeaderView(ui::TableView& tableView) {
    double offset = tableView.contentOffset().y;
    auto header = SHV_headerView(tableView);
    if (offset > 0 || !header)
        return;
    // With no inset, a stored height of 180 and an offset of -40, top is -40: the stretch type
    // gets height 220, so its bottom stays at 180, and other types keep their height and move up
    // by 40.
    double top = offset + tableView.contentInset().top;
    ui::Rect frame = header->frame();
    double height =
        SHV_headerViewType(tableView) == kTypeStretch ? SHV_headerViewHeight(tableView) - top : frame.height();
    header->setFrame({frame.origin.x, top, frame.width(), height});
}

std::shared_ptr<ui::View> UITableViewStretchHeaderView::SHV_headerView(const ui::TableView& tableView) {
    const auto* header = tableView.associatedValue<std::shared_ptr<ui::View>>(kHeaderViewKey);
    return header ? *header : nullptr;
}

void UITableViewStretchHeaderView::setSHV_headerView(ui::TableView& tableView, std::shared_ptr<ui::View> headerView) {
    if (headerView)
        tableView.setAssociatedValue(kHeaderViewKey, std::move(headerView));
    else
        tableView.removeAssociatedValue(kHeaderViewKey);
}

// A table without a stored type reads as 0, which is also kTypeStretch.
long UITableViewStretchHeaderView::SHV_headerViewType(const ui::TableView& tableView) {
    const auto* type = tableView.associatedValue<long>(kHeaderViewTypeKey);
    return type ? *type : 0;
}

void UITableViewStretchHeaderView::setSHV_headerViewType(ui::TableView& tableView, long type) {
    tableView.setAssociatedValue(kHeaderViewTypeKey, type);
}

float UITableViewStretchHeaderView::SHV_headerViewHeight(const ui::TableView& tableView) {
    const auto* height = tableView.associatedValue<double>(kHeaderViewHeightKey);
    return height ? static_cast<float>(*height) : 0.0F;
}

void UITableViewStretchHeaderView::setSHV_headerViewHeight(ui::TableView& tableView, double height) {
    tableView.setAssociatedValue(kHeaderViewHeightKey, height);
}
