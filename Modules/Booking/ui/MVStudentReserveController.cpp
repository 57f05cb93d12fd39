/*
 * Shows a student's bookings in a table, under a fixed first row with the time zone note.
 * reloadInfo asks the model for the list, and its success handler picks the hint, reloads the
 * table and rebuilds the title. A row opens the teacher's page, while its cancel button opens a
 * cancel screen that calls back here to lower the count and load again. The title's number comes
 * from the count kept here, not from the length of the list.
 */
#include "BookingUI/MVStudentReserveController.h"

#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVReserveListTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "People/MVStudentProfileManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

#include <algorithm>

void MVStudentReserveController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    auto profile = MVStudentProfileManager::sharedManager();
    // Gives the title a number before the list arrives: 0 without a profile, and a negative count
    // is raised to 0.
    myReserveCount_ = profile ? std::max<int64_t>(profile->reserveCount, 0) : 0;
    buildTitle();
    auto table = tableView();
    table->registerNibForCellReuseIdentifier([] { return MVReserveCell::cell(); }, MVReserveCell::kClassName);
    table->setBackgroundColor(ui::Color::whiteColor());
    // The hint takes the screen's background: white like the table, not a grey block under the zone note.
    view()->setBackgroundColor(ui::Color::whiteColor());
    // Filled and measured before the hint view is added, because the hint's top inset is this
    // cell's height plus the table's own inset.
    headerCell_ = MVHeaderContentTableViewCell::cell();
    headerCell_->contentLabel()->setText(reserve_list::timeZoneNote());
    headerCell_->heightToFit();
    // The zone note stays readable above the hint.
    UIViewControllerLoad::addHintViewToSuperView(
        *this, view(), {MVCustomTableViewController::kTopInset + headerCell_->cellHeight(), 0, 0, 0});
    // Has to exist before reloadInfo, which uses the model without checking it.
    myReserveListModel_ = MVMyReserveListModel::create();
    reloadInfo();
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_页面进入");
}

void MVStudentReserveController::buildTitle() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(reserve_list::title(myReserveCount_));
}

std::shared_ptr<ui::View> MVStudentReserveController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(platform::localized("目前没有预约"));
}

void MVStudentReserveController::reloadInfo() {
    MV_CHECK_MAIN_LOOP();
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The reply can arrive after the screen has closed. A weak reference lets the screen go
    // meanwhile, and the handler then stops at the failed lock.
    auto weak = weakFrom(this);
    myReserveListModel_->getMyReserveWithSuccess(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, self->myReserveListModel_->list.empty() ? QBHintTypeNoData
                                                                                             : QBHintTypeNone);
            self->tableView()->reloadData();
            self->buildTitle();
        },
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
}

// Turns a row into its booking, or null when there is no model yet or the row lies outside the
// list. With 3 bookings, rows 0 to 2 are valid and row 3 gives null.
std::shared_ptr<MVReserveModel> MVStudentReserveController::reserveAtRow(long row) const {
    if (!myReserveListModel_ || row < 0 || row >= static_cast<long>(myReserveListModel_->list.size()))
        return nullptr;
    return myReserveListModel_->list[static_cast<size_t>(row)];
}

long MVStudentReserveController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 2;
}

long MVStudentReserveController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // The zone note stays even when the list is empty, so this section does not depend on the
    // model.
    if (section == 0)
        return 1;
    return myReserveListModel_ ? static_cast<long>(myReserveListModel_->list.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVStudentReserveController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // The one cell made in viewDidLoad is handed out again each time, not dequeued, so its text
    // and measured height stay valid.
    if (indexPath.section == 0)
        return headerCell_;
    auto cell = std::dynamic_pointer_cast<MVReserveCell>(
        tableView.dequeueReusableCellWithIdentifier(MVReserveCell::kClassName, indexPath));
    if (cell) {
        // The cell reports its cancel tap to this screen. shared_from_this needs the controller to
        // be owned by a shared_ptr, or it throws.
        cell->setCellWithReserve(reserveAtRow(indexPath.row), false,
                                 std::dynamic_pointer_cast<MVReserveCellDelegate>(shared_from_this()));
        cell->setSeparatorBottomHidden(true);
    }
    return cell;
}

std::optional<double> MVStudentReserveController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Before viewDidLoad has made the note there is nothing to measure, so the row takes no
    // height.
    if (indexPath.section == 0)
        return headerCell_ ? headerCell_->cellHeight() : 0;
    return MVReserveCell::cellHeight();
}

void MVStudentReserveController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section != 1)
        return;
    auto reserve = reserveAtRow(indexPath.row);
    // A teacher the reply did not name has no page to open.
    if (!reserve || !reserve->owner || reserve->owner->mid <= 0)
        return;
    auto page = MVUserPageRoute::userDetailControllerWithUser(reserve->owner);
    if (auto navigation = navigationController(); navigation && page)
        navigation->pushViewController(page, true);
    // Sent for a row with a known teacher, even if no page could be pushed; the early returns
    // above send nothing.
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击整条预约");
}

void MVStudentReserveController::cancelClickedWithReserveCell(MVReserveCell&,
                                                              const std::shared_ptr<MVReserveModel>& reserve) {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    // Without a navigation controller the cancel screen could not be shown, so none is made.
    if (!reserve || !navigation)
        return;
    auto cancel = std::make_shared<MVCancelReserveController>(reserve);
    auto weak = weakFrom(this);
    // The cancel screen keeps this block, so it holds the list screen weakly and does not prolong
    // its life.
    cancel->setCancelReserveSuccessBlock([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The profile's count may already have left this booking out.
        self->myReserveCount_ = std::max<int64_t>(self->myReserveCount_ - 1, 0);
        // The title shows the old number until this load succeeds, since the success handler
        // rebuilds it. A count of 3 then reads 2, and 0 stays 0.
        self->reloadInfo();
    });
    navigation->pushViewController(cancel, true);
}
