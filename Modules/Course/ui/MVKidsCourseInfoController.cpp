/*
 * Fills a four-section table from two list models, one of purchases and one of bookings, with
 * counts taken from the shared student profile. viewDidLoad registers the cells and observers,
 * creates the models and starts both loads; a load that succeeds ends in reloadTable, and the
 * table callbacks then read the models again. Rows reach their model through purchaseAtRow and
 * reserveAtRow, which answer null for a row outside the list. Notifications about calls and
 * bookings change the counts or lists afterwards, and taps on rows or cell buttons open other
 * screens, mostly through push.
 */
#include "CourseUI/MVKidsCourseInfoController.h"

#include "CourseUI/MVPurchaseCallFlow.h"
#include "CourseUI/MVStudentPurchasedCoursesController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "BookingUI/MVCancelReserveController.h"
#include "BookingUI/MVOtherScheduleViewController.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVStudentProfileManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

#include <algorithm>

namespace {

// The key is translated first and filled second, so a translation has to keep the %@ mark. A count
// of 5 turns "我的课程(%@)" into "我的课程(5)" where the text is left untranslated.
std::string fillCount(const std::string& key, int64_t count) {
    return platform::fillPlaceholders(platform::localized(key), {std::to_string(count)});
}

std::shared_ptr<MVStudentProfileManager> studentProfile() {
    return MVStudentProfileManager::sharedManager();
}

} // namespace

MVKidsCourseInfoController::~MVKidsCourseInfoController() = default;

void MVKidsCourseInfoController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    auto table = tableView();
    table->setBackgroundColor(ui::Color::whiteColor());
    // Each cell class is registered under its own kClassName, the same name cellForRowAtIndexPath
    // asks for; a section with a new kind of cell needs its registration here first.
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleWithButtonTableViewCell::cell(); },
                                             MVHeaderTitleWithButtonTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVCourseDealCell::cell(); }, MVCourseDealCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                             MVHeaderTitleTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVReserveCell::cell(); }, MVReserveCell::kClassName);

    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers hold the page weakly, so being registered does not keep it alive, and a
    // notification that comes after it is gone does nothing.
    auto weak = weakFrom(this);
    tokens_.push_back(
        center.addObserver(kMVCallManagerCallStatusChangedNotification, nullptr,
                           platform::weakCall(weak, [](MVKidsCourseInfoController& self,
                                                       const platform::Notification&) { self.callStatusChanged(); })));
    tokens_.push_back(center.addObserver(
        kNotificationConfirmReserve, nullptr,
        platform::weakCall(weak, [](MVKidsCourseInfoController& self, const platform::Notification& notification) {
            self.confirmReserve(notification);
        })));
    tokens_.push_back(center.addObserver(
        kNotificationCancelReserve, nullptr,
        platform::weakCall(weak, [](MVKidsCourseInfoController& self, const platform::Notification& notification) {
            self.cancelReserve(notification);
        })));

    // Both models have to exist before the two loads below, which use them without a null test.
    // The table callbacks do test them, as the table may ask for rows earlier.
    const int64_t account = QBAccountService::shared()->mid();
    courseListModel_ = MVCourseDealInfoListModel::initWithUserId(account, MVCourseDealListStrategyKids);
    myReserveListModel_ = MVMyReserveListModel::create();
    loadCourses();
    loadReserves();
    MVAnalyticsHelper::event(kEvent, std::string("页面进入"));
}

// Success redraws the table through a weak page. Failure touches nothing but the toast, so the
// rows already shown stay.
void MVKidsCourseInfoController::loadCourses() {
    auto weak = weakFrom(this);
    courseListModel_->getListAtFirst(
        true, platform::weakCall(weak, [](MVKidsCourseInfoController& self) { self.reloadTable(); }),
        [](const QBError& error) { QBToast::showText(error.errMessage); });
}

// Serves both the first load and the reload in confirmReserve. The model fills its own list, and
// the page just redraws from it.
void MVKidsCourseInfoController::loadReserves() {
    auto weak = weakFrom(this);
    myReserveListModel_->getMyReserveWithSuccess(
        platform::weakCall(weak, [](MVKidsCourseInfoController& self) { self.reloadTable(); }),
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
}

// Replies can arrive at any moment, so the view is tested first: without a loaded view there is
// nothing to redraw, and the table reads the models when it appears.
void MVKidsCourseInfoController::reloadTable() {
    if (isViewLoaded() && tableView())
        tableView()->reloadData();
}

// Runs on each change of call status but goes on for status 0 alone. The purchases are then read
// again after the delay, and loadCourses redraws the rows with what the service answers.
void MVKidsCourseInfoController::callStatusChanged() {
    if (MVPurchaseCallFlow::calls()->status() != 0)
        return;
    // The page stays until its reload has run.
    auto self = std::static_pointer_cast<MVKidsCourseInfoController>(sharedFrom(this));
    platform::RunLoop::main().dispatchAfter(kReloadAfterCallDelay, [self] { self->loadCourses(); });
}

// The count goes up at once, while the new row comes with the reload. The header is redrawn by
// that same reload, so both appear together once it succeeds.
void MVKidsCourseInfoController::confirmReserve(const platform::Notification&) {
    if (auto profile = studentProfile())
        profile->reserveCount += 1;
    loadReserves();
}

// Takes the booking out locally and asks the service for nothing. The notification must carry the
// booking under "reserve" as a shared pointer to MVReserveModel; without one, or before the list
// model exists, neither list nor count changes.
void MVKidsCourseInfoController::cancelReserve(const platform::Notification& notification) {
    const auto* reserve = platform::userInfoValue<std::shared_ptr<MVReserveModel>>(notification.userInfo, "reserve");
    if (!reserve || !*reserve || !myReserveListModel_)
        return;
    // Only that very booking: a booking equals nothing but itself.
    auto& list = myReserveListModel_->list;
    // remove moves the kept bookings forward and erase cuts the tail: cancelling B in [A, B, C]
    // leaves [A, C]. A booking that is not in the list leaves it as it was.
    list.erase(std::remove(list.begin(), list.end(), *reserve), list.end());
    // The test for more than 0 keeps the count from turning negative when the profile already
    // stands at 0.
    if (auto profile = studentProfile(); profile && profile->reserveCount > 0)
        profile->reserveCount -= 1;
    reloadTable();
}

void MVKidsCourseInfoController::onMoreCourse() {
    push(MVStudentPurchasedCoursesController::initWithTitle(platform::localized("全部课程"),
                                                            MVCourseDealListStrategyKids));
}

// Turns a table row into its purchase. The negative test comes before the cast to size_t, where -1
// would become a huge number; with three purchases, rows 0 to 2 answer and row 3 gives null.
std::shared_ptr<MVCourseDealInfoModel> MVKidsCourseInfoController::purchaseAtRow(long row) const {
    if (!courseListModel_ || row < 0 || static_cast<size_t>(row) >= courseListModel_->list().size())
        return nullptr;
    // The list holds a more general model type, so an entry of another kind also comes back as
    // null, and callers have to test for it.
    return std::dynamic_pointer_cast<MVCourseDealInfoModel>(courseListModel_->list()[static_cast<size_t>(row)]);
}

// Same bounds rule as purchaseAtRow, but the booking list is already typed and needs no cast.
std::shared_ptr<MVReserveModel> MVKidsCourseInfoController::reserveAtRow(long row) const {
    if (!myReserveListModel_ || row < 0 || static_cast<size_t>(row) >= myReserveListModel_->list.size())
        return nullptr;
    return myReserveListModel_->list[static_cast<size_t>(row)];
}

// Covers the section constants 0 to 3. Another section means raising this number and adding a case
// to the switches for rows, cells, heights and taps.
long MVKidsCourseInfoController::numberOfSectionsInTableView(ui::TableView&) {
    return 4;
}

long MVKidsCourseInfoController::numberOfRowsInSection(ui::TableView&, long section) {
    switch (section) {
    case kCourseHeaderSection:
    case kReserveHeaderSection:
        return 1;
    case kCourseSection:
        // Caps the rows at kShownCourses: five purchases give 3 rows, two give 2. Before the model
        // exists the section is empty, while the headers keep their one row.
        return courseListModel_ ? static_cast<long>(std::min(courseListModel_->list().size(), kShownCourses)) : 0;
    case kReserveSection:
        return myReserveListModel_ ? static_cast<long>(myReserveListModel_->list.size()) : 0;
    default:
        return 0;
    }
}

// Builds the cell for each of the four sections. Every cast is tested, so a cell of an unexpected
// class is returned unfilled instead of being used through a null pointer.
std::shared_ptr<ui::TableViewCell> MVKidsCourseInfoController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    auto profile = studentProfile();
    switch (indexPath.section) {
    case kCourseHeaderSection: {
        auto cell =
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleWithButtonTableViewCell::kClassName, indexPath);
        if (auto header = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(cell)) {
            header->setBackgroundColor(ui::Color::whiteColor());
            header->contentView()->setBackgroundColor(ui::Color::whiteColor());
            // The number is the profile's count of unfinished courses, not the length of the list,
            // so it may differ from the rows below it. Without a profile it reads 0.
            header->titleLabel()->setText(fillCount("我的课程(%@)", profile ? profile->unFinishedCourseCount : 0));
            const auto& more = header->button();
            more->setTitle(MVCellLayout::moreButtonTitle(), ui::ControlStateNormal);
            // The row takes the tap.
            more->setUserInteractionEnabled(false);
            // Must stay the same condition as in didSelectRowAtIndexPath, or the button would show
            // on a row whose tap does nothing. With exactly three purchases it is hidden, with
            // four it shows.
            more->setHidden(!courseListModel_ || courseListModel_->list().size() <= kShownCourses);
        }
        return cell;
    }
    case kCourseSection: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseDealCell::kClassName, indexPath);
        if (auto row = std::dynamic_pointer_cast<MVCourseDealCell>(cell)) {
            row->setCellWithCourseDealInfo(purchaseAtRow(indexPath.row));
            // The page is set as delegate on every pass because cells are reused; avatar and call
            // taps come back through avatarClickedAtCell and callButtonClickedAtCell.
            row->setDelegate(std::static_pointer_cast<MVCourseDealCellDelegate>(sharedFrom(this)));
        }
        return cell;
    }
    case kReserveHeaderSection: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleTableViewCell::kClassName, indexPath);
        if (auto header = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(cell)) {
            header->setBackgroundColor(ui::Color::whiteColor());
            header->contentView()->setBackgroundColor(ui::Color::whiteColor());
            header->titleLabel()->setText(fillCount("我的预约(%@)", profile ? profile->reserveCount : 0));
        }
        return cell;
    }
    // Booking rows land here, as the three other sections are handled above. The page goes in as
    // delegate, so the row's cancel tap reaches cancelClickedWithReserveCell.
    default: {
        auto cell = tableView.dequeueReusableCellWithIdentifier(MVReserveCell::kClassName, indexPath);
        if (auto row = std::dynamic_pointer_cast<MVReserveCell>(cell)) {
            row->setSeparatorsHidden(true);
            row->setCellWithReserve(reserveAtRow(indexPath.row), false,
                                    std::static_pointer_cast<MVReserveCellDelegate>(sharedFrom(this)));
        }
        return cell;
    }
    }
}

// The heights follow the same section to cell class mapping as cellForRowAtIndexPath, and the two
// have to change together.
std::optional<double> MVKidsCourseInfoController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kCourseHeaderSection:
        return MVHeaderTitleWithButtonTableViewCell::classCellHeight();
    case kCourseSection:
        return MVCourseDealCell::cellHeight();
    case kReserveHeaderSection:
        return MVHeaderTitleTableViewCell::classCellHeight();
    default:
        return MVReserveCell::cellHeight();
    }
}

// Deselects first, so the row is not left highlighted when the user comes back from the pushed
// screen. The booking header has no action and falls to the default.
void MVKidsCourseInfoController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.section) {
    case kCourseHeaderSection:
        if (courseListModel_ && courseListModel_->list().size() > kShownCourses)
            onMoreCourse();
        return;
    case kCourseSection: {
        auto purchase = purchaseAtRow(indexPath.row);
        if (!purchase)
            return;
        const auto& course = purchase->courseInfo;
        // A purchase without course info counts as a teacher's course, since its type is unknown.
        // Its id then comes from the purchase itself, and the title is empty.
        const bool official = course && course->type != MVCourseTypeTeacher;
        nlohmann::json arguments = {{"course_id", official ? course->courseId : purchase->courseId}};
        if (!official)
            arguments["hasBought"] = true;
        push(MVScreenRegistry::makeScreen(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
                                          arguments, course ? course->title.value_or("") : std::string()));
        return;
    }
    case kReserveSection:
        // A booking opens its owner's page; one without an owner ignores the tap.
        if (auto reserve = reserveAtRow(indexPath.row); reserve && reserve->owner)
            MVPageJumpHelper::pushDetailWithUser(reserve->owner, navigationController());
        return;
    default:
        return;
    }
}

// Common way out to the pages this screen builds itself. A null screen or a page outside any
// navigation is ignored, so callers may pass on a lookup that found nothing.
void MVKidsCourseInfoController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Has to be set before the push, because the navigation reads it while it moves to the new
    // screen.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void MVKidsCourseInfoController::avatarClickedAtCell(MVCourseDealCell&, const std::shared_ptr<MVUserModel>& user) {
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

// The call flow gets the page itself to work on, but its reload callback is weak. The last of the
// three hooks reports the tap to analytics; the first two are left empty.
void MVKidsCourseInfoController::callButtonClickedAtCell(MVCourseDealCell&,
                                                         const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    MVPurchaseCallFlow::run(
        sharedFrom(this), courseDealInfo,
        platform::weakCall(weakFrom(this), [](MVKidsCourseInfoController& self) { self.reloadTable(); }),
        {nullptr, nullptr, [] { MVAnalyticsHelper::event(kEvent, std::string("点击呼叫")); }});
}

// The list is not touched here. The row goes away in cancelReserve, when the cancel notification
// arrives with this booking.
void MVKidsCourseInfoController::cancelClickedWithReserveCell(MVReserveCell&,
                                                              const std::shared_ptr<MVReserveModel>& reserve) {
    if (reserve)
        push(std::make_shared<MVCancelReserveController>(reserve));
}
