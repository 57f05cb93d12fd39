#pragma once

#include "LiveUI/MVLiveChatCell.h"
#include "LiveUI/MVLiveChatInputBarView.h"
#include "LiveUI/MVLiveChatMaskView.h"
#include "LiveUI/MVLiveChatPanel.h"

#include "CallUI/MVCallComposeBarView.h"
#include "Chat/MVChatSessionLiveGroup.h"
#include "ChatRows/MVChatRowActions.h"
#include "Interface/Base/MVViewController.h"
#include "Live/MVLiveBaseSession.h"
#include "MediaUI/MVPhotoBrowserHelper.h"

#include "ui/LayoutConstraint.h"
#include "ui/TableView.h"

#include <memory>
#include <string_view>

// The live room's comment layer: a clear list of the room's chat rows over the video, fading out at its top,
// with an input bar that shows only while the user types or picks photos. It owns the room's chat session and
// keeps no messages itself. The room screens embed it as a child screen.
class MVLiveChatViewController : public MVViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public MVCallComposeBarViewDelegate,
                                 public QBLInputWrapperViewDelegate,
                                 public MVChatSessionBaseDelegate,
                                 public MVLiveChatCellDelegate {
public:
    static constexpr double kBottomBarHeight = 75;
    // A reader within this many points of the end follows new rows.
    static constexpr double kFollowDistance = 100;
    static constexpr const char* kRemoveConfirmFormat = "移出后%@将永远不能加入该直播间，确认移出？";
    static constexpr const char* kHiddenCommentsToast = "发布成功，但您已经隐藏了评论";

    static std::shared_ptr<MVLiveChatViewController> initWithLiveSession(std::shared_ptr<MVLiveBaseSession> session);
    explicit MVLiveChatViewController(std::shared_ptr<MVLiveBaseSession> session);
    ~MVLiveChatViewController() override;

    // Child of the parent, its view at the back of the superview with all edges pinned.
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview);
    void showKeyboard();
    bool isShowChatView() const { return isShowChatView_; }
    void setIsShowChatView(bool show);
    std::shared_ptr<MVLiveChatViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVLiveChatViewControllerDelegate>& delegate) { delegate_ = delegate; }
    // Measures every row again (after a rotation) and reloads.
    void refreshChatMessageCellHeight();

    const std::shared_ptr<MVLiveChatInputBarView>& inputBarView() const { return inputBarView_; }
    const std::shared_ptr<MVChatSessionLiveGroup>& chatSession() const { return chatSession_; }
    const std::shared_ptr<MVLiveBaseSession>& liveSession() const { return liveSession_; }
    std::shared_ptr<ui::View> backView() const { return backView_.lock(); }
    std::shared_ptr<MVLiveChatMaskView> maskView() const { return maskView_.lock(); }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> chatViewBottomConstraint() const { return chatViewBottomConstraint_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> bottomConstraint() const { return bottomConstraint_.lock(); }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }

    // ---- screen
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) override;
    bool respondsToSelector(std::string_view selector) const override;

    // ---- list
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // ---- chat session
    void chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) override;

    // ---- input bar
    void inputWrapperViewHeightDidChanged(QBLInputWrapperView& wrapper, double height) override;
    void inputWrapperViewSubmitWithText(QBLInputWrapperView& wrapper, const std::string& text) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void takePhotoWithImage(const ui::ImageRef& image) override;
    void selectedAssetsArray(const std::vector<std::shared_ptr<QBLAsset>>& assets) override;

    // ---- rows
    void nameClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void resendClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void imageClickedAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void copyAtCell(MVLiveChatCell& cell, const std::string& text) override;
    void translateAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void hideTranslatedTextAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void appendNoteAtCell(MVLiveChatCell& cell, const std::shared_ptr<MVChatMessage>& message) override;

    // The person a row speaks for: the signed-in user for own messages, else the sender.
    static std::shared_ptr<MVUserModel> personWithMessage(const MVChatMessage& message);
    // The full-size addresses of the list's image rows and the index of the message among them.
    std::pair<std::vector<std::string>, size_t> imageUrlsWithMessage(const MVChatMessage& message) const;
    // The shared row actions over this panel's session, presented by this panel.
    MVChatRowActions rowActions();
    // Whether the sheet for this person offers removal: owner and assistants only, never on themselves.
    static bool canRemovePerson(const MVLiveModel& live, const MVUserModel& person);

private:
    std::shared_ptr<MVLiveChatViewController> self();
    void presentPersonPage(const std::shared_ptr<MVUserModel>& person);
    void confirmRemovePerson(const std::shared_ptr<MVUserModel>& person);
    void sendAssets(const std::vector<std::shared_ptr<QBLAsset>>& assets);
    void resetInputOffsets();
    void scrollToLastRow(bool animated);

    std::shared_ptr<MVLiveChatInputBarView> inputBarView_;
    std::shared_ptr<MVChatSessionLiveGroup> chatSession_;
    std::shared_ptr<MVLiveBaseSession> liveSession_;
    std::weak_ptr<ui::View> backView_;
    std::weak_ptr<MVLiveChatMaskView> maskView_;
    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<ui::LayoutConstraint> chatViewBottomConstraint_;
    std::weak_ptr<ui::LayoutConstraint> bottomConstraint_;
    std::weak_ptr<ui::LayoutConstraint> chatViewRightConstraint_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    std::weak_ptr<MVLiveChatViewControllerDelegate> delegate_;
    bool isShowChatView_ = true;
    // The list was sent gliding to its last row.
    bool followingEnd_ = false;
};
