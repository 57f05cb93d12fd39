/*
 * Shows a group's members in a table, narrowed by a search bar, and hands the chosen one to a
 * delegate. The constructor fills users_ from the detail it is given; viewDidLoad shows those rows
 * at once and asks MVChatGroupManager for a fresh detail, whose arrival rebuilds users_. Typing
 * fills searchUsers_. userList() picks one of the two lists by the search bar's text, and the row
 * count, the cells and the selection go through it, so a row index means the same user in each of
 * them.
 */
#include "ChatGroupUI/MVSelectReplyController.h"

#include "ChatGroupUI/MVChatGroupMembersController.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

// A null detail is replaced by an empty model, so the later reads of members and dialogId need no
// null check.
MVSelectReplyController::MVSelectReplyController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail,
                                                 std::weak_ptr<MVSelectReplyControllerDelegate> delegate)
    : chatGroupDetail_(chatGroupDetail ? std::move(chatGroupDetail) : std::make_shared<MVChatGroupDetailModel>()),
      delegate_(std::move(delegate)) {
    arrangeUsers();
    setShowDismissButton(true);
}

void MVSelectReplyController::setDelegate(std::weak_ptr<MVSelectReplyControllerDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    delegate_ = std::move(delegate);
}

// Rebuilds users_ from the current detail, skipping null members and the account's own. Inserting
// at the front reverses the order: members A, B, me, C become C, B, A.
void MVSelectReplyController::arrangeUsers() {
    MV_CHECK_MAIN_LOOP();
    users_.clear();
    for (const auto& member : chatGroupDetail_->members) {
        if (!member || member->mid == QBAccountService::shared()->mid())
            continue;
        users_.insert(users_.begin(), member);
    }
}

// The bar is created in viewDidLoad; before that the text reads as empty, so userList() gives the
// full list.
std::string MVSelectReplyController::searchText() const {
    return searchBar_ ? searchBar_->text() : std::string();
}

// Returns a reference to a member vector, so read it before the next arrangeUsers() or text change
// and do not keep it.
const std::vector<std::shared_ptr<MVUserModel>>& MVSelectReplyController::userList() const {
    MV_CHECK_MAIN_LOOP();
    return searchText().empty() ? users_ : searchUsers_;
}

void MVSelectReplyController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    searchBar_ = MVUtilsScreen::setSearchBarWithPlaceHolder(platform::localized("搜索"), sharedFrom(this));
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle("");
    auto& table = *tableView();
    table.registerNibForCellReuseIdentifier([] { return MVStudentCell::cell(); }, MVStudentCell::kClassName);
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    // Held weakly, so a pending request does not keep a closed screen alive; an answer that comes
    // after it is gone is dropped.
    auto weak = weakFrom(this);
    MVChatGroupManager::sharedManager()->updateChatGroupDetailWithDialogId(
        chatGroupDetail_->dialogId,
        [weak](const std::shared_ptr<MVChatGroupDetailModel>& detail) {
            auto self = weak.lock();
            if (!self)
                return;
            // Set before the null check, so an answer without a detail also counts as answered.
            self->refreshAnswered_ = true;
            if (!detail)
                return;
            // The new detail goes in first, because arrangeUsers() reads the members from
            // chatGroupDetail_.
            self->chatGroupDetail_ = detail;
            // The search rows stay as they are until the text changes.
            self->arrangeUsers();
            self->tableView()->reloadData();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            self->refreshAnswered_ = true;
            // Other failures show nothing, and the rows from the earlier detail stay.
            if (MVChatGroupRequest::isNotMember(error))
                QBToast::showText(error.errMessage.value_or(""));
        });
    // Shows the members known from the constructor without waiting for the refresh.
    table.reloadData();
}

void MVSelectReplyController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

// Closes nothing itself: the cancel is passed on, and without a live delegate the call has no
// effect.
void MVSelectReplyController::dismissSelf() {
    MV_CHECK_MAIN_LOOP();
    if (auto delegate = delegate_.lock())
        delegate->cancelClickedWithController();
}

// Searches the whole of users_ and not the previous matches, so deleting a character brings rows
// back. The match may sit anywhere in the name: "li" finds "alice". Empty text leaves searchUsers_
// as it was, since userList() then reads users_; the reload is still needed to bring the full list
// back.
void MVSelectReplyController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // Untrimmed: a leading blank is part of what is looked for.
    if (!text.empty()) {
        searchUsers_.clear();
        const std::string wanted = MVChatGroupMembersController::lowercased(text);
        for (const auto& user : users_)
            if (MVChatGroupMembersController::lowercased(user->nickname()).find(wanted) != std::string::npos)
                searchUsers_.push_back(user);
    }
    tableView()->reloadData();
}

long MVSelectReplyController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(userList().size());
}

std::shared_ptr<ui::TableViewCell> MVSelectReplyController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVStudentCell>(
        tableView.dequeueReusableCellWithIdentifier(MVStudentCell::kClassName));
    // The cast also gives null for a cell of another class, so both that and an empty reuse queue
    // end in a new cell.
    if (!cell)
        cell = MVStudentCell::cell();
    const auto& list = userList();
    const auto row = static_cast<size_t>(indexPath.row);
    if (indexPath.row >= 0 && row < list.size())
        cell->setCellWithAvatarUrl(list[row]->avatarThumbUrl.value_or(""), list[row]->nickname());
    return cell;
}

std::optional<double> MVSelectReplyController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVStudentCell::classCellHeight();
}

void MVSelectReplyController::didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Must be the list the rows were drawn from: during a search, row 0 is the first match and not
    // users_[0].
    const auto& list = userList();
    const auto row = static_cast<size_t>(indexPath.row);
    if (indexPath.row < 0 || row >= list.size())
        return;
    if (auto delegate = delegate_.lock())
        delegate->controllerSelectedUser(list[row]);
}
