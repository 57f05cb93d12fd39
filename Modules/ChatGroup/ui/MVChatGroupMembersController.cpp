/*
 * Shows a group's members in a two-section table, a search row above the member rows, and lets the
 * group's creator delete members. Section 1 is drawn from searchList_, a list of shared pointers
 * taken from the detail's members: viewDidLoad fills it with everyone, typing narrows it, and a
 * deletion erases from both lists. The bar button switches isEdit_, and a reload passes the mode
 * to the rows, which show or hide their delete buttons. A tap on such a button goes from the cell
 * through removeMemberBlock to removeMemberWithId, and the lists change only once the request
 * succeeds.
 */
#include "ChatGroupUI/MVChatGroupMembersController.h"

#include "ChatGroupUI/MVChatGroupDetailController.h"
#include "ChatGroupUI/MVChatGroupStyle.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/TextField/MVSearchBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace {

using A = ui::LayoutAttribute;
using NavBar = UIViewControllerCustomNavigationBar;
using platform::localized;

// In points. With the 55-point row, centring leaves 7.5 above and below the avatar and 13.5 above
// and below the button.
constexpr double kMemberAvatarSide = 40;
constexpr double kRemoveWidth = 56;
constexpr double kRemoveHeight = 28;

} // namespace

// ---- one member

MVChatGroupMemberCell::MVChatGroupMemberCell() {
    using namespace MVCellLayout;
    setSeparatorsHidden(true);
    setEnableHighlighted(true);
    setFrame({0, 0, ui::Screen::main().size().width, cellHeight()});
    const auto& content = contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kMemberAvatarSide, kMemberAvatarSide});
    add(content, avatar);
    fix(avatar, A::Width, kMemberAvatarSide);
    fix(avatar, A::Height, kMemberAvatarSide);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    auto remove = ui::View::create<ui::Button>();
    remove->setTitle(localized("删除"), ui::ControlStateNormal);
    remove->setTitleColor(MVChatGroupStyle::kQuitRed, ui::ControlStateNormal);
    remove->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    remove->layer().setBorderWidth(1);
    remove->layer().setBorderColor(MVChatGroupStyle::kQuitRed);
    remove->layer().setCornerRadius(4);
    remove->setClipsToBounds(true);
    add(content, remove);
    fix(remove, A::Width, kRemoveWidth);
    fix(remove, A::Height, kRemoveHeight);
    pin(remove, A::Right, content, A::Right, -kMargin);
    pin(remove, A::CenterY, content, A::CenterY);
    auto name = label(15, MVChatGroupStyle::kGroupName);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, 10);
    // The name ends at the button's left edge rather than at the margin, even while the button is
    // hidden, so names keep their width when delete mode is switched. A long nickname is cut with
    // an ellipsis at its end.
    pin(name, A::Right, remove, A::Left, -10);
    pin(name, A::CenterY, content, A::CenterY);
    // The members are weak pointers, so the views live on through the content view they were added
    // to, not through these assignments.
    avatarImageView_ = avatar;
    nameLabel_ = name;
    bnRemoveMember_ = remove;
}

// Fills a new or reused row. A null user clears the avatar and the name, so nothing of the row's
// previous member stays visible, and it also disarms onRemoveMember.
void MVChatGroupMemberCell::setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isRemoveHidden) {
    user_ = user;
    if (auto avatar = avatarImageView())
        avatar->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
    if (auto name = nameLabel())
        name->setText(user ? user->nickname() : std::string());
    auto remove = bnRemoveMember();
    if (!remove)
        return;
    remove->setHidden(isRemoveHidden);
    // Wired once the row is owned, which its constructor cannot know.
    if (!removeWired_) {
        // Reused rows come through here again. The flag keeps the action to one per cell; a second
        // one would make a single tap ask for the deletion twice.
        removeWired_ = true;
        remove->addAction(platform::weakCall(weakFrom(this), [](MVChatGroupMemberCell& self, ui::Control&,
                                                                const ui::Event*) { self.onRemoveMember(); }),
                          ui::ControlEventTouchUpInside);
    }
}

// Reads the block and the user at the time of the tap, so the one action wired to the button
// serves whichever member the reused row shows now. Without a block or a user the tap does
// nothing.
void MVChatGroupMemberCell::onRemoveMember() {
    if (removeMemberBlock && user_)
        removeMemberBlock(user_->mid);
}

// ---- the screen

MVChatGroupMembersController::MVChatGroupMembersController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail)
    : chatGroupDetail_(chatGroupDetail ? std::move(chatGroupDetail) : std::make_shared<MVChatGroupDetailModel>()) {}

// Uses the root locale so that the result does not depend on the device's language: under Turkish
// rules "I" would become a dotless letter and no longer match "i". The nickname and the typed text
// must both pass through here to be comparable.
std::string MVChatGroupMembersController::lowercased(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

void MVChatGroupMembersController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    buildNav();
    auto& table = *tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.registerClassForCellReuseIdentifier([] { return MVSearchBarCell::cell(); }, MVSearchBarCell::kClassName);
    table.registerClassForCellReuseIdentifier<MVChatGroupMemberCell>(MVChatGroupMemberCell::kClassName);
    // Copies the pointers, not the users, so the full list shows before anything is typed. It has
    // to be filled before the reload, since the row count comes from it.
    searchList_ = chatGroupDetail_->members;
    table.reloadData();
}

void MVChatGroupMembersController::buildNav() {
    // Must be set before the title is built, because getCustomTitle chooses its wording by this
    // flag. It also decides whether the delete button appears at all, and removeMemberWithId
    // checks it again.
    isGroupCreater_ = MVChatGroupDetailController::isCreatorOf(*chatGroupDetail_);
    NavBar::qb_navigationItem(*this)->setTitle(getCustomTitle());
    if (isGroupCreater_)
        setBarButton(false);
}

// The argument is the mode the screen is in, and it selects both the label and the handler. With
// false the button reads "删除" and calls onEdit; with true it reads "完成" and calls onOk. The
// handler holds the screen weakly, so the button does not keep it alive.
void MVChatGroupMembersController::setBarButton(bool editing) {
    NavBar::setRightBarButtonItemWithText(
        *this, localized(editing ? "完成" : "删除"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [editing](MVChatGroupMembersController& self) {
            if (editing)
                self.onOk();
            else
                self.onEdit();
        }));
}

// Counts the group's whole member list, not the filtered one, so the number stays put during a
// search: with 12 members and 3 matches the title still ends in "(12)". It changes only when the
// title is set again after a removal.
std::string MVChatGroupMembersController::getCustomTitle() const {
    MV_CHECK_MAIN_LOOP();
    return localized(isGroupCreater_ ? "管理群成员" : "全部群成员") + "(" +
           std::to_string(chatGroupDetail_->members.size()) + ")";
}

void MVChatGroupMembersController::onEdit() {
    MV_CHECK_MAIN_LOOP();
    // Flips the flag rather than setting it, so flag and button agree as long as onEdit and onOk
    // take turns. The button ensures that by swapping its handler on each tap. The reload then
    // redraws the rows, as each takes its button's visibility from isEdit_.
    isEdit_ = !isEdit_;
    setBarButton(true);
    tableView()->reloadData();
}

void MVChatGroupMembersController::onOk() {
    MV_CHECK_MAIN_LOOP();
    isEdit_ = !isEdit_;
    setBarButton(false);
    tableView()->reloadData();
}

void MVChatGroupMembersController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
    MV_CHECK_MAIN_LOOP();
    searchWithText(searchText);
}

// Rebuilds searchList_ from the full member list each time, so deleting a letter brings members
// back. A match may lie anywhere in the nickname and ignores case: "ann" finds "Joanna". Empty
// text matches every member that has a nickname; null entries and empty nicknames are left out.
void MVChatGroupMembersController::searchWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    searchList_.clear();
    const std::string wanted = lowercased(text);
    for (const auto& member : chatGroupDetail_->members) {
        if (!member)
            continue;
        const std::string nickname = member->nickname();
        if (nickname.empty())
            continue;
        if (wanted.empty() || lowercased(nickname).find(wanted) != std::string::npos)
            searchList_.push_back(member);
    }
    // Only the member section is reloaded. Section 0 holds the search field being typed in, and
    // reloading it would disturb the input.
    tableView()->reloadSections({1}, ui::TableViewRowAnimation::None);
}

// Asks the server first and touches the lists only on success, so a failed request leaves the
// screen as it was. The checks come before the hub is shown, as an early return would otherwise
// leave it up.
void MVChatGroupMembersController::removeMemberWithId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    // Only the creator, and never the creator's own row.
    if (!isGroupCreater_ || userId == chatGroupDetail_->createrId)
        return;
    QBHub::showHubOnWindow();
    std::weak_ptr<MVChatGroupMembersController> weak =
        std::static_pointer_cast<MVChatGroupMembersController>(sharedFrom(this));
    MVChatGroupManager::sharedManager()->deleteChatGroupMemberWithDialogId(
        chatGroupDetail_->dialogId, userId,
        [weak, userId] {
            // These two lines come before the weak pointer is locked because the hub lies on the
            // window, not on this screen. It has to go away even if the user has left in the
            // meantime.
            QBHub::hideHud();
            QBToast::showText(localized("已移除"));
            auto self = weak.lock();
            if (!self)
                return;
            auto byId = [userId](const std::shared_ptr<MVUserModel>& user) { return user && user->mid == userId; };
            // A reference into the shared detail, so the erase is seen by whoever else holds that
            // detail.
            auto& members = self->chatGroupDetail_->members;
            members.erase(std::remove_if(members.begin(), members.end(), byId), members.end());
            // A group down to one member leaves nobody to manage: going from 3 to 2 keeps the
            // screen, from 2 to 1 closes it. The lines below still run in that case, which the
            // locked self allows.
            if (members.size() < 2)
                self->popSelf();
            // The filtered list holds its own pointers and must lose the member too, before the
            // reload reads its size. Erasing, instead of searching again, keeps the current
            // filter.
            self->searchList_.erase(std::remove_if(self->searchList_.begin(), self->searchList_.end(), byId),
                                    self->searchList_.end());
            self->tableView()->reloadSections({1}, ui::TableViewRowAnimation::Fade);
            NavBar::qb_navigationItem(*self)->setTitle(self->getCustomTitle());
        },
        MVRequestWithHud::failure());
}

long MVChatGroupMembersController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return 2;
}

long MVChatGroupMembersController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    // Section 0 is the single search row. Section 1 has one row for each entry of the filtered
    // list.
    return section == 0 ? 1 : static_cast<long>(searchList_.size());
}

std::optional<double> MVChatGroupMembersController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    return indexPath.section == 0 ? MVSearchBarCell::kHeight : MVChatGroupMemberCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell> MVChatGroupMembersController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<MVSearchBarCell>(
            tableView.dequeueReusableCellWithIdentifier(MVSearchBarCell::kClassName, indexPath));
        if (!cell)
            cell = MVSearchBarCell::cell();
        if (!cell || !cell->searchBar())
            return cell;
        cell->setEnableHighlighted(false);
        cell->searchBar()->setPlaceholder(localized("搜索"));
        cell->searchBar()->setUserInteractionEnabled(true);
        // Makes this screen the receiver of the field's text changes, which arrive in
        // searchBarTextDidChange and drive the filter.
        cell->searchBar()->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(
            std::static_pointer_cast<MVChatGroupMembersController>(sharedFrom(this))));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MVChatGroupMemberCell>(
        tableView.dequeueReusableCellWithIdentifier(MVChatGroupMemberCell::kClassName, indexPath));
    if (!cell)
        cell = std::make_shared<MVChatGroupMemberCell>();
    const auto row = static_cast<size_t>(indexPath.row);
    // A row beyond the list, or a null entry, gives a null user, which setCellWithUser draws as an
    // empty row.
    const auto user = row < searchList_.size() ? searchList_[row] : nullptr;
    const bool isCreator = user && user->mid == chatGroupDetail_->createrId;
    // The delete button shows only in delete mode and never on the creator's row, the same
    // exception that removeMemberWithId makes.
    cell->setCellWithUser(user, isCreator || !isEdit_);
    // Set again on each use of the cell. The weak capture matters because the table holds the cell
    // and the screen holds the table; a strong one would close a ring.
    cell->removeMemberBlock = platform::weakCall(
        weakFrom(this), [](MVChatGroupMembersController& self, int64_t id) { self.removeMemberWithId(id); });
    return cell;
}

void MVChatGroupMembersController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    // The search row in section 0 has no user page to open.
    if (indexPath.section != 1)
        return;
    const auto row = static_cast<size_t>(indexPath.row);
    if (row < searchList_.size() && searchList_[row])
        MVPageJumpHelper::pushDetailWithUser(searchList_[row], navigationController());
}
