/*
 * Lists the comment notices held by the shared manager and opens the commented item when a row is
 * tapped. The screen keeps no copy of the list: row counts, cells and taps all read the manager's
 * current one, and its change notification reloads the table. A tap turns the notice into a screen
 * class name with arguments, has the registry build that screen and pushes it.
 */
#include "ReviewUI/MVReviewMessageController.h"

#include "ReviewUI/MVMessageForReviewCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

// podcastId carries the item's id for each of the four types; only the class and the argument key
// differ. A live notice with id 7 gives MVLiveDetailViewController with liveId 7. An unknown type
// gives an empty className, which didSelectRowAtIndexPath takes as nothing to open.
MVReviewMessageController::Target MVReviewMessageController::targetForNotice(const MVReviewMessageModel& notice) {
    switch (notice.type) {
    case MVReviewMessageModel::kTypePodcast:
        return {"MVPodcastDetailController", {{"podcast_id", notice.podcastId}}};
    case MVReviewMessageModel::kTypeNote:
        return {"MVNoteDetailController", {{"note_id", notice.podcastId}}};
    case MVReviewMessageModel::kTypeProgram:
        return {"MVProgramDetailController", {{"program_id", notice.podcastId}}};
    case MVReviewMessageModel::kTypeLive:
        return {"MVLiveDetailViewController", {{"liveId", notice.podcastId}}};
    default:
        return {};
    }
}

void MVReviewMessageController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    manager_ = MVReviewMessageManagers::sharedManager();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("评论"));
    // Must use the same identifier that cellForRowAtIndexPath dequeues with.
    tableView()->registerNibForCellReuseIdentifier([] { return MVMessageForReviewCell::cell(); },
                                                   MVMessageForReviewCell::kClassName);
    // The observer holds the screen weakly, so the subscription does not keep it alive.
    auto weak = weakFrom(this);
    changedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        MVReviewMessageManagers::kDataChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->tableView()->reloadData();
        });
    MVAnalyticsHelper::studentEvent("s_podcast_review_message_page", "s_tag_页面进入");
    MVAnalyticsHelper::teacherEvent("t_podcast_review_message_page", "t_tag_页面进入");
}

void MVReviewMessageController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    // manager_ is set in viewDidLoad, so it is null if the view never loaded.
    if (manager_)
        manager_->clearUnReadCount();
}

// Bounds-checked because the list can change between the table's last reload and a question about
// a row. With three notices, row 2 gives the last one, while rows -1 and 3 give null.
std::shared_ptr<MVReviewMessageModel> MVReviewMessageController::noticeAtRow(long row) const {
    if (!manager_ || row < 0)
        return nullptr;
    const auto& list = manager_->list();
    return static_cast<size_t>(row) < list.size() ? list[static_cast<size_t>(row)] : nullptr;
}

long MVReviewMessageController::numberOfRowsInSection(ui::TableView&, long) {
    return manager_ ? static_cast<long>(manager_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVReviewMessageController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVMessageForReviewCell>(
        tableView.dequeueReusableCellWithIdentifier(MVMessageForReviewCell::kClassName, indexPath));
    if (cell) {
        if (auto notice = noticeAtRow(indexPath.row))
            cell->setCellWithReviewModel(*notice);
    }
    return cell;
}

std::optional<double> MVReviewMessageController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVMessageForReviewCell::kHeight;
}

void MVReviewMessageController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Done before the early returns, so the row loses its highlight even when nothing opens.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto notice = noticeAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!notice || !navigation)
        return;
    const auto target = targetForNotice(*notice);
    if (target.className.empty())
        return;
    // Only taps on podcast notices are logged; the other types open without an event.
    if (notice->type == MVReviewMessageModel::kTypePodcast) {
        MVAnalyticsHelper::studentEvent("s_podcast_review_message_page", "s_tag_点击评论消息");
        MVAnalyticsHelper::teacherEvent("t_podcast_review_message_page", "t_tag_点击评论消息");
    }
    auto screen = MVScreenRegistry::makeScreen(target.className, target.arguments);
    // A registered builder may refuse its arguments and return null, in which case the user stays
    // on the list.
    if (!screen)
        return;
    // Has to be set before the push, since the navigation controller reads it while pushing.
    if (notice->type == MVReviewMessageModel::kTypeProgram)
        screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}
