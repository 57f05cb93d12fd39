/*
 * Lists orders in a table that puts a blank spacer between neighbours, so order i sits at row 2i
 * and odd rows are spacers. viewDidLoad registers both cell kinds and shows the loading hint
 * before it starts the load helper, whose finish callback settles the hint. The model's list is
 * the one source for row counts, cells and taps, and orderAtRow turns a row into an order for
 * them. A tapped order opens its detail screen, which reports back through a block; a reported
 * deletion removes the order from the model first and from the table second, so that the two
 * agree.
 */
#include "BookingUI/MVTeacherOrderListController.h"

#include "BookingUI/MVOrderCell.h"
#include "BookingUI/MVOrderDetailController.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

void MVTeacherOrderListController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("外部订单"));
    auto& table = *tableView();
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                            MVHeaderTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVOrderCell::cell(); }, MVOrderCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Stays up until loadAtFirstFinishWithHelper replaces it, so it has to be set before the first
    // load starts.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The model must exist before the helper, which is handed it as the thing to load.
    orderListModel_ = MVOrderListModel::initWithUserId(QBAccountService::shared()->mid());
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), orderListModel_);
    loadHelper_->addPullToRefreshWithScrollView(tableView());
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

std::shared_ptr<ui::View> MVTeacherOrderListController::createNoDataView() {
    return hitLabelWithText(platform::localized("目前没有外部订单"));
}

// The success flag is ignored: the hint depends on what the list holds, so a failed first load
// with nothing in it shows the same no-data hint as an empty reply.
void MVTeacherOrderListController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    refreshHintType();
}

void MVTeacherOrderListController::refreshHintType() {
    const bool empty = !orderListModel_ || orderListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// Gives null for spacers (odd rows), for negative rows and for rows past the end. With 3 orders,
// row 4 is order 2, row 3 is a spacer, and row 6 gives index 3, which is out of range.
std::shared_ptr<MVOrderModel> MVTeacherOrderListController::orderAtRow(long row) const {
    if (!orderListModel_ || row < 0 || row % 2 != 0)
        return nullptr;
    const auto index = static_cast<size_t>(row / 2);
    if (index >= orderListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVOrderModel>(orderListModel_->list()[index]);
}

long MVTeacherOrderListController::numberOfRowsInSection(ui::TableView&, long) {
    const long count = orderListModel_ ? static_cast<long>(orderListModel_->list().size()) : 0;
    // Spacers stand only between orders, so n orders take 2n - 1 rows: 3 orders make 5 rows, 1
    // makes 1. The zero case is apart because the formula would give -1.
    return count > 0 ? 2 * count - 1 : 0;
}

std::shared_ptr<ui::TableViewCell> MVTeacherOrderListController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
    if (indexPath.row % 2 != 0)
        return tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
    auto cell = std::dynamic_pointer_cast<MVOrderCell>(
        tableView.dequeueReusableCellWithIdentifier(MVOrderCell::kClassName, indexPath));
    if (cell)
        cell->setCellWithOrder(orderAtRow(indexPath.row));
    return cell;
}

std::optional<double> MVTeacherOrderListController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    return indexPath.row % 2 != 0 ? kSpacerHeight : MVOrderCell::cellHeight();
}

void MVTeacherOrderListController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A tapped spacer yields null here and goes no further than losing its selection.
    auto order = orderAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!order || !navigation)
        return;
    auto detail = std::make_shared<MVOrderDetailController>(order);
    auto weak = weakFrom(this);
    // The block holds the list weakly, so the detail screen does not keep it alive, and copies the
    // order's id because the row may have changed by the time the block runs.
    detail->setDellocOrderDetailControllerBlock([weak, orderId = order->orderId](bool isDelete) {
        if (!isDelete)
            return;
        if (auto self = weak.lock())
            self->deleteRowOfOrderWithId(orderId);
    });
    detail->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(detail, true);
}

void MVTeacherOrderListController::deleteRowOfOrderWithId(const std::optional<std::string>& orderId) {
    if (!orderListModel_)
        return;
    if (auto index = orderListModel_->indexOfOrderWithId(orderId))
        deleteRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(*index) * 2, 0));
}

void MVTeacherOrderListController::deleteRowAtIndexPath(ui::IndexPath indexPath) {
    if (!orderListModel_ || indexPath.row < 0 || indexPath.row % 2 != 0)
        return;
    const long row = indexPath.row;
    const auto index = static_cast<size_t>(row / 2);
    if (!orderListModel_->removeOrderAtIndex(index))
        return;
    // Counted after the removal, so index == count below means that the last order was the one
    // taken out.
    const size_t count = orderListModel_->list().size();
    std::vector<ui::IndexPath> rows = {indexPath};
    // The spacer after the order goes with it, or the one before when the order was last. From 3
    // orders (rows 0 to 4), removing row 2 also drops row 3, and removing row 4 leaves count 2 ==
    // index 2 and drops row 3. A sole order has no spacer. Either way the rows deleted match the
    // fall in 2n - 1, which the table's delete animation relies on.
    if (count > 0)
        rows.push_back(ui::IndexPath::forRow(index == count ? row - 1 : row + 1, indexPath.section));
    if (isViewLoaded() && tableView())
        tableView()->deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::Fade);
    // Taking out the last order has to bring up the no-data hint.
    refreshHintType();
}
