/*
 * Runs a paged list of students whose rows are read straight from the list model by index.
 * viewDidLoad() sets up the table and then starts the first load, whose reply settles the hint
 * view, the rows and the load-more footer; loadMore() asks the same model to continue. Replies
 * hold the controller weakly, since the screen may be closed before they arrive. Student lookups
 * go through studentAtIndex(), which answers null for a row the model cannot serve.
 */
#include "PeopleUI/MVMyStuednetController.h"

#include "People/MVFailureText.h"
#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVChangePriceViewController.h"
#include "PeopleUI/MVStudentPageTexts.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

using student_page::localized;

void MVMyStuednetController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    buildUI();
    buildModel();
}

void MVMyStuednetController::buildUI() {
    auto profile = MVTeacherProfileManager::sharedManager();
    // Without a profile the title shows 0. The count comes from the profile, not from the loaded
    // list, so it can differ from the number of rows.
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        student_page::format("%@(%@)", {localized("我的学生"), std::to_string(profile ? profile->stuedntNum : 0)}));
    tableView()->registerNibForCellReuseIdentifier([] { return MVStudentPriceCell::cell(); },
                                                   MVStudentPriceCell::kClassName);
    setEnableLoadMore(true);
    // Paging is enabled but reports nothing further until the first reply says whether there is
    // more.
    setHasMore(false);
}

void MVMyStuednetController::buildModel() {
    myStudentListModel_ = MVMyStudentListModel::create();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // The flag tells the model to start from the beginning; loadMore() passes false to continue
    // after what is already held.
    myStudentListModel_->getListAtFirst(
        true,
        [weak] {
            // A strong capture would keep a closed screen alive for as long as the model holds the
            // callback.
            auto self = weak.lock();
            if (!self)
                return;
            const auto& list = self->myStudentListModel_;
            // An empty list is a success with its own hint, which createNoDataView() supplies;
            // otherwise the loading hint is removed to uncover the rows.
            UIViewControllerLoad::setHintType(*self, list->list().empty() ? QBHintTypeNoData : QBHintTypeNone);
            self->tableView()->reloadData();
            self->setHasMore(list->hasMore());
        },
        [weak](const QBError& error) {
            // The message appears even if the screen is gone, as it needs no controller. The hint
            // is then cleared rather than set to no data, because a failed load does not prove
            // there are no students.
            QBToast::showText(failureText(error.errMessage));
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
}

void MVMyStuednetController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    // A price changed in the editor shows on return.
    tableView()->reloadData();
}

void MVMyStuednetController::loadMore() {
    if (!myStudentListModel_)
        return;
    auto weak = weakFrom(this);
    myStudentListModel_->getListAtFirst(
        false,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->tableView()->reloadData();
            // Besides updating the flag for a further page, this ends the footer's loading state,
            // so the success and the failure path both have to call it.
            self->loadMoreEndWithHasMore(self->myStudentListModel_->hasMore());
        },
        [weak](const QBError& error) {
            QBToast::showText(failureText(error.errMessage));
            // The footer stays, so reaching the end again asks the page again.
            if (auto self = weak.lock())
                self->loadMoreEndWithHasMore(true);
        });
}

std::shared_ptr<ui::View> MVMyStuednetController::createNoDataView() {
    return hitLabelWithText(localized("无学生"));
}

// Gives null before the model exists, for an index outside the list (3 in a list of three), and
// for an entry of another type. Callers must be ready for null.
std::shared_ptr<MVStudentPriceModel> MVMyStuednetController::studentAtIndex(long index) const {
    if (!myStudentListModel_ || index < 0 || static_cast<size_t>(index) >= myStudentListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVStudentPriceModel>(myStudentListModel_->list()[index]);
}

long MVMyStuednetController::numberOfRowsInSection(ui::TableView&, long) {
    // The table may ask for rows before buildModel() has run, hence the zero for a missing model.
    return myStudentListModel_ ? static_cast<long>(myStudentListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVMyStuednetController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVStudentPriceCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVStudentPriceCell>(cell)) {
        // The row receives the list's own object, not a copy, so a price changed on that object is
        // there when viewWillAppear() reloads the table.
        row->setCellWithStudentPrice(studentAtIndex(indexPath.row));
        row->setDelegate(sharedFrom(this));
    }
    return cell;
}

std::optional<double> MVMyStuednetController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVStudentPriceCell::cellHeight();
}

void MVMyStuednetController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto student = studentAtIndex(indexPath.row);
    if (!student)
        return;
    auto page = MVUserPageRoute::userDetailControllerWithUser(student);
    // The route may yield no page and the controller may sit outside a navigation stack; in either
    // case the tap does nothing.
    if (auto navigation = navigationController(); navigation && page)
        navigation->pushViewController(page, true);
}

void MVMyStuednetController::modfiyPriceClickedAtCell(MVStudentPriceCell&,
                                                      const std::shared_ptr<MVStudentPriceModel>& stuednt) {
    if (auto navigation = navigationController(); navigation && stuednt)
        navigation->pushViewController(MVChangePriceViewController::initWithStudent(stuednt), true);
}
