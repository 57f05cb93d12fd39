/*
 * Shows the shared manager's podcasts in a table, with a hint over it until the first load ends.
 * The manager goes to a load helper, which fetches and then calls back loadAtFirstFinishWithHelper
 * to choose between the rows and a message. Rows are read from the manager each time the table
 * asks, so the controller keeps no copy that could go stale. Taps on a row or an avatar leave
 * through podcast_pages.
 */
#include "PodcastUI/MVMessageForFavouritePodcastController.h"

#include "PodcastUI/MVPodcastListPages.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

using platform::localized;

void MVMessageForFavouritePodcastController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // Must be set before the load helper is made from it. Until then the row methods find no
    // manager and answer with an empty table.
    manager_ = MVPodcastHasNewManager::sharedManager();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("我关注的播客"));
    tableView()->registerNibForCellReuseIdentifier([] { return MVPodcastCell::cell(); }, MVPodcastCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Set before loadAtFirst, so that a load finishing at once isn't covered again by the loading
    // hint.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), manager_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    // The token is kept in a member so that the observation lasts as long as the page.
    podcastEditsToken_ = podcast_pages::redrawOnPodcastEdits(tableView());
}

void MVMessageForFavouritePodcastController::viewDidAppear(bool animated) {
    MVCustomTableViewController::viewDidAppear(animated);
    MVPodcastHasNewManager::sharedManager()->clearUnReadCount();
}

// The list decides, not the success flag: rows the shared manager already holds are shown even
// when this load fails.
void MVMessageForFavouritePodcastController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    if (manager_ && !manager_->list().empty()) {
        UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
        return;
    }
    UIViewControllerLoad::changeHintTypeToShowMessage(*this, localized("关注老师后就能看到对方播客哦~"));
}

std::shared_ptr<ui::View> MVMessageForFavouritePodcastController::createShowMessageViewWithHintMessage(
    const std::optional<std::string>& message) {
    return hitLabelWithText(message.value_or(""));
}

ui::Color MVMessageForFavouritePodcastController::hintViewBackgroundColorWith(int64_t) {
    return ui::Color::clearColor();
}

// The cell passes a null user when its podcast has none, and it is handed on unchanged.
void MVMessageForFavouritePodcastController::avatarClickedAtPodcastCell(MVPodcastCell&,
                                                                        const std::shared_ptr<MVUserModel>& user) {
    podcast_pages::pushUser(navigationController(), user);
}

// Gives null for a row outside the list or an entry of another type. With three entries, rows 0 to
// 2 are looked up, while -1 and 3 give null.
std::shared_ptr<MVPodcastModel> MVMessageForFavouritePodcastController::podcastAt(long row) const {
    if (!manager_ || row < 0 || static_cast<size_t>(row) >= manager_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVPodcastModel>(manager_->list()[static_cast<size_t>(row)]);
}

long MVMessageForFavouritePodcastController::numberOfRowsInSection(ui::TableView&, long) {
    return manager_ ? static_cast<long>(manager_->list().size()) : 0;
}

std::optional<double> MVMessageForFavouritePodcastController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVPodcastCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell>
MVMessageForFavouritePodcastController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVPodcastCell::kClassName, indexPath);
    // A null podcast is allowed here: the cell then clears itself, so a reused row doesn't keep
    // its old text. The cell holds its delegate weakly, so rows don't keep the page alive.
    if (auto row = std::dynamic_pointer_cast<MVPodcastCell>(cell))
        row->setCellWithPodcast(podcastAt(indexPath.row), true,
                                std::static_pointer_cast<MVPodcastCellDelegate>(sharedFrom(this)));
    return cell;
}

void MVMessageForFavouritePodcastController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                     ui::IndexPath indexPath) {
    // Comes before the null check, so the highlight goes away even when there is nothing to open.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto podcast = podcastAt(indexPath.row);
    if (!podcast)
        return;
    podcast_pages::pushDetail(navigationController(), podcast);
    // Both the student and the teacher event are sent for an opened row, with no test of the
    // user's role here.
    MVAnalyticsHelper::studentEvent("s_podcast_tab_page", std::string("s_tag_点击关注Tab下的播客列表"));
    MVAnalyticsHelper::teacherEvent("t_podcast_tab_page", std::string("t_tag_点击关注Tab下的播客列表"));
}
