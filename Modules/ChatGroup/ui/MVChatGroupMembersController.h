/*
 * Declares the member row and the screen that owns the list behind it. The row knows nothing of
 * the group: the screen hands it a user, the button's visibility and a block, and the block
 * carries the member's id back when delete is tapped. The screen keeps the shared detail as the
 * full list and searchList_ as the part on display.
 */
#pragma once

#include "ChatGroup/MVChatGroupDetailModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SearchBar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One member of the members screen: avatar, nickname and, in the creator's delete mode, a delete button.
class MVChatGroupMemberCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVChatGroupMemberCell";
    using RemoveMemberBlock = std::function<void(int64_t userId)>;

    MVChatGroupMemberCell();
    // Used both for the cell's initial frame and for the table's row height, so the two cannot
    // drift apart.
    static double cellHeight() { return 55; }

    void setCellWithUser(const std::shared_ptr<MVUserModel>& user, bool isRemoveHidden);
    void onRemoveMember();

    const std::shared_ptr<MVUserModel>& user() const { return user_; }
    // Called with the user's mid when delete is tapped; may be empty, and then the tap is ignored.
    // The screen sets it whenever it hands out the cell.
    RemoveMemberBlock removeMemberBlock;
    std::shared_ptr<MVAvatarImageView> avatarImageView() const { return avatarImageView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Button> bnRemoveMember() const { return bnRemoveMember_.lock(); }

private:
    std::shared_ptr<MVUserModel> user_;
    // Weak because the content view owns the subviews. The accessors lock these, so callers must
    // be ready for null.
    std::weak_ptr<MVAvatarImageView> avatarImageView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Button> bnRemoveMember_;
    bool removeWired_ = false;
};

// All members of a group under a search row; the creator removes members in a delete mode. Works on the detail
// the information page shows, so removals show there on return. Main run loop only.
class MVChatGroupMembersController : public MVCustomTableViewController, public ui::SearchBarDelegate {
public:
    // A null detail is replaced by an empty one, so the other methods can use chatGroupDetail_
    // without checking it.
    explicit MVChatGroupMembersController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail);

    void viewDidLoad() override;

    std::string getCustomTitle() const;
    void onEdit();
    void onOk();
    void searchWithText(const std::string& text);
    void removeMemberWithId(int64_t userId);
    // Lower-cased for the search, by Unicode's rules.
    static std::string lowercased(const std::string& text);

    const std::shared_ptr<MVChatGroupDetailModel>& chatGroupDetail() const { return chatGroupDetail_; }
    const std::vector<std::shared_ptr<MVUserModel>>& searchList() const { return searchList_; }
    bool isGroupCreater() const { return isGroupCreater_; }
    bool isEdit() const { return isEdit_; }

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void searchBarTextDidChange(ui::SearchBar& searchBar, const std::string& searchText) override;

private:
    void buildNav();
    void setBarButton(bool editing);

    // Never null after construction, and shared with the caller rather than copied.
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail_;
    // What section 1 shows: a subset of the detail's members, in the same order and pointing to
    // the same users. Any change to the members has to be made here too, followed by a reload of
    // that section.
    std::vector<std::shared_ptr<MVUserModel>> searchList_;
    // Worked out once, in viewDidLoad by way of buildNav; until then it is false and removals are
    // refused.
    bool isGroupCreater_ = false;
    // Delete mode. Rows read it when they are filled, so a change shows only after a reload.
    bool isEdit_ = false;
};
