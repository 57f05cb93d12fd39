/*
 * Shows a paged list of targets as cards with spacer rows between them and lets a tap unfold a
 * card's long text. viewDidLoad creates the list model and hands it to the load helper, which
 * reports back here when the first load ends; the table callbacks then read the model afresh on
 * each call. They reach a card's target through targetAtRow, which turns a table row into a list
 * index. The expanded state lives here by target id, outside the recycled cells, and both the cell
 * and its height are worked out from it.
 */
#include "TargetUI/MVAllStudentTargetListViewController.h"

#include "TargetUI/MVTargetStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "ChatUI/MVChatSingleController.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

#include <algorithm>

using platform::localized;

void MVAllStudentTargetListViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("学生目标"));
    tableView()->registerNibForCellReuseIdentifier([] { return MVStudentTargetCell::cell(); },
                                                   MVStudentTargetCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                                   MVHeaderTableViewCell::kClassName);
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    view()->setBackgroundColor(ui::Color::whiteColor());

    // The hint view has to be in place before its type can be set, and the loading hint goes up
    // before the helper starts its first load at the end.
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    studentAllTargetListModel_ = MVTargetStudentAllTargetListModel::create();
    // The helper takes the model at construction, so the model is created first. sharedFrom needs
    // this screen to be owned by a shared_ptr already.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), studentAllTargetListModel_);
    loadHelper_->addPullToRefreshWithScrollView(tableView());
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
}

std::shared_ptr<ui::View> MVAllStudentTargetListViewController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("目前没有学生目标"));
}

// Judged by the list alone: a missing model counts as empty, and a list with entries takes the
// hint away.
void MVAllStudentTargetListViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    const bool empty = !studentAllTargetListModel_ || studentAllTargetListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

bool MVAllStudentTargetListViewController::isShowAllBriefWithTargetId(int64_t targetId) const {
    MV_CHECK_MAIN_LOOP();
    return std::find(showAllBriefTargetIds_.begin(), showAllBriefTargetIds_.end(), targetId) !=
           showAllBriefTargetIds_.end();
}

// Keeps an id in the list at most once, so setting the same state twice changes nothing.
void MVAllStudentTargetListViewController::setShowAllBriefWithTargetId(int64_t targetId, bool isShowAll) {
    MV_CHECK_MAIN_LOOP();
    if (!isShowAll) {
        std::erase(showAllBriefTargetIds_, targetId);
        return;
    }
    if (!isShowAllBriefWithTargetId(targetId))
        showAllBriefTargetIds_.push_back(targetId);
}

// Even rows map to index row / 2, so with 3 targets rows 0, 2 and 4 give targets 0, 1 and 2, while
// rows 1 and 3 are spacers and give null. An entry that is not an MVTargetModel gives null too, so
// callers must check.
std::shared_ptr<MVTargetModel> MVAllStudentTargetListViewController::targetAtRow(long row) const {
    MV_CHECK_MAIN_LOOP();
    if (!studentAllTargetListModel_ || row < 0 || row % 2 != 0)
        return nullptr;
    const auto& list = studentAllTargetListModel_->list();
    const auto index = static_cast<size_t>(row / 2);
    return index < list.size() ? std::dynamic_pointer_cast<MVTargetModel>(list[index]) : nullptr;
}

void MVAllStudentTargetListViewController::avatarClickedAtCell(MVStudentTargetCell&,
                                                               const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    // A target whose student the reply did not name has nobody to open.
    if (!target || !target->owner || target->owner->mid <= 0)
        return;
    if (auto navigation = navigationController())
        MVPageJumpHelper::pushDetailWithUser(target->owner, navigation);
}

void MVAllStudentTargetListViewController::chatClickedAtCell(MVStudentTargetCell&,
                                                             const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    if (!target || !target->owner || target->owner->mid <= 0)
        return;
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The event below is reported only once the chat was pushed, not for a tap that led nowhere.
    navigation->pushViewController(std::make_shared<MVChatSingleController>(target->owner), true);
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点沟通");
}

long MVAllStudentTargetListViewController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    const long count = studentAllTargetListModel_ ? static_cast<long>(studentAllTargetListModel_->list().size()) : 0;
    return rowCountForTargets(count);
}

std::shared_ptr<ui::TableViewCell>
MVAllStudentTargetListViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.row % 2 == 1) {
        auto spacer = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath));
        if (spacer) {
            spacer->setCellBackgroundColor(MVTargetStyle::kSpacer);
            spacer->setSeparatorTopHidden(true);
        }
        return spacer;
    }
    auto cell = std::dynamic_pointer_cast<MVStudentTargetCell>(
        tableView.dequeueReusableCellWithIdentifier(MVStudentTargetCell::kClassName, indexPath));
    if (!cell)
        return nullptr;
    auto target = targetAtRow(indexPath.row);
    // Cells are reused, so delegate, target and expanded state are set again each time a cell is
    // handed out.
    cell->setDelegate(std::static_pointer_cast<MVStudentTargetCellDelegate>(sharedFrom(this)));
    cell->setCellWithTarget(target, target && isShowAllBriefWithTargetId(target->targetId));
    return cell;
}

std::optional<double> MVAllStudentTargetListViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                    ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.row % 2 == 1)
        return kSpacerHeight;
    auto target = targetAtRow(indexPath.row);
    // Must use the same target and expanded flag as cellForRowAtIndexPath, or the card's content
    // and its row height would disagree.
    return MVStudentTargetCell::cellHeightWithTarget(target, target && isShowAllBriefWithTargetId(target->targetId));
}

void MVAllStudentTargetListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto target = targetAtRow(indexPath.row);
    // Spacer rows end here as well, because targetAtRow gives them null. A short text has nothing
    // to unfold, so its state stays untouched.
    if (!target || !MVStudentTargetCell::isBriefLongWithTarget(target))
        return;
    const bool expand = !isShowAllBriefWithTargetId(target->targetId);
    // The state changes before the reload, since the reload asks for the cell and height again and
    // both read it. Reloading this one row leaves the other cards alone.
    setShowAllBriefWithTargetId(target->targetId, expand);
    tableView.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Automatic);
    if (expand)
        MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_点展开全部");
}
