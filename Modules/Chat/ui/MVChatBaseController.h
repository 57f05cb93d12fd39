#pragma once

#include "ChatUI/MVChatInputBarView.h"

#include "Chat/MVChatSessionBase.h"
#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatCellModel.h"
#include "ChatRows/MVChatRowActions.h"
#include "ChatRows/MVChatRowHeightCache.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "MediaUI/MVPhotoBrowserHelper.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"
#include "People/MVUserModel.h"

#include "Funtion/Audio/QBLAudioRecorder.h"
#include "platform/NotificationCenter.h"
#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One conversation: the table of its rows above the chat bar. The subclasses say which conversation it is and
// how things are sent; the session does all sending, paging and changes, and this screen keeps the table, its
// position and the answers to the bar and the rows.
class MVChatBaseController : public MVCustomTableViewController,
                             public MVChatInputBarViewDelegate,
                             public QBLAudioRecorderDelegate,
                             public MVChatBaseCellDelegate,
                             public MVChatSessionBaseDelegate,
                             public QBAssetsMultiSelectionViewControllerDelegate {
public:
    static constexpr double kHeaderHeight = 50;
    // A new message pulls the table to the end only when the user reads within this much of it.
    static constexpr double kFollowDistance = 80;
    static constexpr double kBottomGap = 15;
    static constexpr double kMinimumVoiceSeconds = 1.0;
    static constexpr long kMaximumImages = 9;

    using PreparedBlock = std::function<void(const std::shared_ptr<MVChatSessionBase>&)>;

    MVChatBaseController();
    ~MVChatBaseController() override;

    // --- what the subclasses answer ---
    virtual std::shared_ptr<MVChatSessionBase> chatSessionFromManager() { return nullptr; }
    virtual int64_t chatId() const { return 0; }
    virtual int64_t chatType() const { return 0; }
    virtual std::shared_ptr<MVUserModel> peerUserWithMessage(const MVChatMessage& /*message*/) { return nullptr; }
    virtual bool isGroupOwnerWithMessage(const MVChatMessage& /*message*/) const { return false; }
    virtual bool showUserName() const { return true; }
    virtual void sendText(const std::string& /*text*/, const std::shared_ptr<MVChatSessionBase>& /*session*/) {}
    virtual void sendVoiceWithLocalUrl(const std::string& /*localUrl*/, int64_t /*duration*/,
                                       const std::shared_ptr<MVChatSessionBase>& /*session*/) {}
    virtual void sendImagesWithAssetArray(const MVChatSessionBase::Assets& /*assets*/,
                                          MVChatSessionBase::Completion /*completion*/,
                                          const std::shared_ptr<MVChatSessionBase>& /*session*/) {}
    virtual void sendBounusWithinputBarView(MVChatInputBarView& /*bar*/) {}
    virtual void inputedAtWithinputBarView(MVChatInputBarView& /*bar*/) {}

    // --- state ---
    const std::shared_ptr<MVChatInputBarView>& composeBarView() const { return composeBarView_; }
    const std::shared_ptr<MVChatSessionBase>& chatSession() const { return chatSession_; }
    const std::shared_ptr<MVUserModel>& myUser() const { return myUser_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& photoBrowserHelper() const { return photoBrowserHelper_; }
    bool isScrollToBottom() const { return isScrollToBottom_; }
    void setChatSessionPreparedBlock(PreparedBlock block) { chatSessionPreparedBlock_ = std::move(block); }
    bool isLoadingHistory() const { return isLoadingHistory_; }
    // The picker presented by the album button while it is up.
    std::shared_ptr<ui::ViewController> presentedPicker() const { return picker_.lock(); }

    // --- screen ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const MVChatSessionBase::Messages& currectMessageList() const;
    // Measuring leaves out the sender's look-up, which a row's height does not need.
    std::shared_ptr<MVChatCellModel> cellModelWithIndex(size_t index, bool measuring = false);
    void reloadDataAndScrollToBottomWithAnimated(bool animated);
    void scrollToBottomWithAnimated(bool animated);
    void loadMoreIfNeeded();
    void onDismiss();
    void sendImage(const ui::ImageRef& image);
    void audioPlayerStateChanged();

    // --- table ---
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // --- session ---
    void chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) override;
    bool chatSessionShowFailureText(const std::string& text) override;

    // --- bar ---
    void inputBarViewFrameDidChanged(QBLInputBarView& bar) override;
    void inputBarViewSubmitWithText(QBLInputBarView& bar, const std::string& text) override;
    void atInputtedWithinputBarView(QBLInputBarView& bar) override;
    void takePhotoClicked() override;
    void addImageClicked() override;
    void sendBounusClicked() override;
    void didStartRecord() override;
    void finishRecord() override;
    void cancelRecord() override;

    // --- recorder ---
    void audioRecorderStateChangedWithOldState(QBLAudioRecorder& recorder, int64_t oldState, int64_t nowState) override;
    void audioRecorderCurrentMeters(QBLAudioRecorder& recorder, double current, double meters) override;

    // --- rows ---
    void avatarClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void resendClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void copyAtCell(MVChatBaseCell& cell, const std::string& text) override;
    void deleteAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void translateAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void hideTranslatedTextAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void appendNoteAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void imageClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void voiceClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;
    void contentClickedAtCell(MVChatBaseCell& cell, const std::shared_ptr<MVChatMessage>& message) override;

    // --- album picker ---
    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    // The image addresses the browser gets for a tap on the message, and the page it opens at.
    std::pair<std::vector<std::string>, size_t> imageUrlsWithMessage(const MVChatMessage& message) const;
    // The shared row actions over this screen's session, presented by this screen.
    MVChatRowActions rowActions();

protected:
    void buildModel();
    void buildUI();
    // Pushes a screen others own, by class name, with the bottom bar hidden.
    void pushScreenNamed(const std::string& className, const nlohmann::json& arguments);
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
    bool isRootOfPresentedStack() const;
    // The input as a draft: none when empty, which clears the stored one.
    std::optional<std::string> draftText() const;
    std::shared_ptr<MVChatBaseController> self();

private:
    // Takes the changed list into the table, the rows on screen staying where they are.
    void keepPositionAfterLoading();
    // The session's list has only grown at its end since the table took its rows.
    bool rowsOnlyAppendedSinceTaken() const;
    void takeRowsFromSession();
    // Inserts the rows added at the end since the table took its rows; false (nothing done) for any other change.
    bool insertAppendedRows(ui::TableView& table);
    void translateMessage(const std::shared_ptr<MVChatMessage>& message);
    void resignInput();

    std::shared_ptr<MVChatInputBarView> composeBarView_;
    std::shared_ptr<MVChatSessionBase> chatSession_;
    std::shared_ptr<MVUserModel> myUser_;
    std::shared_ptr<MVPhotoBrowserHelper> photoBrowserHelper_;
    bool isScrollToBottom_ = true;
    PreparedBlock chatSessionPreparedBlock_;
    // Row models: stored messages by row id; unsaved ones (time tips, messages not stored yet) by the message.
    std::unordered_map<int64_t, std::shared_ptr<MVChatCellModel>> cellModelDic_;
    std::map<const MVChatMessage*, std::pair<std::weak_ptr<MVChatMessage>, std::shared_ptr<MVChatCellModel>>>
        unsavedCellModels_;
    MVChatRowHeightCache heightCache_;
    bool isLoadingHistory_ = false;
    // The rows as the table was last given them, and the session list's shape count then.
    MVChatSessionBase::Messages tableRows_;
    std::weak_ptr<MVChatSessionBase> tableRowsSession_;
    uint64_t tableRowsReshape_ = 0;
    std::weak_ptr<ui::ViewController> picker_;
    platform::NotificationToken playerToken_;
    // A player change while a bubble's menu is up reloads once the menu has gone (a reload would take the menu's
    // row, and the menu with it, from under the finger).
    platform::NotificationToken menuToken_;
    bool reloadWhenMenuHides_ = false;
};
