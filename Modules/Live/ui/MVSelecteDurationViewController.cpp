/*
 * Lists minute values in a table and reports the one that is tapped. The factory fills the state
 * before the view loads; the table callbacks then read array_ for the rows and duration_ for the
 * mark. A tap updates duration_, redraws the rows, calls the delegate and pops the screen, in that
 * order.
 */
#include "LiveUI/MVSelecteDurationViewController.h"

#include "LiveUI/MVLiveTexts.h"

#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

std::shared_ptr<MVSelecteDurationViewController> MVSelecteDurationViewController::initWithDuration(
    int64_t duration, std::vector<int64_t> items, std::string title,
    const std::shared_ptr<MVSelecteDurationViewControllerDelegate>& delegate) {
    auto screen = std::make_shared<MVSelecteDurationViewController>();
    screen->duration_ = duration;
    screen->array_ = std::move(items);
    screen->customTitle_ = std::move(title);
    screen->delegate_ = delegate;
    return screen;
}

void MVSelecteDurationViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(customTitle_);
    tableView()->registerNibForCellReuseIdentifier([] { return MVRightDetailTableViewCell::cell(); },
                                                   MVRightDetailTableViewCell::kClassName);
    tableView()->setBackgroundColor(ui::Color::whiteColor());
}

long MVSelecteDurationViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(array_.size());
}

std::shared_ptr<ui::TableViewCell> MVSelecteDurationViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVRightDetailTableViewCell::kClassName, indexPath);
    auto row = std::dynamic_pointer_cast<MVRightDetailTableViewCell>(cell);
    // A cell of another type, or a row outside array_, goes back as dequeued with nothing set on
    // it. With six items the last valid row is 5.
    if (!row || indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= array_.size())
        return cell;
    const int64_t minutes = array_[static_cast<size_t>(indexPath.row)];
    row->titleLabel()->setText(live_ui::fill("%@分钟", {std::to_string(minutes)}));
    row->detailLabel()->setText("");
    row->setSeparatorsHidden(true);
    row->setShowDisclosure(false);
    // Cells are reused, so the mark is set both ways on each pass: with duration_ at 60 the row
    // for 60 shows it and the row for 90 hides it. A duration_ that is not in array_ leaves no row
    // marked.
    if (row->selectImageView())
        row->selectImageView()->setHidden(minutes != duration_);
    return cell;
}

std::optional<double> MVSelecteDurationViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return kRowHeight;
}

void MVSelecteDurationViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= array_.size())
        return;
    duration_ = array_[static_cast<size_t>(indexPath.row)];
    // duration_ has to change before this reload, because cellForRowAtIndexPath compares each row
    // with it.
    tableView.reloadData();
    // The list may go before the delegate returns; keep it until this tap is over.
    auto self = sharedFrom(this);
    // The delegate is held weakly. If it is gone, the choice goes unreported but the screen still
    // pops.
    if (auto delegate = delegate_.lock())
        delegate->controllerSelectWithDuration(*this, duration_);
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
