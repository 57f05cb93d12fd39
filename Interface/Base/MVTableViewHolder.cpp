/*
 * Builds a styled table in the constructor and ties it to the holder in a separate step,
 * connectTableView, which create runs once a shared pointer owns the holder. The destructor undoes
 * that tie.
 */
#include "Interface/Base/MVTableViewHolder.h"

#include "Interface/Skin/QBSkin.h"

MVTableViewHolder::MVTableViewHolder() {
    tableView_ = ui::View::create<ui::TableView>(ui::Rect{}, ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    tableView_->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    const ui::EdgeInsets inset{kTopInset, 0, 0, 0};
    tableView_->setContentInset(inset);
    tableView_->setScrollIndicatorInsets(inset);
}

MVTableViewHolder::~MVTableViewHolder() {
    // The table is shared through tableView() and may outlive the holder, so it is detached first;
    // setTableView may also have left it null.
    if (tableView_) {
        tableView_->setDelegate(nullptr);
        tableView_->setDataSource(nullptr);
    }
}

void MVTableViewHolder::connectTableView() {
    // Throws std::bad_weak_ptr unless a shared pointer already owns the holder, which is why the
    // constructor cannot do this.
    auto self = shared_from_this();
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}
