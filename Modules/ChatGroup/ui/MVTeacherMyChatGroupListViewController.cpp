/*
 * Lists the groups held by the shared MVChatGroupMyOwnerManager and opens a group's chat or the
 * creation screen. It keeps no rows of its own: count, cells and taps read the manager's list at
 * the moment of the call. viewDidLoad joins the manager as a delegate and then asks for the first
 * page; results come back through the two getList callbacks, which also end the load-more state.
 * The manager's update notification refreshes rows, hint and title as well.
 */
#include "ChatGroupUI/MVTeacherMyChatGroupListViewController.h"

#include "ChatGroupUI/MVChatGroupForUserDetailCell.h"

#include "ChatGroup/MVChatGroupBriefModel.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

namespace {

using platform::localized;

// Null for a row past the end and for an item of another class. The bounds are checked on each
// call because the manager's list can change between the table's count and its request for a row.
std::shared_ptr<MVChatGroupBriefModel> groupAt(size_t row) {
    const auto& list = MVChatGroupMyOwnerManager::sharedManager()->list();
    return row < list.size() ? std::dynamic_pointer_cast<MVChatGroupBriefModel>(list[row]) : nullptr;
}

// Does nothing when the screen is not in a navigation stack or when there is no next screen, so
// callers can pass a registry result unchecked. The bottom bar flag is set first, so that it
// already holds when the push runs.
void pushOn(ui::ViewController& screen, const std::shared_ptr<ui::ViewController>& next) {
    auto navigation = screen.navigationController();
    if (!navigation || !next)
        return;
    next->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(next, true);
}

} // namespace

// Passes the raw pointer, since no shared_ptr to this object can be obtained once its destructor
// runs. If viewDidLoad never ran, manager_ is empty and there is nothing to leave.
MVTeacherMyChatGroupListViewController::~MVTeacherMyChatGroupListViewController() {
    // The manager this screen joined; a newer one (another account) never knew it.
    if (auto manager = manager_.lock())
        manager->removeDelegate(this);
}

void MVTeacherMyChatGroupListViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    reloadInfo();
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_add"),
        platform::weakCall(weakFrom(this), [](MVTeacherMyChatGroupListViewController& self) { self.onAdd(); }));
    tableView()->registerNibForCellReuseIdentifier([] { return MVChatGroupForUserDetailCell::cell(); },
                                                   MVChatGroupForUserDetailCell::kClassName);
    setEnableLoadMore(true);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Replaces the hint type that reloadInfo() chose above, so an empty list is not announced as
    // having no groups while its first page is still being fetched.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto manager = MVChatGroupMyOwnerManager::sharedManager();
    // Remembered for the destructor, which must leave this same manager even if sharedManager()
    // gives another one by then.
    manager_ = manager;
    // Joined before the fetch below, which passes no blocks: its outcome reaches this screen
    // through the delegate methods.
    manager->addDelegate(std::static_pointer_cast<MVTeacherMyChatGroupListViewController>(sharedFrom(this)));
    manager->getListAtFirst(true, nullptr, nullptr);
    auto weak = weakFrom(this);
    // The observer holds the screen weakly, so being registered does not keep it alive, and a
    // notification after its end does nothing.
    updatedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatGroupMyOwnerManagerUpdatedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->reloadData();
        });
}

// The number is the list's size once a response is there and no page is left, else the profile's
// count, else 0. With 20 rows loaded, more to come and a profile count of 35 it is 35; when the
// last page brings the list to 34 it becomes 34. Without the response() test, a list not fetched
// yet could be counted as 0.
std::string MVTeacherMyChatGroupListViewController::title() const {
    MV_CHECK_MAIN_LOOP();
    auto profile = MVTeacherProfileManager::sharedManager();
    // The list shown counts itself once fetched to its end; until then the profile's count.
    auto manager = MVChatGroupMyOwnerManager::sharedManager();
    const int64_t count = manager && manager->response() && !manager->hasMore()
                              ? static_cast<int64_t>(manager->list().size())
                          : profile ? profile->chatGroupOwnerCount
                                    : 0;
    return platform::fillPlaceholders(localized("%@(%@)"), {localized("我的群组"), std::to_string(count)});
}

// Brings the hint and the title in line with the manager's list but leaves the rows alone;
// reloadData() does both.
void MVTeacherMyChatGroupListViewController::reloadInfo() {
    MV_CHECK_MAIN_LOOP();
    const bool empty = MVChatGroupMyOwnerManager::sharedManager()->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(title());
}

void MVTeacherMyChatGroupListViewController::reloadData() {
    MV_CHECK_MAIN_LOOP();
    reloadInfo();
    tableView()->reloadData();
}

std::shared_ptr<ui::View> MVTeacherMyChatGroupListViewController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("还没有群组，点右上角创建"));
}

// The screen is made by its class name, so this code does not depend on its type.
void MVTeacherMyChatGroupListViewController::onAdd() {
    MV_CHECK_MAIN_LOOP();
    pushOn(*this, MVScreenRegistry::makeScreen("MVCreateChatGroupController"));
}

// Asks for the next page, where viewDidLoad's true asked for the first. loadMoreEndWithHasMore()
// is called from the delegate methods once the answer is in.
void MVTeacherMyChatGroupListViewController::loadMore() {
    MV_CHECK_MAIN_LOOP();
    MVChatGroupMyOwnerManager::sharedManager()->getListAtFirst(false, nullptr, nullptr);
}

void MVTeacherMyChatGroupListViewController::getListSuccessWithListModel(const std::shared_ptr<QBListModel>& list) {
    MV_CHECK_MAIN_LOOP();
    tableView()->reloadData();
    reloadInfo();
    // A missing list counts as having no more pages.
    loadMoreEndWithHasMore(list && list->hasMore());
}

void MVTeacherMyChatGroupListViewController::getListFailureWithListModel(const std::shared_ptr<QBListModel>& list,
                                                                         const QBError& error) {
    MV_CHECK_MAIN_LOOP();
    // Whether more can be loaded is still taken from the list, so a failed page does not end the
    // paging while the list has more.
    loadMoreEndWithHasMore(list && list->hasMore());
    QBToast::showText(error.errMessage);
}

long MVTeacherMyChatGroupListViewController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(MVChatGroupMyOwnerManager::sharedManager()->list().size());
}

std::shared_ptr<ui::TableViewCell>
MVTeacherMyChatGroupListViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVChatGroupForUserDetailCell>(
        tableView.dequeueReusableCellWithIdentifier(MVChatGroupForUserDetailCell::kClassName));
    if (!cell)
        cell = MVChatGroupForUserDetailCell::cell();
    // A user model with just the mid filled in tells the cell whose groups these are; here that is
    // the account itself.
    auto me = MVUserModel::create();
    me->mid = QBAccountService::shared()->mid();
    cell->setCellWithChatGroupBrief(indexPath.row >= 0 ? groupAt(static_cast<size_t>(indexPath.row)) : nullptr, me,
                                    false);
    return cell;
}

std::optional<double> MVTeacherMyChatGroupListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVChatGroupForUserDetailCell::cellHeight();
}

void MVTeacherMyChatGroupListViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                                     ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Done before the group is looked up, so the highlight also goes when the row has no group and
    // the method returns early.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto group = indexPath.row >= 0 ? groupAt(static_cast<size_t>(indexPath.row)) : nullptr;
    if (!group)
        return;
    // The group's own property dictionary becomes the chat screen's arguments; without one, a null
    // JSON value is passed.
    pushOn(*this, MVScreenRegistry::makeScreen("MVChatGroupController",
                                               group->propertyJSONDictionary().value_or(nlohmann::json())));
}
