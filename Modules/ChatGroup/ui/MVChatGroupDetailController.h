/*
 * Declares a table page built around one shared group detail and a fixed set of cells that the
 * controller itself holds. The table callbacks answer by section and index path, while the build
 * functions, one each for the avatar, introduction, mute and quit rows, are kept private. Cells
 * are held by shared pointers; the views placed inside them are held only weakly. The detail
 * object is the state shared with the name and introduction editors, which write accepted values
 * into the one they are given.
 */
#pragma once

#include "ChatGroupUI/MVChatGroupUserTableViewCell.h"

#include "ChatGroup/MVChatGroupDetailModel.h"

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Switch.h"

#include <memory>
#include <string>

// The information page of one group, opened over its chat: the member strip and the members row, do-not-disturb,
// sharing, the group's number, name, avatar and introduction, and a quit button for members who did not create
// it. The creator changes avatar, name and introduction here. The role is fixed when the view loads. Main run
// loop only.
class MVChatGroupDetailController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVChatGroupDetailController";
    // The same on a phone and a pad, and taller than the ordinary rowHeight on both: 75 against 44
    // or 60.
    static constexpr double kQuitRowHeight = 75;

    explicit MVChatGroupDetailController(std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // 44, 60 on a pad.
    static double rowHeight();
    // Only a signed-in account with an id matches a creator.
    static bool isCreatorOf(const MVChatGroupDetailModel& group);

    void tableViewReloadData();
    std::string getMembersCellTitle() const;
    void onShare();
    void onMute();
    void onQuit();
    void onAvatar();

    // This and the cell accessors below return references to members, so a caller that may outlive
    // the controller has to copy the shared pointer.
    const std::shared_ptr<MVChatGroupDetailModel>& chatGroupDetail() const { return chatGroupDetail_; }
    bool isCreater() const { return isCreater_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& groupIdCell() const { return groupIdCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& groupNameCell() const { return groupNameCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& groupShareCell() const { return groupShareCell_; }
    const std::shared_ptr<QBTableViewCell>& groupAvatarCell() const { return groupAvatarCell_; }
    const std::shared_ptr<QBTableViewCell>& groupBriefCell() const { return groupBriefCell_; }
    const std::shared_ptr<QBTableViewCell>& groupMuteCell() const { return groupMuteCell_; }
    const std::shared_ptr<QBTableViewCell>& groupQuitCell() const { return groupQuitCell_; }
    const std::shared_ptr<MVChatGroupUserTableViewCell>& chatGroupUserTableViewCell() const {
        return chatGroupUserTableViewCell_;
    }
    const std::shared_ptr<MVRightDetailTableViewCell>& membersCell() const { return membersCell_; }
    // The weak members are locked on each call, so the result is null before the view is set and
    // after it is destroyed. Check it, and keep the returned pointer for as long as the view is
    // used.
    std::shared_ptr<MVAvatarImageView> avatarImageView() const { return avatarImageView_.lock(); }
    std::shared_ptr<ui::Label> groupBriefCellDetailLabel() const { return groupBriefCellDetailLabel_.lock(); }
    std::shared_ptr<ui::Switch> swMute() const { return swMute_.lock(); }
    std::shared_ptr<ui::Button> bnQuit() const { return bnQuit_.lock(); }
    std::shared_ptr<ui::ImageView> groupAvatarCellDisclosure() const { return groupAvatarCellDisclosure_.lock(); }
    std::shared_ptr<ui::ImageView> groupBriefCellDisclosure() const { return groupBriefCellDisclosure_.lock(); }

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    void buildTableView();
    void buildAvatarRow();
    void buildIntroductionRow();
    void buildMuteRow();
    void buildQuitRow();
    void fitIntroductionRow();
    void refresh();
    void pushEditor(bool name);

    // Held by pointer, not copied. An editor given the same object writes the accepted name or
    // introduction into it before popping, so the new value can be read here without a callback.
    std::shared_ptr<MVChatGroupDetailModel> chatGroupDetail_;
    // False until the role is worked out, so a page whose view has not loaded counts as a
    // non-creator's.
    bool isCreater_ = false;
    // The cells from here to separatorCell_ are owned by the controller and stay null until they
    // are built.
    std::shared_ptr<MVRightDetailTableViewCell> groupIdCell_;
    std::shared_ptr<MVRightDetailTableViewCell> groupNameCell_;
    std::shared_ptr<MVRightDetailTableViewCell> groupShareCell_;
    std::shared_ptr<QBTableViewCell> groupAvatarCell_;
    std::shared_ptr<QBTableViewCell> groupBriefCell_;
    std::shared_ptr<QBTableViewCell> groupMuteCell_;
    std::shared_ptr<QBTableViewCell> groupQuitCell_;
    std::shared_ptr<MVChatGroupUserTableViewCell> chatGroupUserTableViewCell_;
    std::shared_ptr<MVRightDetailTableViewCell> membersCell_;
    // The one cell without an accessor.
    std::shared_ptr<QBTableViewCell> separatorCell_;
    // From here on the members only observe their views. They do not keep a view alive, so each
    // use has to lock and test for null.
    std::weak_ptr<MVAvatarImageView> avatarImageView_;
    std::weak_ptr<ui::Label> groupBriefCellDetailLabel_;
    std::weak_ptr<ui::Switch> swMute_;
    std::weak_ptr<ui::Button> bnQuit_;
    std::weak_ptr<ui::ImageView> groupAvatarCellDisclosure_;
    std::weak_ptr<ui::ImageView> groupBriefCellDisclosure_;
};
