/*
 * Runs the list of pending join requests and answers them. The requests are not copied: the group
 * manager's list is read again for the row count, each cell and the check after an answer, and the
 * manager's change notification reloads the table. Accepting starts from a cell's button and
 * ignoring from the table's delete edit. Both raise the hud, call the manager by row index and, on
 * success, meet in answered(), which takes the hud down and leaves the screen once the list is
 * empty. The callbacks hold the screen weakly, so a reply may come after it has gone.
 */
#include "ChatGroupUI/MVChatGroupAskHandleController.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

namespace {

using platform::localized;

// Hands out a reference into the manager, so size and elements can differ from one call to the
// next; do not keep it across a call that may change the list.
const std::vector<std::shared_ptr<MVChatGroupAskModel>>& askList() {
    return MVChatGroupManager::sharedManager()->chatGroupAskList;
}

} // namespace

MVChatGroupAskHandleController::~MVChatGroupAskHandleController() = default;

void MVChatGroupAskHandleController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("加群申请"));
    tableView()->registerNibForCellReuseIdentifier([] { return MVChatGroupAskHandleCell::cell(); },
                                                   MVChatGroupAskHandleCell::kClassName);
    // The notification center keeps the block, so a strong capture would let the screen's own
    // subscription keep it alive.
    auto weak = weakFrom(this);
    askToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatGroupManagerAskChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->listChanged();
        });
    tableView()->reloadData();
}

void MVChatGroupAskHandleController::listChanged() {
    MV_CHECK_MAIN_LOOP();
    tableView()->reloadData();
}

// The check reads the list as it stands when success is reported, so it counts on the manager
// having dropped the answered request by then. With two requests, the first answer leaves one and
// the screen stays; the second leaves none and it pops.
void MVChatGroupAskHandleController::answered(const char* toast) {
    QBHub::hideHud();
    QBToast::showText(localized(toast));
    // Only the screen's own answer closes it; a list emptied another way leaves it open.
    if (askList().empty())
        popSelf();
}

void MVChatGroupAskHandleController::acceptAskAtRow(long row) {
    MV_CHECK_MAIN_LOOP();
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    MVChatGroupManager::sharedManager()->acceptAskWithIndex(
        row,
        [weak] {
            // The hud sits on the window and would outlive a closed screen, so it is hidden here
            // even when there is nobody left to show the toast.
            if (auto self = weak.lock())
                self->answered("已接受");
            else
                QBHub::hideHud();
        },
        MVRequestWithHud::failure());
}

void MVChatGroupAskHandleController::ignoreAskAtRow(long row) {
    MV_CHECK_MAIN_LOOP();
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    MVChatGroupManager::sharedManager()->ignoreAskWithIndex(
        row,
        [weak] {
            if (auto self = weak.lock())
                self->answered("已删除");
            else
                QBHub::hideHud();
        },
        MVRequestWithHud::failure([weak, row](const QBError&) {
            auto self = weak.lock();
            if (!self)
                return;
            // The reload closes the row's delete button; a row the list lost meanwhile is not there to reload.
            const long shown = self->tableView()->numberOfRowsInSection(0);
            // Reloading a single row needs the table's count and the list's to agree. With 3 rows
            // shown and 3 in the list, row 1 alone fades; with the list down to 2, the whole table
            // is read again.
            if (row >= 0 && row < shown && static_cast<size_t>(shown) == askList().size())
                self->tableView()->reloadRowsAtIndexPaths({ui::IndexPath::forRow(row, 0)},
                                                          ui::TableViewRowAnimation::Fade);
            else
                self->tableView()->reloadData();
        }));
}

void MVChatGroupAskHandleController::acceptButtonClickedAtCell(MVChatGroupAskHandleCell& cell, ui::Button&) {
    MV_CHECK_MAIN_LOOP();
    // A row the table no longer shows answers nothing: taken as row 0 it would accept someone else.
    auto indexPath = tableView()->indexPathForCell(cell);
    if (!indexPath)
        return;
    acceptAskAtRow(indexPath->row);
}

void MVChatGroupAskHandleController::avatarClickedAtCell(MVChatGroupAskHandleCell&,
                                                         const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

long MVChatGroupAskHandleController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(askList().size());
}

std::shared_ptr<ui::TableViewCell> MVChatGroupAskHandleController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                         ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVChatGroupAskHandleCell>(
        tableView.dequeueReusableCellWithIdentifier(MVChatGroupAskHandleCell::kClassName));
    if (!cell)
        cell = MVChatGroupAskHandleCell::cell();
    const auto& asks = askList();
    const auto row = static_cast<size_t>(indexPath.row);
    // A row past the end gets a null request instead of a read outside the list. The sign is
    // tested on the original long, because a negative row cast to size_t becomes a huge number.
    cell->setCellWithChatGroupAsk(indexPath.row >= 0 && row < asks.size() ? asks[row] : nullptr,
                                  std::static_pointer_cast<MVChatGroupAskHandleController>(sharedFrom(this)));
    return cell;
}

std::optional<double> MVChatGroupAskHandleController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVChatGroupAskHandleCell::cellHeight();
}

// A tap on the row itself does nothing here; the button and the avatar report through the
// delegate.
void MVChatGroupAskHandleController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
}

bool MVChatGroupAskHandleController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return true;
}

// Delete means ignoring the request. The row is not removed here: it goes when the list has
// changed and the table reloads.
void MVChatGroupAskHandleController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle style,
                                                        ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (style == ui::TableViewCellEditingStyle::Delete)
        ignoreAskAtRow(indexPath.row);
}
