/*
 * Lists the signed-in student's purchases of one type, opens the course behind a row and starts
 * calls from it. The factories store the type and title, and viewDidLoad uses them to set up the
 * bar, the cells, the list and its load helper. From then on rows are read from the list by
 * position. A call affects the screen in two ways: the call flow can have the visible rows
 * redrawn, and a call status change can fetch the list again from its first page.
 */
#include "CourseUI/MVStudentPurchasedCoursesController.h"

#include "CourseUI/MVPurchaseCallFlow.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "People/MVCallStatusNotification.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

// The type has to be set before the view loads, because buildModel reads it once to make the list
// and a later change would not reach that list.
std::shared_ptr<MVStudentPurchasedCoursesController> MVStudentPurchasedCoursesController::initWithType(int64_t type) {
    auto screen = std::make_shared<MVStudentPurchasedCoursesController>();
    screen->type_ = type;
    return screen;
}

std::shared_ptr<MVStudentPurchasedCoursesController>
MVStudentPurchasedCoursesController::initWithTitle(const std::string& title, int64_t type) {
    auto screen = initWithType(type);
    screen->customTitle_ = title;
    return screen;
}

MVStudentPurchasedCoursesController::~MVStudentPurchasedCoursesController() = default;

void MVStudentPurchasedCoursesController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // Without a custom title the bar is left alone, as when this screen is a page inside another
    // one.
    if (customTitle_)
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(*customTitle_);
    // The cell is registered before buildModel starts the load, since rows that arrive can only be
    // dequeued under a known identifier.
    tableView()->registerNibForCellReuseIdentifier([] { return MVCourseDealCell::cell(); },
                                                   MVCourseDealCell::kClassName);
    buildModel();
    callToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVCallManagerCallStatusChangedNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVStudentPurchasedCoursesController& self,
                                              const platform::Notification&) { self.callStatusChanged(); }));
    MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_页面进入"));
}

// The order matters: the hint view must exist before its type is set, the list before the helper
// that loads into it, and the loading hint before loadAtFirst, whose finish callback replaces it.
void MVStudentPurchasedCoursesController::buildModel() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    purchasedCoursesListModel_ = MVCourseDealInfoListModel::initWithUserId(QBAccountService::shared()->mid(), type_);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), purchasedCoursesListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

std::shared_ptr<ui::View> MVStudentPurchasedCoursesController::createNoDataView() {
    return hitLabelWithText(platform::localized("目前没有购买课程"));
}

// Also runs after the reload that follows a call, so the hint is worked out afresh from the list
// each time. The success flag plays no part: rows in the list hide the hint even if the latest
// load failed.
void MVStudentPurchasedCoursesController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    const bool empty = !purchasedCoursesListModel_ || purchasedCoursesListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

void MVStudentPurchasedCoursesController::callStatusChanged() {
    // Every status but 0 is ignored, so the other changes during a call cause no reload.
    if (MVPurchaseCallFlow::calls()->status() != 0)
        return;
    // The screen stays until its reload has run, even when it is closed meanwhile.
    auto self = std::static_pointer_cast<MVStudentPurchasedCoursesController>(sharedFrom(this));
    // Each notification that gets here schedules its own reload; they are not merged.
    platform::RunLoop::main().dispatchAfter(kReloadAfterCallDelay, [self] {
        if (self->loadHelper_)
            self->loadHelper_->loadAtFirst();
    });
}

// The bounds test matters because the list can shrink in a reload while a row number is still in
// use. With 2 purchases loaded, row 2 gives null.
std::shared_ptr<MVCourseDealInfoModel> MVStudentPurchasedCoursesController::purchaseAtRow(long row) const {
    if (!purchasedCoursesListModel_ || row < 0 || static_cast<size_t>(row) >= purchasedCoursesListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseDealInfoModel>(
        purchasedCoursesListModel_->list()[static_cast<size_t>(row)]);
}

long MVStudentPurchasedCoursesController::numberOfRowsInSection(ui::TableView&, long) {
    return purchasedCoursesListModel_ ? static_cast<long>(purchasedCoursesListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVStudentPurchasedCoursesController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                              ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseDealCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVCourseDealCell>(cell)) {
        // Cells are reused, so the purchase and the delegate are both set each time. A null
        // purchase is passed on, to replace what the cell showed before.
        row->setCellWithCourseDealInfo(purchaseAtRow(indexPath.row));
        row->setDelegate(std::static_pointer_cast<MVCourseDealCellDelegate>(sharedFrom(this)));
    }
    return cell;
}

std::optional<double> MVStudentPurchasedCoursesController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseDealCell::cellHeight();
}

// Picks the page by course type, treating a purchase without course details as a teacher course.
// Such a purchase still opens, with the purchase's own courseId, hasBought set to true and an
// empty title. An official course takes the id from the course details and gets no hasBought
// argument.
void MVStudentPurchasedCoursesController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto purchase = purchaseAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!purchase || !navigation)
        return;
    // A reference into the purchase, valid because the local shared pointer keeps that purchase
    // alive to the end of the method.
    const auto& course = purchase->courseInfo;
    const bool official = course && course->type != MVCourseTypeTeacher;
    nlohmann::json arguments = {{"course_id", official ? course->courseId : purchase->courseId},
                                {"channel", MVCourseEntryChannelPurchased}};
    if (!official)
        arguments["hasBought"] = true;
    auto page = MVScreenRegistry::makeScreen(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
                                             arguments, course ? course->title.value_or("") : std::string());
    if (page) {
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    }
    MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_点击购买的课程"));
}

void MVStudentPurchasedCoursesController::avatarClickedAtCell(MVCourseDealCell&,
                                                              const std::shared_ptr<MVUserModel>& user) {
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

// Hands the whole call over to the shared flow and supplies only what belongs to this screen: the
// refresh and the analytics. The same event goes into the first two hooks, and the third is left
// empty.
void MVStudentPurchasedCoursesController::callButtonClickedAtCell(
    MVCourseDealCell&, const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    auto event = [] { MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_点击“呼叫”")); };
    MVPurchaseCallFlow::run(sharedFrom(this), courseDealInfo,
                            platform::weakCall(weakFrom(this),
                                               [](MVStudentPurchasedCoursesController& self) {
                                                   if (self.isViewLoaded())
                                                       self.tableView()->reloadData();
                                               }),
                            {event, event, nullptr});
}
