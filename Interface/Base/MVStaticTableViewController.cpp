/*
 * Serves a table from sections of ready-made cells held in sections_. The two count methods read
 * the vector directly, while height, cell and tap all look their row up through cellAt. A null
 * from cellAt becomes height 0, no cell or no action, so a stale index path is harmless to these
 * three.
 */
#include "Interface/Base/MVStaticTableViewController.h"

void MVStaticTableViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // Sections set before the view loads are dropped here, so a subclass must call this before
    // filling its own.
    sections_.clear();
}

std::shared_ptr<QBTableViewCell> MVStaticTableViewController::cellAt(ui::IndexPath indexPath) const {
    // The section is checked before the row because the row's limit comes from that section. With
    // one section of three cells, {0, 2} gives the last cell, while {0, 3} and {1, 0} give null.
    if (indexPath.section < 0 || indexPath.row < 0 || static_cast<size_t>(indexPath.section) >= sections_.size())
        return nullptr;
    const auto& section = sections_[static_cast<size_t>(indexPath.section)];
    if (static_cast<size_t>(indexPath.row) >= section.size())
        return nullptr;
    return section[static_cast<size_t>(indexPath.row)];
}

long MVStaticTableViewController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) {
    return static_cast<long>(sections_.size());
}

long MVStaticTableViewController::numberOfRowsInSection(ui::TableView& /*tableView*/, long section) {
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return 0;
    return static_cast<long>(sections_[static_cast<size_t>(section)].size());
}

std::optional<double> MVStaticTableViewController::heightForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                           ui::IndexPath indexPath) {
    auto cell = cellAt(indexPath);
    // The optional returned here holds a value in both cases: a missing cell gives 0, not nullopt.
    return cell ? cell->cellHeight() : 0;
}

std::shared_ptr<ui::TableViewCell> MVStaticTableViewController::cellForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                                      ui::IndexPath indexPath) {
    return cellAt(indexPath);
}

void MVStaticTableViewController::didSelectRowAtIndexPath(ui::TableView& /*tableView*/, ui::IndexPath indexPath) {
    // This shared pointer keeps the cell alive while its block runs, even if the block empties the
    // sections.
    auto cell = cellAt(indexPath);
    // A copy: the block may rebuild the sections and with them the cell.
    auto block = cell ? cell->cellClickedBlock() : QBTableViewCell::CellClickedBlock{};
    if (block)
        block();
}
