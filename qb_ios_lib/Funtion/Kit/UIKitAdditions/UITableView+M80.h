#pragma once

#include "ui/TableView.h"

struct UITableViewM80 {
    // The footer becomes an empty clear view, so no separator lines are drawn below the last row.
    static void m80HideExtraCell(ui::TableView& tableView);
};
