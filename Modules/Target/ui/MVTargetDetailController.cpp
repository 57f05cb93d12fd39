/*
 * Loads one target and turns the answer into a sectioned table, then keeps it current as the
 * student moves between screens. A successful request passes through detailArrived, which stores
 * the detail and refreshes the header and explanation; the first success also starts the
 * recommended courses and the recent teachers, which arrive separately. The row count, cell,
 * height and tap methods switch on the same section numbers, so a changed section has to be
 * followed through all four. Request callbacks hold the screen weakly, while the delayed reload
 * after a call holds it strongly.
 */
#include "TargetUI/MVTargetDetailController.h"

#include "Target/MVTargetRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "BookingUI/MVCancelReserveController.h"
#include "Call/MVCallRequest.h"
#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVPurchaseCallFlow.h"
#include "CourseUI/MVStudentPurchasedCoursesController.h"
#include "People/MVCallStatusNotification.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "TargetUI/MVCreateOrEditTargetController.h"
#include "TargetUI/MVTargetRecommendCourseViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Cell/MVShowAllFooterCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

using platform::localized;

namespace {

// Height of the single row in the spacer section, which is there even before the detail has
// arrived.
constexpr double kSpacerHeight = 2;
// Registration in viewDidLoad and the dequeue for the recent teachers share this string; if they
// differed, the dequeue would find nothing registered.
constexpr const char* kRecentTeachersCell = "MVCallRecentTeachersCell";

// A row outside the list gives null, which the tap handlers take as nothing to open. With three
// items, rows 0 to 2 give an item while 3 and -1 give null. The sign is tested before the cast
// because -1 as size_t would become a huge number.
template <class T> std::shared_ptr<T> itemAt(const std::vector<std::shared_ptr<T>>& items, long row) {
    if (row < 0 || static_cast<size_t>(row) >= items.size())
        return nullptr;
    return items[static_cast<size_t>(row)];
}

} // namespace

// No request is sent yet; that waits for viewDidLoad. The screen has to be owned by a shared_ptr,
// since weakFrom and sharedFrom are used on it for callbacks and delegates.
std::shared_ptr<MVTargetDetailController> MVTargetDetailController::initWithTargetId(int64_t targetId) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTargetDetailController>();
    screen->targetId_ = targetId;
    return screen;
}

void MVTargetDetailController::registerScreen() {
    MV_CHECK_MAIN_LOOP();
    MVScreenRegistry::registerScreen(kClassName, [](const nlohmann::json& arguments) {
        auto screen = initWithTargetId(int64ValueForKey(arguments, "target_id"));
        // A screen opened through the registry does not pass through this class's pushScreen, so
        // the bottom bar is switched off here.
        screen->setHidesBottomBarWhenPushed(true);
        return screen;
    });
}

MVTargetDetailController::~MVTargetDetailController() = default;

// Prepares the table before there is data, then sends the first request. Until an answer arrives
// only the spacer section has a row, as the other row counts come out as 0.
void MVTargetDetailController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("目标详情"));
    auto table = tableView();
    table->setBackgroundColor(ui::Color::whiteColor());
    // Each identifier registered here is one that cellForRowAtIndexPath dequeues, so a new kind of
    // cell needs a line in both places.
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                             MVHeaderTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleTableViewCell::cell(); },
                                             MVHeaderTitleTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleWithButtonTableViewCell::cell(); },
                                             MVHeaderTitleWithButtonTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return std::make_shared<MVCallRecentTeachersCell>(); },
                                             kRecentTeachersCell);
    table->registerNibForCellReuseIdentifier([] { return MVCourseDealCell::cell(); }, MVCourseDealCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVShowAllFooterCell::cell(); },
                                             MVShowAllFooterCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVReserveCell::cell(); }, MVReserveCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                             MVCourseHasAvatarCell::kClassName);

    headerView_ = MVTargetDetailHeaderView::targetDetailHeaderView();
    // The header is checked for null here and again in detailArrived; the rest of the screen works
    // without it.
    if (headerView_) {
        const double width = ui::Screen::main().size().width;
        // The header's height is derived from the screen's width, so the width has to be known
        // before the frame is set.
        headerView_->setFrame({0, 0, width, MVTargetDetailHeaderView::heightForWidth(width)});
        headerView_->enterButton()->setHidden(true);
        UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(table, headerView_, 1);
    }
    // One instance is kept by the screen instead of being registered for reuse. The table gets the
    // same cell after each reload, and heightForRowAtIndexPath can ask it for its current height.
    briefCell_ = MVBriefTableViewCell::cell();

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint goes up before the request, so the answer replaces the hint and not the
    // other way round.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    reloadDetail();

    // The first viewWillAppear comes after viewDidLoad and clears this flag, so the request just
    // sent is not followed at once by a second one.
    isFirstAppear_ = true;
    // The handler refers to the screen weakly, so observing calls does not keep a closed screen
    // alive. The token is stored in the screen and lives as long as it does.
    callStatusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVCallManagerCallStatusChangedNotification, nullptr,
        platform::weakCall(weakFrom(this), [](MVTargetDetailController& self, const platform::Notification&) {
            self.callStatusChanged();
        }));
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_页面进入");
}

void MVTargetDetailController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillAppear(animated);
    // Opening the screen sends one request, from viewDidLoad. Coming back from a pushed page finds
    // the flag cleared and sends another.
    if (isFirstAppear_) {
        isFirstAppear_ = false;
        return;
    }
    // Back from an edit, a course or a call screen: the progress and the lists may have moved.
    reloadDetail();
}

std::shared_ptr<ui::View>
MVTargetDetailController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    MV_CHECK_MAIN_LOOP();
    // A missing message becomes an empty text, so the hint label is built either way.
    return hitLabelWithText(message.value_or(""));
}

// ---- loading

void MVTargetDetailController::reloadDetail() {
    MV_CHECK_MAIN_LOOP();
    // Both callbacks share this weak pointer: a running request does not prolong the screen's
    // life, and an answer that comes after it is gone is dropped.
    auto weak = weakFrom(this);
    MVTargetRequest::getTargetDetailWithTargetId(
        targetId_,
        [weak](const std::shared_ptr<MVTargetDetailModel>& detail) {
            if (auto self = weak.lock())
                self->detailArrived(detail);
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // Failures count as well, so whoever waits on the counter also wakes up when the
            // request fails. The stored detail is not touched.
            ++self->detailLoads_;
            UIViewControllerLoad::changeHintTypeToShowMessage(*self, error.errMessage.value_or(""));
        });
}

// Takes a successful answer. It stores the detail first, because brief(), firstLoadExtras and the
// table's row counts all read targetDetail_ and would otherwise see the earlier one.
void MVTargetDetailController::detailArrived(const std::shared_ptr<MVTargetDetailModel>& detail) {
    ++detailLoads_;
    // An answer without a target shows an empty message and keeps the previous detail. hasLoaded_
    // is not set either, so the extras still start with the next complete answer.
    if (!detail || !detail->target) {
        UIViewControllerLoad::changeHintTypeToShowMessage(*this, std::string());
        return;
    }
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    targetDetail_ = detail;
    if (headerView_)
        headerView_->setViewWithTarget(detail->target);
    if (briefCell_)
        briefCell_->setCellWithBrief(brief());
    // The extras run once for the life of the screen. Later reloads refresh the detail only, so
    // the menu button, the load helper and the recent teachers are not set up again.
    if (!hasLoaded_) {
        hasLoaded_ = true;
        firstLoadExtras();
    }
    // Comes last, when the detail, the explanation cell and, on the first load, courseList_ are
    // all in place for the row counts and heights.
    tableView()->reloadData();
}

// Needs targetDetail_ with a target, which detailArrived has checked before the call. It adds the
// menu button, then starts the recommended courses and the recent teachers without waiting for
// either.
void MVTargetDetailController::firstLoadExtras() {
    auto weak = weakFrom(this);
    // The button appears only after a successful load, so the edit and delete behind it have a
    // target to work on.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_more"),
        platform::weakCall(weak, [](MVTargetDetailController& self) { self.showMoreMenu(); }));

    const auto& target = targetDetail_->target;
    // The list is built from the target's subject and handed to the load helper below, so it has
    // to exist first. The same object is read by the recommendation sections.
    courseList_ = MVCourseTargetCourseListModel::initWithSubjectId(target->subjectId, target->subsubjectId);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), courseList_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();

    // Converts the callees to teachers and reloads the table, which makes the recent title and row
    // appear. On failure a toast is shown and the list stays as it was.
    MVCallRequest::getCallRecentTeachersSuccess(
        [weak](const std::vector<MVCallRecentCallee>& callees) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared only once an answer is here, so the cell's teachers are replaced and not
            // added to.
            self->callRecentTeachers_.clear();
            for (const auto& callee : callees) {
                // The service names each one as a plain person (flat "id", "name", "avatar"), not in a teacher's
                // nested form: read as a person, then made a teacher.
                auto person = MVUserModel::modelFromResponseJSONDictionary(callee.user);
                // Entries that cannot be read or have no positive id are left out. Callees with
                // ids 7, 0 and 9 give a list of two, 7 and 9.
                if (!person || person->mid <= 0)
                    continue;
                auto teacher = MVUserModel::userWithuser<MVTeacherModel>(person);
                if (!teacher)
                    continue;
                // The status comes from the callee entry itself, so it is set after the person has
                // been made a teacher.
                teacher->status = static_cast<int>(callee.status);
                self->callRecentTeachers_.push_back(teacher);
            }
            self->tableView()->reloadData();
        },
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
}

void MVTargetDetailController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
}

// Gives an empty string when there is no detail, no target or no explanation, so callers need not
// tell these cases apart. numberOfRowsInSection uses the empty result to hide the section.
std::string MVTargetDetailController::brief() const {
    MV_CHECK_MAIN_LOOP();
    return targetDetail_ && targetDetail_->target ? targetDetail_->target->brief.value_or("") : "";
}

void MVTargetDetailController::callStatusChanged() {
    MV_CHECK_MAIN_LOOP();
    // Status 0 is taken to mean that no call is going on. Any other status is passed over, so the
    // changes during a call cause no reload.
    if (MVPurchaseCallFlow::calls()->status() != 0)
        return;
    // The call's minutes reach the target on the service a moment after it ended; the screen stays until then.
    auto self = sharedFrom(this);
    platform::RunLoop::main().dispatchAfter(kCallEndReloadDelay, [self] { self->reloadDetail(); });
}

// ---- table

long MVTargetDetailController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    // The number of sections is fixed, and a section without content simply has no rows. Section
    // numbers therefore keep their meaning whatever has loaded.
    return kSectionCount;
}

long MVTargetDetailController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // Answered before the rest because it depends on no data.
    if (section == kSpacerSection)
        return 1;
    const auto& detail = targetDetail_;
    const bool hasRecent = !callRecentTeachers_.empty();
    switch (section) {
    case kBriefSection:
        return brief().empty() ? 0 : 1;
    // The title and the teachers' row appear together. The row is a single one however many
    // teachers there are, as one cell shows them all.
    case kRecentTitleSection:
    case kRecentSection:
        return hasRecent ? 1 : 0;
    case kCoursesTitleSection:
        return detail && !detail->purchasedCourses.empty() ? 1 : 0;
    case kPurchaseSection:
        // At most kShownPurchases deals are listed: five purchases give 3 rows, two give 2.
        return detail ? static_cast<long>(std::min(detail->purchasedCourses.size(), kShownPurchases)) : 0;
    case kShowAllSection:
        // Decided by the unfinished count, not by the length of the list. A count of 4 adds the
        // row that leads to all courses, a count of 3 does not.
        return detail && detail->unfinishedCoursesCount > static_cast<int64_t>(kShownPurchases) ? 1 : 0;
    case kReservesTitleSection:
        return detail && !detail->reserves.empty() ? 1 : 0;
    case kReserveSection:
        return detail ? static_cast<long>(detail->reserves.size()) : 0;
    case kRecommendTitleSection:
        // courseList_ is null until the first detail has arrived, so both recommendation sections
        // start out empty.
        return courseList_ && !courseList_->list().empty() ? 1 : 0;
    case kRecommendSection:
        return courseList_ ? static_cast<long>(courseList_->list().size()) : 0;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVTargetDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Only the sections with one row per item use the row number; the others have a single row.
    const long row = indexPath.row;
    auto dequeue = [&](const char* identifier) {
        return tableView.dequeueReusableCellWithIdentifier(identifier, indexPath);
    };
    switch (indexPath.section) {
    // The screen's own cell, already filled by detailArrived, so there is nothing to set here.
    case kBriefSection:
        return briefCell_;
    case kRecentTitleSection:
    case kReservesTitleSection:
    case kRecommendTitleSection: {
        // Three headings share one kind of cell. Reused cells may carry another heading's text, so
        // the text is set each time.
        auto cell =
            std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(dequeue(MVHeaderTitleTableViewCell::kClassName));
        if (!cell)
            return nullptr;
        std::string text;
        if (indexPath.section == kRecentTitleSection)
            text = localized("最近通话老师");
        else if (indexPath.section == kReservesTitleSection)
            text = platform::fillPlaceholders(localized("我的预约(%@)"),
                                              {std::to_string(targetDetail_ ? targetDetail_->reserves.size() : 0)});
        else
            text = localized("推荐课程");
        cell->titleLabel()->setText(text);
        return cell;
    }
    case kRecentSection: {
        auto cell = std::dynamic_pointer_cast<MVCallRecentTeachersCell>(dequeue(kRecentTeachersCell));
        if (cell) {
            cell->setCellWithTeachers(callRecentTeachers_);
            // A reused cell gets the current list and the delegate again on each pass. The index
            // it later reports in avatarClickedAtCell is looked up in that same list.
            cell->setDelegate(std::static_pointer_cast<MVCallRecentTeachersCellDelegate>(sharedFrom(this)));
        }
        return cell;
    }
    case kCoursesTitleSection: {
        auto cell = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
            dequeue(MVHeaderTitleWithButtonTableViewCell::kClassName));
        if (cell) {
            // The figure is the unfinished count, so it can be higher than the number of rows
            // below: with a count of 5 the title reads 5 above at most three deals.
            cell->titleLabel()->setText(platform::fillPlaceholders(
                localized("我的课程(%@)"),
                {std::to_string(targetDetail_ ? targetDetail_->unfinishedCoursesCount : 0)}));
            cell->button()->setTitle(localized("+ 添加"), ui::ControlStateNormal);
            // The row takes the tap.
            cell->button()->setUserInteractionEnabled(false);
        }
        return cell;
    }
    case kPurchaseSection: {
        auto cell = std::dynamic_pointer_cast<MVCourseDealCell>(dequeue(MVCourseDealCell::kClassName));
        if (cell && targetDetail_) {
            cell->setCellWithCourseDealInfo(itemAt(targetDetail_->purchasedCourses, row));
            cell->setDelegate(std::static_pointer_cast<MVCourseDealCellDelegate>(sharedFrom(this)));
        }
        return cell;
    }
    case kShowAllSection: {
        auto cell = std::dynamic_pointer_cast<MVShowAllFooterCell>(dequeue(MVShowAllFooterCell::kClassName));
        if (cell) {
            cell->setCellWithButtonTitle(localized("查看全部课程"));
            // Cells are reused, so the earlier action is removed before a new one is added.
            // Otherwise actions would pile up and one tap would open the course list several
            // times.
            cell->showAllButton()->removeTarget(nullptr, ui::ControlEventTouchUpInside);
            cell->showAllButton()->addAction(
                platform::weakCall(weakFrom(this), [](MVTargetDetailController& self, ui::Control&,
                                                      const ui::Event*) { self.showAllCourses(); }),
                ui::ControlEventTouchUpInside);
        }
        return cell;
    }
    case kReserveSection: {
        auto cell = std::dynamic_pointer_cast<MVReserveCell>(dequeue(MVReserveCell::kClassName));
        if (cell && targetDetail_) {
            cell->setCellWithReserve(itemAt(targetDetail_->reserves, row), false,
                                     std::static_pointer_cast<MVReserveCellDelegate>(sharedFrom(this)));
            cell->setSeparatorBottomHidden(true);
        }
        return cell;
    }
    case kRecommendSection: {
        auto cell = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(dequeue(MVCourseHasAvatarCell::kClassName));
        // The bounds are checked again because the row comes from the table and the list can
        // change by loading more. An entry that is not a course becomes null in the cast.
        if (cell && courseList_ && row >= 0 && static_cast<size_t>(row) < courseList_->list().size())
            cell->setCellWithCourse(
                std::dynamic_pointer_cast<MVCourseInfoModel>(courseList_->list()[static_cast<size_t>(row)]));
        return cell;
    }
    default:
        // The spacer section is the one that lands here; its cell is left unfilled.
        return dequeue(MVHeaderTableViewCell::kClassName);
    }
}

// Follows the same sections as cellForRowAtIndexPath. A section added there but not here would
// fall to the default and get height 0, so its rows would not be seen.
std::optional<double> MVTargetDetailController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSpacerSection:
        return kSpacerHeight;
    case kBriefSection:
        // The one height that depends on content: it changes when toggleShowAll changes the cell.
        return briefCell_ ? briefCell_->cellHeight() : 0;
    case kRecentTitleSection:
    case kReservesTitleSection:
    case kRecommendTitleSection:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kRecentSection:
        return MVCallRecentTeachersCell::cellHeight();
    case kCoursesTitleSection:
        return MVHeaderTitleWithButtonTableViewCell::classCellHeight();
    case kPurchaseSection:
        return MVCourseDealCell::cellHeight();
    case kShowAllSection:
        return MVShowAllFooterCell::classCellHeight();
    case kReserveSection:
        return MVReserveCell::cellHeight();
    case kRecommendSection:
        return MVCourseHasAvatarCell::cellHeight();
    default:
        return 0;
    }
}

// Handles taps on whole rows. The recent teachers and the show-all button report their taps by
// delegate and action instead, so their sections fall to the default.
void MVTargetDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    const long row = indexPath.row;
    switch (indexPath.section) {
    case kBriefSection:
        if (briefCell_)
            briefCell_->toggleShowAll();
        // The reload makes the table ask for the height again after the explanation has been
        // opened or folded.
        tableView.reloadData();
        return;
    case kCoursesTitleSection:
        addCourse();
        return;
    case kPurchaseSection: {
        // The deal may be missing if the row no longer matches the list; then nothing opens.
        auto deal = targetDetail_ ? itemAt(targetDetail_->purchasedCourses, row) : nullptr;
        if (!deal)
            return;
        // A deal whose course info has a type other than teacher opens the official page. Without
        // course info it counts as a teacher's course, which is why that branch takes the id from
        // the deal itself.
        const bool official = deal->courseInfo && deal->courseInfo->type != MVCourseTypeTeacher;
        std::shared_ptr<ui::ViewController> page;
        if (official) {
            auto screen = MVOfficialCourseDetailController::initWithCourseId(deal->courseInfo->courseId);
            screen->setChannel(MVCourseEntryChannelPurchased);
            page = screen;
        } else {
            auto screen = MVCourseDetailController::initWithCourseId(deal->courseId, true);
            screen->setChannel(MVCourseEntryChannelPurchased);
            page = screen;
        }
        pushScreen(page);
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击已添加课程");
        return;
    }
    case kReserveSection: {
        auto reserve = targetDetail_ ? itemAt(targetDetail_->reserves, row) : nullptr;
        // A booking without an owner has nobody to show, so the tap does nothing.
        if (reserve && reserve->owner)
            MVPageJumpHelper::pushDetailWithUser(reserve->owner, navigationController());
        return;
    }
    case kRecommendSection: {
        if (!courseList_ || row < 0 || static_cast<size_t>(row) >= courseList_->list().size())
            return;
        auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(courseList_->list()[static_cast<size_t>(row)]);
        if (!course)
            return;
        std::shared_ptr<ui::ViewController> page;
        // The same split as for purchases: a teacher's course opens the teacher course page, and
        // every other type the official one. Only the channel differs, telling the page it was
        // reached from a target.
        if (course->type != MVCourseTypeTeacher) {
            auto screen = MVOfficialCourseDetailController::initWithCourseId(course->courseId);
            screen->setChannel(MVCourseEntryChannelTarget);
            page = screen;
        } else {
            auto screen = MVCourseDetailController::initWithCourseId(course->courseId);
            screen->setChannel(MVCourseEntryChannelTarget);
            page = screen;
        }
        pushScreen(page);
        return;
    }
    default:
        return;
    }
}

// The common way to open a page from here. Without a page or a navigation controller it does
// nothing, so callers can pass on what they have.
void MVTargetDetailController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Has to be set before the push, as the navigation controller looks at it when pushing.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

// ---- actions

void MVTargetDetailController::addCourse() {
    MV_CHECK_MAIN_LOOP();
    // Without a loaded target there is no subject to recommend courses for, so neither the page
    // nor the event follows.
    if (!targetDetail_ || !targetDetail_->target)
        return;
    pushScreen(MVTargetRecommendCourseViewController::initWithSubjectId(targetDetail_->target->subjectId,
                                                                        targetDetail_->target->subsubjectId));
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_添加课程");
}

void MVTargetDetailController::showAllCourses() {
    MV_CHECK_MAIN_LOOP();
    pushScreen(MVStudentPurchasedCoursesController::initWithTitle(localized("全部课程"), 1));
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击“查看全部课程”");
}

void MVTargetDetailController::showMoreMenu() {
    MV_CHECK_MAIN_LOOP();
    // The sheet's actions hold the screen weakly, so an open menu does not keep it alive.
    auto weak = weakFrom(this);
    QBActionSheetHelper::actionSheetWithTitle(
        "", {QBActionSheetItem::itemNormalWithTitle(
                 localized("编辑目标"),
                 platform::weakCall(weak, [](MVTargetDetailController& self) { self.editTarget(); })),
             QBActionSheetItem::itemNormalWithTitle(
                 localized("删除目标"),
                 platform::weakCall(weak, [](MVTargetDetailController& self) { self.confirmDelete(); })),
             QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVTargetDetailController::editTarget() {
    MV_CHECK_MAIN_LOOP();
    if (!targetDetail_ || !targetDetail_->target)
        return;
    // The edit page receives the loaded target. Changes show up here through the reload in
    // viewWillAppear on the way back.
    pushScreen(MVCreateOrEditTargetController::initWithTarget(targetDetail_->target));
}

// Second step of deleting: the menu item only leads here, and deleteTarget runs when the student
// confirms. Cancelling sends nothing.
void MVTargetDetailController::confirmDelete() {
    MV_CHECK_MAIN_LOOP();
    auto confirm = QBActionSheetItem::itemNormalWithTitle(
        localized("确认"),
        platform::weakCall(weakFrom(this), [](MVTargetDetailController& self) { self.deleteTarget(); }));
    // Red sets the action that cannot be taken back apart from cancel.
    confirm->setTextColor(MVPalette::kRed);
    QBActionSheetHelper::actionSheetWithTitle(localized("确认删除？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVTargetDetailController::deleteTarget() {
    MV_CHECK_MAIN_LOOP();
    if (!targetDetail_ || !targetDetail_->target)
        return;
    auto weak = weakFrom(this);
    // The first function starts the request with the two callbacks that run supplies; the second
    // is the work after a successful delete.
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVTargetRequest::deleteTargetWithTargetId(targetDetail_->target->targetId, done, failed);
        },
        [weak] {
            // Posted before the screen is looked up, so the rest of the app hears of the deletion
            // even if this screen has closed meanwhile.
            MVTargetRequest::postTargetUpdate();
            auto self = weak.lock();
            if (!self)
                return;
            // Pops only while this screen is on top. If another page had been pushed over it
            // during the request, an unconditional pop would close that page instead.
            if (auto navigation = self->navigationController(); navigation && navigation->topViewController() == self)
                navigation->popViewControllerAnimated(true);
        });
}

void MVTargetDetailController::callButtonClickedAtCell(MVCourseDealCell&,
                                                       const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    MV_CHECK_MAIN_LOOP();
    if (!courseDealInfo)
        return;
    auto calls = MVPurchaseCallFlow::calls();
    // A teacher-made course with nobody to call: there is no one the call could go to.
    const bool official = courseDealInfo->courseInfo && courseDealInfo->courseInfo->type == MVCourseTypeOfficial;
    // Applies only while no call is going on. A deal with no owner and no official course info
    // stops here; an official course goes on without an owner, and during a call every deal is
    // passed to the flow.
    if (calls->status() == 0 && !courseDealInfo->ownerUser && !official)
        return;
    auto event = [] { MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击呼叫课程"); };
    MVPurchaseCallFlow::run(sharedFrom(this), courseDealInfo,
                            platform::weakCall(weakFrom(this),
                                               [](MVTargetDetailController& self) {
                                                   // The flow can report back later, so the table is
                                                   // touched only if the view has been loaded.
                                                   if (self.isViewLoaded())
                                                       self.tableView()->reloadData();
                                               }),
                            {event, event, nullptr});
}

void MVTargetDetailController::avatarClickedAtCell(MVCourseDealCell&, const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    // A null user is ignored, so the tap on such an avatar opens nothing.
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

void MVTargetDetailController::cancelClickedWithReserveCell(MVReserveCell&,
                                                            const std::shared_ptr<MVReserveModel>& reserve) {
    MV_CHECK_MAIN_LOOP();
    if (!reserve)
        return;
    auto screen = std::make_shared<MVCancelReserveController>(reserve);
    // A successful cancellation fetches the detail again, so the bookings and their number in the
    // title come from a new answer. The weak reference keeps the cancel page from holding this
    // screen.
    screen->setCancelReserveSuccessBlock(
        platform::weakCall(weakFrom(this), [](MVTargetDetailController& self) { self.reloadDetail(); }));
    pushScreen(screen);
}

void MVTargetDetailController::avatarClickedAtCell(MVCallRecentTeachersCell&, long index) {
    MV_CHECK_MAIN_LOOP();
    // The index counts in the filtered list, not in the service's answer: with 7 and 9 kept from
    // ids 7, 0 and 9, index 1 is the teacher with id 9.
    auto teacher = itemAt(callRecentTeachers_, index);
    if (!teacher)
        return;
    pushScreen(std::make_shared<MVTeacherDetailController>(teacher));
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击最近通话的老师”");
}
