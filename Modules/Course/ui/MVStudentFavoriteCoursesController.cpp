/*
 * Keeps a table of the signed-in student's favourites in step with the server and with changes
 * made on other screens. viewDidLoad starts listening for favourite changes, then makes the list
 * and the load helper that fills it page by page. Later changes come by two routes, a notification
 * or a confirmed swipe, and both end in insertCourse or deleteRowAtIndexPath. Those two change the
 * list first, then the table, then the empty-list hint. Rows are looked up in the list by
 * position, so list and table must keep the same order and length.
 */
#include "CourseUI/MVStudentFavoriteCoursesController.h"

#include "CourseUI/MVCourseHasAvatarCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Course/MVCourseRequest.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

MVStudentFavoriteCoursesController::~MVStudentFavoriteCoursesController() = default;

void MVStudentFavoriteCoursesController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    tableView()->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                                   MVCourseHasAvatarCell::kClassName);
    // The callback holds the screen weakly, so waiting for notifications does not keep it alive.
    // The list does not exist yet at this point, which is why favorCourse tests it for null.
    favoriteToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationFavorite, nullptr,
        platform::weakCall(weakFrom(this),
                           [](MVStudentFavoriteCoursesController& self, const platform::Notification& notification) {
                               self.favorCourse(notification);
                           }));
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint goes up before the load starts, so that the finish callback, which picks
    // the next hint, has the last word.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    favoriteCoursesListModel_ = MVCourseFavoritesListModel::initWithUserId(QBAccountService::shared()->mid());
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), favoriteCoursesListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

std::shared_ptr<ui::View> MVStudentFavoriteCoursesController::createNoDataView() {
    return hitLabelWithText(platform::localized("目前没有收藏课程"));
}

// The success flag is not used: what the list holds decides the hint. A failed first load that
// leaves the list empty therefore shows the same no-data view as a student without favourites.
void MVStudentFavoriteCoursesController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    refreshHintType();
}

// Runs after the first load and after each row change, since a single row can tip the state.
// Removing the only course brings the no-data view up, and adding one to an empty list takes it
// away.
void MVStudentFavoriteCoursesController::refreshHintType() {
    const bool empty = !favoriteCoursesListModel_ || favoriteCoursesListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// Acts only when the notification disagrees with the list. Favouring a course that is absent
// inserts it, and unfavouring one found at position 2 deletes row 2. The other two combinations do
// nothing, so a repeated notification, or one about a course already removed by a swipe, is
// harmless to the row count. A notification without a course or without the flag is dropped.
void MVStudentFavoriteCoursesController::favorCourse(const platform::Notification& notification) {
    const auto* course = platform::userInfoValue<std::shared_ptr<MVCourseInfoModel>>(notification.userInfo, "course");
    const auto* isFavorite = platform::userInfoValue<bool>(notification.userInfo, "isFavorite");
    if (!course || !*course || !isFavorite || !favoriteCoursesListModel_)
        return;
    const auto index = favoriteCoursesListModel_->indexOfCourse(**course);
    // The test is whether a position was found, not what it is, so a course at position 0 counts
    // as present.
    if (*isFavorite && !index)
        insertCourse(*course);
    else if (!*isFavorite && index)
        deleteRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(*index), 0));
}

void MVStudentFavoriteCoursesController::insertCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    if (!course || !favoriteCoursesListModel_)
        return;
    // The list changes before the table, because the table takes its row count from
    // numberOfRowsInSection, which reads the list. With 3 courses the count must already be 4 when
    // the row is inserted. Row 0 is right only while the list puts new courses at its front.
    favoriteCoursesListModel_->insertCourse(course);
    if (isViewLoaded() && tableView())
        tableView()->insertRowsAtIndexPaths({ui::IndexPath::forRow(0, 0)}, ui::TableViewRowAnimation::None);
    refreshHintType();
}

void MVStudentFavoriteCoursesController::deleteRowAtIndexPath(ui::IndexPath indexPath) {
    // When the list refuses the removal, the table and the hint are left alone, so no row
    // disappears without its course.
    if (!favoriteCoursesListModel_ || indexPath.row < 0 ||
        !favoriteCoursesListModel_->removeCourseAtIndex(static_cast<size_t>(indexPath.row)))
        return;
    if (isViewLoaded() && tableView())
        tableView()->deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
    refreshHintType();
}

// With 3 courses loaded, rows 0 to 2 give a course, while -1 and 3 give null. An entry of another
// model type also gives null through the cast.
std::shared_ptr<MVCourseInfoModel> MVStudentFavoriteCoursesController::courseAtRow(long row) const {
    if (!favoriteCoursesListModel_ || row < 0 || static_cast<size_t>(row) >= favoriteCoursesListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseInfoModel>(favoriteCoursesListModel_->list()[static_cast<size_t>(row)]);
}

long MVStudentFavoriteCoursesController::numberOfRowsInSection(ui::TableView&, long) {
    return favoriteCoursesListModel_ ? static_cast<long>(favoriteCoursesListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVStudentFavoriteCoursesController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                             ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVCourseHasAvatarCell::kClassName, indexPath);
    if (auto row = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(cell))
        row->setCellWithCourse(courseAtRow(indexPath.row));
    return cell;
}

std::optional<double> MVStudentFavoriteCoursesController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseHasAvatarCell::cellHeight();
}

void MVStudentFavoriteCoursesController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto course = courseAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    // Every type other than the teacher type goes to the official page.
    const bool official = course->type != MVCourseTypeTeacher;
    auto page = MVScreenRegistry::makeScreen(
        official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
        {{"course_id", course->courseId}, {"channel", MVCourseEntryChannelFavorites}}, course->title.value_or(""));
    if (page) {
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    }
    // Sent even when the registry makes no page, but not when the course or the navigation
    // controller was missing.
    MVAnalyticsHelper::studentEvent(kEvent, std::string("s_tag_点击收藏的课程"));
}

bool MVStudentFavoriteCoursesController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return true;
}

std::optional<std::string>
MVStudentFavoriteCoursesController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return platform::localized("取消收藏");
}

// The row goes only after the server has confirmed. If the request fails, the list and the table
// stay as they were.
void MVStudentFavoriteCoursesController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                            ui::IndexPath indexPath) {
    if (style != ui::TableViewCellEditingStyle::Delete)
        return;
    auto course = courseAtRow(indexPath.row);
    if (!course)
        return;
    // The success callback may run after the screen is gone, so it holds the screen weakly. It
    // keeps the course itself by shared pointer, as it needs it for the lookup.
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVCourseRequest::favoriteCourseWithCourseId(course->courseId, false, 0, MVCourseEntryChannelDefault, done,
                                                        failed);
        },
        [weak, course](const nlohmann::json&) {
            auto self = weak.lock();
            if (!self || !self->favoriteCoursesListModel_)
                return;
            // Found again by the course: rows may have come or gone while the request was out.
            if (auto index = self->favoriteCoursesListModel_->indexOfCourse(*course))
                self->deleteRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(*index), 0));
        });
}
