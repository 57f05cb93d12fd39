/*
 * Scrolls a table to one of its ends and replays a tap on a row through the table's delegate. The
 * helpers that address a row share one guard, hasRows, so an empty or absent section ends the call
 * before an index path is used. Nothing is kept between calls: the counts are asked of the table
 * each time.
 */
#include "Interface/Cell/UITableView+Additions.h"

#include "ui/Screen.h"

namespace {

// The bar the content starts under.
constexpr double kBarHeight = 64;

// The range test comes first, so the row count is asked only for a section the table has.
bool hasRows(ui::TableView& tableView, long section) {
    return section >= 0 && section < tableView.numberOfSections() && tableView.numberOfRowsInSection(section) > 0;
}

} // namespace

double UITableViewAdditions::tableCellMargin(const ui::TableView& tableView) {
    return tableView.style() == ui::TableViewStyle::Grouped ? 10 : 0;
}

void UITableViewAdditions::scrollToTop(ui::TableView& tableView, bool animated) {
    double y = ui::Screen::main().systemVersionNumber() >= 7 ? -kBarHeight : 0;
    tableView.setContentOffset({0, y}, animated);
}

void UITableViewAdditions::scrollToBottom(ui::TableView& tableView, bool animated) {
    if (!hasRows(tableView, 0))
        return;
    ui::IndexPath last{0, tableView.numberOfRowsInSection(0) - 1};
    tableView.scrollToRowAtIndexPath(last, ui::TableViewScrollPosition::Bottom, animated);
}

void UITableViewAdditions::scrollToFirstRow(ui::TableView& tableView, bool animated) {
    if (!hasRows(tableView, 0))
        return;
    tableView.scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, animated);
}

void UITableViewAdditions::scrollToLastRow(ui::TableView& tableView, bool animated) {
    // A table without sections gives -1 here, which hasRows refuses.
    long section = tableView.numberOfSections() - 1;
    if (!hasRows(tableView, section))
        return;
    ui::IndexPath last{section, tableView.numberOfRowsInSection(section) - 1};
    tableView.scrollToRowAtIndexPath(last, ui::TableViewScrollPosition::Bottom, animated);
}

void UITableViewAdditions::touchRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath, bool) {
    if (!tableView.cellForRowAtIndexPath(indexPath)) {
        tableView.reloadData();
        tableView.layoutIfNeeded();
    }
    // Checked after the possible reload, because reloading can change the counts the path is
    // measured against.
    if (indexPath.row < 0 || !hasRows(tableView, indexPath.section) ||
        indexPath.row >= tableView.numberOfRowsInSection(indexPath.section))
        return;
    auto delegate = tableView.delegate();
    if (!delegate)
        return;
    delegate->willSelectRowAtIndexPath(tableView, indexPath);
    delegate->didSelectRowAtIndexPath(tableView, indexPath);
}
