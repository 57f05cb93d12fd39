/*
 * Builds a static table of two rows whose taps push the price editor for the matching type. The
 * rows are made once in viewDidLoad, without amounts; reloadInfo fills those in, and
 * viewWillAppear runs it on the way in and again when the editor is popped.
 */
#include "PeopleUI/MVChangePriceSelectedViewController.h"

#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVChangePriceViewController.h"
#include "PeopleUI/MVStudentPageTexts.h"
#include "PeopleUI/MVStudentPriceCell.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

using student_page::localized;

void MVChangePriceSelectedViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("设置价格"));
    auto weak = weakFrom(this);
    auto makeRow = [&](const std::string& title, int type) {
        auto row = MVRightDetailTableViewCell::cell();
        row->titleLabel()->setText(localized(title));
        row->setShowDisclosure(false);
        row->setCellHeight(kRowHeight);
        // The controller keeps the row and the row keeps this block, so a strong capture would
        // form a cycle that never frees the page.
        row->setCellClickedBlock([weak, type] {
            if (auto self = weak.lock())
                self->openEditor(type);
        });
        return row;
    };
    standardCell_ = makeRow("设置标准价格", MVChangePriceViewController::Standard);
    firstCell_ = makeRow("设置试听价格", MVChangePriceViewController::Trial);
    auto spacer = MVHeaderTableViewCell::cell();
    setSections({{spacer}, {standardCell_, firstCell_}});
    tableView()->reloadData();
}

void MVChangePriceSelectedViewController::viewWillAppear(bool animated) {
    MVStaticTableViewController::viewWillAppear(animated);
    reloadInfo();
}

void MVChangePriceSelectedViewController::reloadInfo() {
    auto profile = MVTeacherProfileManager::sharedManager();
    // The rows are null until viewDidLoad has run, and reloadInfo is public. Without a profile,
    // the text is the one for a price of 0.
    if (standardCell_)
        standardCell_->detailLabel()->setText(MVStudentPriceCell::priceTextWithPrice(profile ? profile->price : 0));
    if (firstCell_)
        firstCell_->detailLabel()->setText(MVStudentPriceCell::priceTextWithPrice(profile ? profile->firstPrice : 0));
}

void MVChangePriceSelectedViewController::openEditor(int type) {
    if (auto navigation = navigationController())
        navigation->pushViewController(MVChangePriceViewController::initWithType(type), true);
}
