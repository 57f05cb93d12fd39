#pragma once

#include "ui/IndexPath.h"
#include "ui/TableView.h"

// Scrolling helpers for tables.
struct UITableViewAdditions {
    // 10 for a grouped table, 0 for a plain one.
    static double tableCellMargin(const ui::TableView& tableView);
    // To the top of the area under the 64-point bar: offset (0, -64); (0, 0) before system version 7.
    static void scrollToTop(ui::TableView& tableView, bool animated);
    // The last row of section 0 to the bottom of the view; nothing when section 0 has no rows.
    static void scrollToBottom(ui::TableView& tableView, bool animated);
    // Row 0 of section 0 to the top; nothing when section 0 has no rows.
    static void scrollToFirstRow(ui::TableView& tableView, bool animated);
    // The last row of the last section to the bottom; nothing when that section has no rows.
    static void scrollToLastRow(ui::TableView& tableView, bool animated);
    // What a tap on the row tells the delegate (will select, then did select), reloading first when the row has
    // no cell yet; nothing for a row the table does not have. The flag is not used.
    static void touchRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath, bool animated);
};
