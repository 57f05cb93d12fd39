/*
 * Runs a paged podcast table over a list model handed in by its creator, which lets the same
 * screen serve different kinds of list. Loading the view connects the model to a load helper and
 * starts the first request; the helper's callback then takes the loading hint away. The table
 * methods read the model directly through podcastAt, so what the model holds is what the rows
 * show.
 */
#include "PodcastUI/MVMessageForPodcastListViewController.h"

#include "PodcastUI/MVPodcastListPages.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "platform/SharedFrom.h"

std::shared_ptr<MVMessageForPodcastListViewController>
MVMessageForPodcastListViewController::initWithPodcastListModel(std::shared_ptr<MVPodcastListModel> listModel) {
    // The screen must be owned by a shared pointer because viewDidLoad hands one to the load
    // helper as its delegate. The model is set before anyone can ask for the view, since
    // viewDidLoad passes it on as well.
    auto screen = std::make_shared<MVMessageForPodcastListViewController>();
    screen->podcastListModel_ = std::move(listModel);
    return screen;
}

void MVMessageForPodcastListViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // The tab screen around it has the bar.
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    tableView()->registerNibForCellReuseIdentifier([] { return MVPodcastCell::cell(); }, MVPodcastCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint has to be up before loadAtFirst, whose callback removes it; in the other
    // order a quick answer would leave the hint on screen.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), podcastListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    podcastEditsToken_ = podcast_pages::redrawOnPodcastEdits(tableView());
}

// The hint goes away whether the load succeeded, failed or brought no rows, so an empty list shows
// as a bare table.
void MVMessageForPodcastListViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
}

ui::Color MVMessageForPodcastListViewController::hintViewBackgroundColorWith(int64_t) {
    return ui::Color::clearColor();
}

void MVMessageForPodcastListViewController::avatarClickedAtPodcastCell(MVPodcastCell&,
                                                                       const std::shared_ptr<MVUserModel>& user) {
    podcast_pages::pushUser(navigationController(), user);
}

// The bounds are checked on every call, so a row number that no longer fits the model gives null
// and not a read past the end. An entry that isn't an MVPodcastModel gives null too.
std::shared_ptr<MVPodcastModel> MVMessageForPodcastListViewController::podcastAt(long row) const {
    if (!podcastListModel_ || row < 0 || static_cast<size_t>(row) >= podcastListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVPodcastModel>(podcastListModel_->list()[static_cast<size_t>(row)]);
}

long MVMessageForPodcastListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return podcastListModel_ ? static_cast<long>(podcastListModel_->list().size()) : 0;
}

std::optional<double> MVMessageForPodcastListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVPodcastCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell>
MVMessageForPodcastListViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVPodcastCell::kClassName, indexPath);
    // The row is refilled on each request because a dequeued cell may still show another podcast.
    // Passing true keeps the avatar column visible.
    if (auto row = std::dynamic_pointer_cast<MVPodcastCell>(cell))
        row->setCellWithPodcast(podcastAt(indexPath.row), true,
                                std::static_pointer_cast<MVPodcastCellDelegate>(sharedFrom(this)));
    return cell;
}

void MVMessageForPodcastListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A row without a podcast is deselected but opens nothing.
    if (auto podcast = podcastAt(indexPath.row))
        podcast_pages::pushDetail(navigationController(), podcast);
}
