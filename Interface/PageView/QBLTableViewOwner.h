#pragma once

#include "ui/TableView.h"

#include <memory>

// A screen that shows a table, as the page view's collapsing header needs of every page.
class QBLTableViewOwner {
public:
    virtual ~QBLTableViewOwner() = default;
    virtual std::shared_ptr<ui::TableView> tableView() = 0;
};
