/*
 * Shows a list of lives as cards with gap rows between them, with pull to refresh, loading of
 * further pages and a reload after a long absence. Lives sit on even rows and gaps on odd ones,
 * and the row count, lookup, cell and height methods all depend on that rule, so they must change
 * together. The load helper fills the list model, and its callback then picks the hint. The row
 * methods take the list or table as arguments and use no members.
 */
#include "LiveUI/MVLiveListViewController.h"

#include "LiveUI/MVLiveCell.h"
#include "LiveUI/MVLiveRoutes.h"
#include "LiveUI/MVLiveTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

std::shared_ptr<MVLiveListViewController>
MVLiveListViewController::initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel,
                                                std::optional<std::string> title) {
    return std::make_shared<MVLiveListViewController>(liveListModel, std::move(title));
}

MVLiveListViewController::MVLiveListViewController(std::shared_ptr<MVLiveBaseListModel> liveListModel,
                                                   std::optional<std::string> title)
    : customTitle_(std::move(title)), liveListModel_(std::move(liveListModel)) {}

void MVLiveListViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // Without a custom title the navigation item is left as it is.
    if (customTitle_)
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(*customTitle_);
    // Cells must be known to the table before rowForList dequeues them.
    registerRows(*tableView());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The helper reports back to this controller and works on the same list model the rows read.
    // sharedFrom needs the controller to be owned by a shared_ptr, as initWithLiveListModel
    // provides.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), liveListModel_);
    loadHelper_->addPullToRefreshWithScrollView(tableView());
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
    // Starts the clock at the first load; otherwise the first viewDidAppear could take the screen
    // for one long hidden and load again.
    lastDisappearTime_ = platform::now();
}

void MVLiveListViewController::viewDidAppear(bool animated) {
    MVCustomTableViewController::viewDidAppear(animated);
    // Redraws from the model at each return, since a live in it may have changed while another
    // screen was on top.
    tableView()->reloadData();
    if (platform::now() - lastDisappearTime_ > kRefreshAfterSeconds && loadHelper_)
        loadHelper_->loadAtFirst();
}

void MVLiveListViewController::viewDidDisappear(bool animated) {
    MVCustomTableViewController::viewDidDisappear(animated);
    lastDisappearTime_ = platform::now();
}

std::shared_ptr<ui::View> MVLiveListViewController::createNoDataView() {
    return hitLabelWithText(live_ui::text("还没有直播"));
}

// The flag is ignored; what the list holds decides the hint, so lives already in it stay visible
// whatever the outcome.
void MVLiveListViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    refreshHint();
}

void MVLiveListViewController::refreshHint() {
    const bool empty = !liveListModel_ || liveListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

long MVLiveListViewController::rowCountForLiveCount(size_t count) {
    // One gap between each two lives and none after the last: 3 lives give 5 rows. Zero is handled
    // apart because 2 * 0 - 1 would wrap around in size_t.
    return count == 0 ? 0 : static_cast<long>(2 * count - 1);
}

std::shared_ptr<MVLiveModel> MVLiveListViewController::liveAtRow(const QBListModel* list, long row) {
    // With 3 lives, row 4 gives index 2, row 3 is a gap and gives null, and row 6 gives index 3,
    // which is past the end.
    if (!list || row < 0 || row % 2 != 0)
        return nullptr;
    const auto index = static_cast<size_t>(row / 2);
    if (index >= list->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVLiveModel>(list->list()[index]);
}

void MVLiveListViewController::registerRows(ui::TableView& tableView) {
    tableView.registerNibForCellReuseIdentifier([] { return MVLiveCell::cell(); }, MVLiveCell::kClassName);
    tableView.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                                MVHeaderTableViewCell::kClassName);
}

std::shared_ptr<ui::TableViewCell>
MVLiveListViewController::rowForList(const QBListModel* list, ui::TableView& tableView, ui::IndexPath indexPath) {
    if (indexPath.row % 2 != 0)
        return tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
    auto cell = tableView.dequeueReusableCellWithIdentifier(MVLiveCell::kClassName, indexPath);
    // If the row has no live, the card is returned as dequeued, because the table still needs a
    // cell.
    if (auto card = std::dynamic_pointer_cast<MVLiveCell>(cell))
        if (auto live = liveAtRow(list, indexPath.row))
            card->setCellWithLive(live);
    return cell;
}

double MVLiveListViewController::heightForRow(long row) {
    // Uses the same odd and even split as rowForList, so each cell gets the height of its own
    // kind.
    return row % 2 != 0 ? kGapHeight : MVLiveCell::cellHeight();
}

// Copies the values into the object already in the list, so whoever holds that object sees them
// too; replaceLive swaps the object instead. False means nothing was changed: no live given, its
// id not in the list, or no values to copy.
bool MVLiveListViewController::mergeLive(MVLiveBaseListModel& list, const std::shared_ptr<MVLiveModel>& live) {
    if (!live)
        return false;
    auto index = list.indexOfLiveWithId(live->liveId);
    if (!index)
        return false;
    auto listed = std::dynamic_pointer_cast<MVLiveModel>(list.list()[*index]);
    auto values = live->propertyJSONDictionary();
    if (!listed || !values)
        return false;
    listed->mergeValuesFromPropertyJSONDictionary(*values);
    // The stored form carries the owner's stored form; the object itself is shared with the rooms.
    if (live->owner)
        listed->owner = live->owner;
    return true;
}

// Puts the given object itself in the list, so later changes to it show here; holders of the old
// object no longer follow the list.
bool MVLiveListViewController::replaceLive(MVLiveBaseListModel& list, const std::shared_ptr<MVLiveModel>& live) {
    if (!live)
        return false;
    auto index = list.indexOfLiveWithId(live->liveId);
    if (!index)
        return false;
    list.replaceLiveAtIndex(*index, live);
    return true;
}

long MVLiveListViewController::numberOfRowsInSection(ui::TableView&, long) {
    return rowCountForLiveCount(liveListModel_ ? liveListModel_->list().size() : 0);
}

std::shared_ptr<ui::TableViewCell> MVLiveListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    return rowForList(liveListModel_.get(), tableView, indexPath);
}

std::optional<double> MVLiveListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    return heightForRow(indexPath.row);
}

void MVLiveListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    // Done before the check, so a tapped gap row loses its selection too.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto live = liveAtRow(liveListModel_.get(), indexPath.row);
    // Gap rows end here and neither send the event nor open a screen.
    if (!live)
        return;
    MVAnalyticsHelper::studentEvent("s_live_list_page", "s_tag_点击直播列表");
    live_ui::pushHidingBottomBar(navigationController(), live_ui::roomOrDetailScreen(*live, true));
}
