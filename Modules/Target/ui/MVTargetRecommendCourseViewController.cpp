/*
 * Shows a list of recommended courses under a fixed row of advice. The factory stores the two ids,
 * and viewDidLoad uses them to create the list model and the load helper, which reports back
 * through loadAtFirstFinishWithHelper. The table methods then read their rows from that model, and
 * a tap opens the course's page by its registered name.
 */
#include "TargetUI/MVTargetRecommendCourseViewController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Course/MVCourseInfoModel.h"
#include "CourseUI/MVCourseHasAvatarCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

using platform::localized;

// The ids are set before the screen is handed out because viewDidLoad reads them once; setting
// them later would not change the list.
std::shared_ptr<MVTargetRecommendCourseViewController>
MVTargetRecommendCourseViewController::initWithSubjectId(int64_t subjectId, int64_t subSubjectId) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTargetRecommendCourseViewController>();
    screen->subjectId_ = subjectId;
    screen->subSubjectId_ = subSubjectId;
    return screen;
}

void MVTargetRecommendCourseViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("推荐课程"));
    // This cell is created once and kept rather than dequeued, so its measured height stays
    // available to heightForRowAtIndexPath.
    headerCell_ = MVHeaderContentTableViewCell::cell();
    if (headerCell_) {
        headerCell_->contentLabel()->setText(localized("系统根据您的目标推荐了以下课程，快去买课程完成目标吧！"));
        // Measured after the text is set, since the height depends on it.
        headerCell_->heightToFit();
    }
    tableView()->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                                   MVCourseHasAvatarCell::kClassName);

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Set before loading starts, so that the finish callback is what removes it, however soon it
    // comes.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    courseList_ = MVCourseTargetCourseListModel::initWithSubjectId(subjectId_, subSubjectId_);
    // sharedFrom needs a screen already owned by a shared pointer, which holds here but would not
    // in the constructor.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), courseList_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    // Loading comes after the delegate, list and scroll view are in place, as the reply may need
    // them.
    loadHelper_->loadAtFirst();
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_页面进入");
}

// The success flag is ignored, so the loading hint also goes away after a failure.
void MVTargetRecommendCourseViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    // The advice stands alone when nothing is recommended: no hint over it.
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
}

long MVTargetRecommendCourseViewController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 2;
}

// Both counts fall to 0 while their object is missing, so the table can be asked before
// viewDidLoad has finished.
long MVTargetRecommendCourseViewController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    if (section == kHeaderSection)
        return headerCell_ ? 1 : 0;
    return courseList_ ? static_cast<long>(courseList_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
MVTargetRecommendCourseViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == kHeaderSection)
        return headerCell_;
    auto cell = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(
        tableView.dequeueReusableCellWithIdentifier(MVCourseHasAvatarCell::kClassName, indexPath));
    // The list is used without a null test because this section has no rows until it exists. A row
    // beyond the list's end gets a cell that is not filled.
    const auto& list = courseList_->list();
    if (cell && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < list.size())
        cell->setCellWithCourse(std::dynamic_pointer_cast<MVCourseInfoModel>(list[static_cast<size_t>(indexPath.row)]));
    return cell;
}

std::optional<double> MVTargetRecommendCourseViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                     ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Without the header cell its section has no rows, so the 0 is just a fallback.
    if (indexPath.section == kHeaderSection)
        return headerCell_ ? headerCell_->cellHeight() : 0;
    return MVCourseHasAvatarCell::cellHeight();
}

void MVTargetRecommendCourseViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Done before the checks, so the row loses its highlight even when the tap leads nowhere.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != kCourseSection || !courseList_)
        return;
    const auto& list = courseList_->list();
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= list.size())
        return;
    auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(list[static_cast<size_t>(indexPath.row)]);
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    // Types other than the teacher's count as official here, so a new course type would open the
    // official page.
    const bool official = course->type != MVCourseTypeTeacher;
    auto page = MVScreenRegistry::makeScreen(official ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
                                             {{"course_id", course->courseId}, {"channel", MVCourseEntryChannelTarget}},
                                             course->title.value_or(""));
    // A name that yields no screen skips the push, but the tap is still recorded below.
    if (page) {
        page->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(page, true);
    }
    MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击课程");
}
