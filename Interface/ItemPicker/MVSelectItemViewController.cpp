/*
 * Shows a two-section table: an optional message row first, then one row per text with the current
 * one marked. The base screen loads first, then buildUI sets the title, makes the message cell and
 * registers the item cells. The row callbacks read headerCell_, array_ and durationIndex_ afresh,
 * so a change to these shows only after a reload. A tap stores the row, reloads, runs the block
 * and then pops the screen.
 */
#include "Interface/ItemPicker/MVSelectItemViewController.h"

#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

#include <algorithm>

MVSelectItemViewController::MVSelectItemViewController(long index, std::vector<std::string> items, std::string title,
                                                       std::string message)
    : durationIndex_(index), array_(std::move(items)), customTitle_(std::move(title)), message_(std::move(message)) {}

double MVSelectItemViewController::itemRowHeight() {
    return ui::Screen::main().isPad() ? 60 : 44;
}

double MVSelectItemViewController::minimumHeaderHeight() {
    return ui::Screen::main().isPad() ? 45 : 35;
}

void MVSelectItemViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildUI();
}

void MVSelectItemViewController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(customTitle_);
    if (!message_.empty()) {
        headerCell_ = MVHeaderContentTableViewCell::cell();
        // If no cell could be made, headerCell_ stays null and the header section simply has no
        // rows.
        if (headerCell_) {
            headerCell_->contentLabel()->setText(message_);
            headerCell_->heightToFit();
            // A short message still gets the minimum: on a phone a fitted height of 20 becomes 35,
            // while 80 stays 80.
            headerCell_->setCellHeight(std::max(headerCell_->cellHeight(), minimumHeaderHeight()));
        }
    }
    auto& table = tableView();
    if (!table)
        return;
    table->registerNibForCellReuseIdentifier([] { return MVRightDetailTableViewCell::cell(); },
                                             MVRightDetailTableViewCell::kClassName);
    table->setBackgroundColor(ui::Color::whiteColor());
    // The table may have counted its rows already, while the base screen set it up.
    table->reloadData();
}

long MVSelectItemViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 2;
}

long MVSelectItemViewController::numberOfRowsInSection(ui::TableView&, long section) {
    // The section stays even when empty, so the items keep section index 1 with or without a
    // message.
    if (section == kHeaderSection)
        return headerCell_ ? 1 : 0;
    return static_cast<long>(array_.size());
}

std::optional<double> MVSelectItemViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    if (indexPath.section == kHeaderSection)
        return headerCell_ ? headerCell_->cellHeight() : 0;
    return itemRowHeight();
}

std::shared_ptr<ui::TableViewCell> MVSelectItemViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    if (indexPath.section == kHeaderSection)
        return headerCell_;
    auto cell = std::dynamic_pointer_cast<MVRightDetailTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MVRightDetailTableViewCell::kClassName));
    // The table may ask for rows while the base screen sets its inset, before buildUI has registered the layout.
    if (!cell) {
        cell = MVRightDetailTableViewCell::cell();
        if (!cell)
            return nullptr;
        cell->setReuseIdentifier(MVRightDetailTableViewCell::kClassName);
    }
    // Guards the array_ access below: with 3 items, rows 0 to 2 are filled and row 3 gets the cell
    // back as it is.
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(array_.size()))
        return cell;
    cell->setSeparatorsHidden(true);
    cell->titleLabel()->setText(array_[static_cast<size_t>(indexPath.row)]);
    cell->setShowDisclosure(false);
    // Set for shown and hidden alike, because a reused cell may still carry the mark of another
    // row.
    cell->selectImageView()->setHidden(indexPath.row != durationIndex_);
    return cell;
}

void MVSelectItemViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (indexPath.section != kItemSection)
        return;
    // The block may drop the last reference the presenter held.
    auto keep = shared_from_this();
    // Stored before the reload, since cellForRowAtIndexPath compares against it: going from row 1
    // to row 3 clears one mark and sets the other.
    durationIndex_ = indexPath.row;
    tableView.reloadData();
    if (selectItemSuccessBlock_) {
        // The copy keeps the callable alive if the block replaces selectItemSuccessBlock_ while it
        // runs.
        auto block = selectItemSuccessBlock_;
        block(indexPath.row);
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
