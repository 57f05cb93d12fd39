/*
 * Gives a table an empty, clear footer, replacing the one it had.
 */
#include "Funtion/Kit/UIKitAdditions/UITableView+M80.h"

void UITableViewM80::m80HideExtraCell(ui::TableView& tableView) {
    auto footer = ui::View::create();
    footer->setBackgroundColor(ui::Color::clearColor());
    tableView.setTableFooterView(footer);
}
