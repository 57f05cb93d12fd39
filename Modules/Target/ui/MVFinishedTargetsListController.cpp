/*
 * Shows a paged list of targets as a table in which picture cards alternate with spacer rows. The
 * model holds the targets, the load helper fills it, and the table methods read it back through
 * one mapping from row to target, so drawing and tapping agree on what a row holds. Even rows are
 * cards and odd rows are gaps, a rule that the count, the cells, the heights and the selection
 * share and that has to change in all of them together. The loading hint stays until the first
 * load reports back.
 */
#include "TargetUI/MVFinishedTargetsListController.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using platform::localized;

namespace {

// Creates the bare row only; the picture card is added later in awakeFromNib(), so this layout
// connects no outlets.
std::vector<ui::ViewRef> buildTargetDetailRowLayout(ui::NibContext&) {
    return {MVCellLayout::row<MVTargetDetailTableViewCell>(MVTargetDetailTableViewCell::cellHeight())};
}

} // namespace

// ---- the card row

std::shared_ptr<MVTargetDetailTableViewCell> MVTargetDetailTableViewCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return MVCellLayout::load<MVTargetDetailTableViewCell>(kClassName, buildTargetDetailRowLayout);
}

// Scales the card with the screen: a width of 375 gives 154, and 320 gives about 131.4. The
// multiplication comes before the division and the result isn't rounded.
double MVTargetDetailTableViewCell::cellHeight() {
    return ui::Screen::main().size().width * 154 / 375;
}

void MVTargetDetailTableViewCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    // Keeps a card that is already there, so waking the cell again can't stack a second one over
    // the first.
    if (headView_)
        return;
    headView_ = MVTargetDetailHeaderView::targetDetailHeaderView();
    if (!headView_)
        return;
    // The frame fits the row's present size, and the flexible mask makes the card follow when the
    // table later gives the row another width or height. The card goes on the cell itself rather
    // than its content view, which is why the cell's bounds are the right measure.
    headView_->setFrame(bounds());
    headView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    addSubview(headView_);
}

void MVTargetDetailTableViewCell::setCellWithTarget(const std::shared_ptr<MVTargetModel>& target) {
    MV_CHECK_MAIN_LOOP();
    if (headView_)
        headView_->setViewWithTarget(target);
}

// ---- the screen

void MVFinishedTargetsListController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("已完成目标"));
    // cellForRowAtIndexPath() dequeues by these two class names, so both kinds of row have to be
    // registered before the table asks for one.
    tableView()->registerNibForCellReuseIdentifier([] { return MVTargetDetailTableViewCell::cell(); },
                                                   MVTargetDetailTableViewCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                                   MVHeaderTableViewCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Set before loadAtFirst() so that the end of the load has the last word: in the reverse
    // order, a load that finished at once would have its result covered by the loading hint.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    finishedTargetsListModel_ = MVFinishedTargetsListModel::create();
    // The helper and this controller share one model: the helper loads into it and the table
    // methods read from it. sharedFrom(this) needs the controller to be owned by a shared pointer
    // already, so this can't move into a constructor.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), finishedTargetsListModel_);
    loadHelper_->addPullToRefreshWithScrollView(tableView());
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

std::shared_ptr<ui::View> MVFinishedTargetsListController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("还没有已完成目标"));
}

// The hint follows the list alone and not the success flag: one loaded target is enough to clear
// it, and an empty or missing list selects the no-data hint.
void MVFinishedTargetsListController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    const bool empty = !finishedTargetsListModel_ || finishedTargetsListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// Halves an even row to get the list index: with three targets, row 4 gives index 2, row 3 is a
// gap and gives null, and row 6 gives index 3, which is past the end and also null. An item of
// another model type gives null through the cast.
std::shared_ptr<MVTargetModel> MVFinishedTargetsListController::targetAtRow(long row) const {
    MV_CHECK_MAIN_LOOP();
    if (!finishedTargetsListModel_ || row < 0 || row % 2 != 0)
        return nullptr;
    const auto& list = finishedTargetsListModel_->list();
    const auto index = static_cast<size_t>(row / 2);
    return index < list.size() ? std::dynamic_pointer_cast<MVTargetModel>(list[index]) : nullptr;
}

long MVFinishedTargetsListController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    const long count = finishedTargetsListModel_ ? static_cast<long>(finishedTargetsListModel_->list().size()) : 0;
    // Gaps lie only between cards, so three targets make five rows. Zero is handled apart because
    // the formula would give -1.
    return count > 0 ? 2 * count - 1 : 0;
}

std::shared_ptr<ui::TableViewCell> MVFinishedTargetsListController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.row % 2 == 1)
        return tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
    auto cell = std::dynamic_pointer_cast<MVTargetDetailTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MVTargetDetailTableViewCell::kClassName, indexPath));
    if (cell)
        if (auto target = targetAtRow(indexPath.row))
            cell->setCellWithTarget(target);
    return cell;
}

// Uses the same parity test as cellForRowAtIndexPath(); if the two differed, cards would be
// squeezed into the gap height.
std::optional<double> MVFinishedTargetsListController::heightForRowAtIndexPath(ui::TableView&,
                                                                               ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    return indexPath.row % 2 == 1 ? kSpacerHeight : MVTargetDetailTableViewCell::cellHeight();
}

void MVFinishedTargetsListController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Comes before the early return so that a tapped gap loses its highlight too, though it opens
    // nothing.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto target = targetAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!target || !navigation)
        return;
    // Hands over the target's id and not the model, and names the screen by string, so this file
    // needs no include of the detail controller.
    navigation->pushViewController(
        MVScreenRegistry::makeScreen("MVTargetDetailController", {{"target_id", target->targetId}}), true);
}
