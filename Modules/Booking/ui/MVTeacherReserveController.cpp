/*
 * Shows the booking manager's list in a two-section table: section 0 is the fixed time zone note,
 * section 1 has one row per booking. Hint, title, row count and cells are read from the manager's
 * list at the moment they are needed. viewDidLoad draws what the manager already holds, asks it to
 * fetch again, and then subscribes to its change notice, which redraws everything. A successful
 * cancel takes the same route: it only asks for another fetch and lets the notice do the drawing.
 */
#include "BookingUI/MVTeacherReserveController.h"

#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVReserveListTexts.h"
#include "BookingUI/MVScheduleSettingViewController.h"

#include "Booking/MVMyReserveManager.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

void MVTeacherReserveController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    // The bar button and the observer both call through this weak reference, so neither keeps the
    // screen alive.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("icon_teacher_add_apointment"),
        platform::weakCall(weak, &MVTeacherReserveController::onEnterSchedule));
    auto table = tableView();
    table->registerNibForCellReuseIdentifier([] { return MVReserveCell::cell(); }, MVReserveCell::kClassName);
    // The header is built and measured before the hint view, whose top inset is taken from its
    // height. It is a single cell held by the screen and not a dequeued one, so it has no reuse
    // registration.
    headerCell_ = MVHeaderContentTableViewCell::cell();
    headerCell_->contentLabel()->setText(reserve_list::timeZoneNote());
    headerCell_->heightToFit();
    // The zone note stays readable above the hint.
    UIViewControllerLoad::addHintViewToSuperView(
        *this, view(), {MVCustomTableViewController::kTopInset + headerCell_->cellHeight(), 0, 0, 0});
    // Draws the list left by an earlier fetch, if there is one, so the screen need not wait for
    // the request below. With nothing held yet, the no-data hint shows until the notice arrives.
    reloadInfo();
    table->reloadData();
    auto manager = MVMyReserveManager::sharedManager();
    // No callbacks are passed, as the result is picked up through the change notice.
    manager->getMyReserveWithSuccess(nullptr, nullptr);
    dataChangedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVMyReserveManagerDataChangedNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherReserveController& self, const platform::Notification&) {
            self.myReserveManagerDataChanged();
        }));
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
}

std::shared_ptr<ui::View> MVTeacherReserveController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(platform::localized("目前没有预约"));
}

void MVTeacherReserveController::reloadInfo() {
    MV_CHECK_MAIN_LOOP();
    const auto& list = MVMyReserveManager::sharedManager()->list;
    UIViewControllerLoad::setHintType(*this, list.empty() ? QBHintTypeNoData : QBHintTypeNone);
    // The title's count is the list's size, so it agrees with the number of rows in section 1
    // after a reload.
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        reserve_list::title(static_cast<int64_t>(list.size())));
}

// The hint and title are refreshed together with the table; reloading only one would leave the
// count and the rows telling different things.
void MVTeacherReserveController::myReserveManagerDataChanged() {
    MV_CHECK_MAIN_LOOP();
    reloadInfo();
    tableView()->reloadData();
}

void MVTeacherReserveController::onEnterSchedule() {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto settings = std::make_shared<MVScheduleSettingViewController>();
    settings->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(settings, true);
}

// The list belongs to the manager and can change without this screen, so the row is checked
// against its present size. A row that is no longer there gives null, which the tap handler treats
// as nothing to open.
std::shared_ptr<MVReserveModel> MVTeacherReserveController::reserveAtRow(long row) const {
    const auto& list = MVMyReserveManager::sharedManager()->list;
    if (row < 0 || row >= static_cast<long>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(row)];
}

long MVTeacherReserveController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    // The note's section is there even with no bookings, so the zone can be read above the no-data
    // hint.
    return 2;
}

long MVTeacherReserveController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    if (section == 0)
        return 1;
    return static_cast<long>(MVMyReserveManager::sharedManager()->list.size());
}

std::shared_ptr<ui::TableViewCell> MVTeacherReserveController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0)
        return headerCell_;
    auto cell = std::dynamic_pointer_cast<MVReserveCell>(
        tableView.dequeueReusableCellWithIdentifier(MVReserveCell::kClassName, indexPath));
    // The cell is told that this is the teacher's side (true) and gets the screen as its delegate,
    // through which the cancel button comes back to cancelClickedWithReserveCell.
    if (cell)
        cell->setCellWithReserve(reserveAtRow(indexPath.row), true,
                                 std::dynamic_pointer_cast<MVReserveCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> MVTeacherReserveController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Zero covers a table that asks for heights before viewDidLoad has made the header.
    if (indexPath.section == 0)
        return headerCell_ ? headerCell_->cellHeight() : 0;
    return MVReserveCell::cellHeight();
}

void MVTeacherReserveController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // The zone note is a row too, but a tap on it does nothing.
    if (indexPath.section != 1)
        return;
    auto reserve = reserveAtRow(indexPath.row);
    // A student the reply did not name has no page to open.
    if (!reserve || !reserve->occupy || reserve->occupy->mid <= 0)
        return;
    auto page = MVUserPageRoute::userDetailControllerWithUser(reserve->occupy);
    if (auto navigation = navigationController(); navigation && page)
        navigation->pushViewController(page, true);
    // Counted for a booking with a valid student id, whether or not a page was pushed. Taps that
    // returned above are not counted.
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点击整条预约");
}

void MVTeacherReserveController::cancelClickedWithReserveCell(MVReserveCell&,
                                                              const std::shared_ptr<MVReserveModel>& reserve) {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    if (!reserve || !navigation)
        return;
    // The success block captures nothing from this screen: it goes to the shared manager directly,
    // so it works the same if the list is gone by then.
    auto cancel = std::make_shared<MVCancelReserveController>(reserve);
    // The manager's notice redraws the list once the new one is in.
    cancel->setCancelReserveSuccessBlock(
        [] { MVMyReserveManager::sharedManager()->getMyReserveWithSuccess(nullptr, nullptr); });
    navigation->pushViewController(cancel, true);
}
