#pragma once

#include "CallUI/MVCallComposeBarView.h"

#include "Chat/MVChatSessionBase.h"
#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatCellModel.h"
#include "ChatRows/MVChatRowActions.h"
#include "MediaUI/MVPhotoBrowserHelper.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "ui/TableView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MVCallSession;
class MVChatSessionSingle;
class MVUserModel;

namespace ui {
class ViewController;
}

// What the call screen does for its chat panel: the room the open input takes, and the screens the chat opens.
class MVCallChatPanelHost {
public:
    virtual ~MVCallChatPanelHost() = default;
    // The input lost the focus: the screen closes it.
    virtual void chatPanelInputDidClose() = 0;
    // The compose bar moved while open: the list's bottom follows it.
    virtual void chatPanelComposeBarDidMove(QBLInputBarView& bar) = 0;
    // The list's lines changed: the peer's picture may move out of the chat's way.
    virtual void chatPanelLinesDidChange() = 0;
    // The call screen lies over the window outside the screens' stack, so it presents what the chat opens.
    virtual void chatPanelPresent(const std::shared_ptr<ui::ViewController>& screen) = 0;
};

// The call screen's chat with the peer, on the ordinary conversation with that person: the list of its text and
// image lines (the call screen lays the table out), the compose bar, the rows' actions, the image picker and the
// chat images' browser. Main run loop only.
class MVCallChatPanel : public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public MVChatSessionBaseDelegate,
                        public MVChatBaseCellDelegate,
                        public MVCallComposeBarViewDelegate,
                        public QBAssetsMultiSelectionViewControllerDelegate,
                        public std::enable_shared_from_this<MVCallChatPanel> {
public:
    // A new message scrolls the chat to it only while the end of the list is this close to the visible bottom.
    static constexpr double kFollowDistance = 80;
    static constexpr double kLoadingHeaderHeight = 50;
    static constexpr long kMaximumImages = 9;
    static constexpr long kChatPickerTag = 1;

    // The compose bar goes over superview (hidden), table becomes the chat list, and the chat session is the
    // conversation with the call's peer.
    static std::shared_ptr<MVCallChatPanel> create(const std::weak_ptr<MVCallChatPanelHost>& host,
                                                   const std::weak_ptr<MVCallSession>& session,
                                                   const std::shared_ptr<ui::View>& superview,
                                                   const std::shared_ptr<ui::TableView>& table);
    MVCallChatPanel(std::weak_ptr<MVCallChatPanelHost> host, std::weak_ptr<MVCallSession> session,
                    std::shared_ptr<ui::TableView> table);
    ~MVCallChatPanel() override;
    MVCallChatPanel(const MVCallChatPanel&) = delete;
    MVCallChatPanel& operator=(const MVCallChatPanel&) = delete;

    // ---- the list
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    // The conversation's text and image messages, in order: no voice, cards or local tips.
    std::vector<std::shared_ptr<MVChatMessage>> currectMessageList() const;
    std::shared_ptr<MVChatCellModel> cellModelWithIndex(size_t index);
    void loadMoreIfNeeded();
    void reloadDataAndScrollToBottomWithAnimated(bool animated);
    void scrollChatToBottom(bool animated);
    void chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) override;

    // ---- the compose bar
    bool respondsToSelector(std::string_view selector) const override;
    void didResignFirstResponder() override;
    void addImageClicked() override;
    void inputBarViewSubmitWithText(QBLInputBarView& bar, const std::string& text) override;
    void inputBarViewFrameDidChanged(QBLInputBarView& bar) override;

    // ---- the rows' actions
    void resendClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void copyAtCell(MVChatBaseCell& cell, const std::string& text) override;
    void deleteAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void translateAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void hideTranslatedTextAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void appendNoteAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void imageClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;

    // ---- the image picker
    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    // While the call screen shows, the conversation's messages do not count as unread.
    void setForbidBadgeIncrease(bool forbid);
    // The chat images' browser closes with the call screen.
    void dismissBrowser();

    const std::shared_ptr<MVChatSessionSingle>& chatSession() const { return chatSession_; }
    const std::shared_ptr<MVCallComposeBarView>& composeBarView() const { return composeBarView_; }
    const std::shared_ptr<MVUserModel>& myUser() const { return myUser_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }
    bool isLoadingHistory() const { return isLoadingHistory_; }

private:
    void build(const std::shared_ptr<ui::View>& superview);
    void keepRowsAfterLoading();
    void present(const std::shared_ptr<ui::ViewController>& screen);
    MVChatRowActions rowActions();

    std::weak_ptr<MVCallChatPanelHost> host_;
    std::weak_ptr<MVCallSession> session_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<MVCallComposeBarView> composeBarView_;
    std::shared_ptr<MVChatSessionSingle> chatSession_;
    std::shared_ptr<MVUserModel> myUser_;
    std::map<int64_t, std::shared_ptr<MVChatCellModel>> cellModelDic_;
    // The rows as the table last counted them.
    std::vector<std::shared_ptr<MVChatMessage>> tableRows_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    bool isLoadingHistory_ = false;
    bool forbidsBadge_ = false;
};
