#include "CallUI/MVCallChatPanel.h"

#include "Call/MVCallSession.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatSessionSingle.h"
#include "ChatRows/MVChatAnchoredReload.h"
#include "ChatRows/MVChatCellHelper.h"
#include "Note/MVMyNoteManager.h"
#include "People/MVUserModel.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>

std::shared_ptr<MVCallChatPanel> MVCallChatPanel::create(const std::weak_ptr<MVCallChatPanelHost>& host,
                                                         const std::weak_ptr<MVCallSession>& session,
                                                         const std::shared_ptr<ui::View>& superview,
                                                         const std::shared_ptr<ui::TableView>& table) {
    MV_CHECK_MAIN_LOOP();
    auto panel = std::make_shared<MVCallChatPanel>(host, session, table);
    panel->build(superview);
    return panel;
}

MVCallChatPanel::MVCallChatPanel(std::weak_ptr<MVCallChatPanelHost> host, std::weak_ptr<MVCallSession> session,
                                 std::shared_ptr<ui::TableView> table)
    : host_(std::move(host)), session_(std::move(session)), table_(std::move(table)) {
    MV_CHECK_MAIN_LOOP();
}

MVCallChatPanel::~MVCallChatPanel() {
    setForbidBadgeIncrease(false);
    if (chatSession_)
        chatSession_->removeDelegate(this);
}

void MVCallChatPanel::build(const std::shared_ptr<ui::View>& superview) {
    composeBarView_ = QBLInputBarView::inputBarViewWithSuperview<MVCallComposeBarView>(superview);
    if (composeBarView_) {
        composeBarView_->setDelegate(std::static_pointer_cast<MVCallComposeBarViewDelegate>(shared_from_this()));
        composeBarView_->setCancelBackdropView(table_);
        composeBarView_->setCancelOnDragScrollView(table_);
        composeBarView_->setHidden(true);
    }
    auto& table = *table_;
    table.setBackgroundColor(ui::Color::clearColor());
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setShowsVerticalScrollIndicator(true);
    table.setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    table.setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    table.setContentInset({0, 0, 0, 0});
    auto self = shared_from_this();
    table.setDataSource(self);
    table.setDelegate(self);
    MVChatCellHelper::registerCellWithTableView(table);

    auto session = session_.lock();
    if (session && session->peerUser())
        chatSession_ = MVChatManager::sharedManager()->sessionSingleWithUser(session->peerUser(), self);
    myUser_ = session ? session->context()->accountUser() : nullptr;
    cellModelDic_.clear();
    photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    if (chatSession_ && chatSession_->hasMore())
        table.setTableHeaderView(MVUtilsScreen::tableHeaderViewForActivityIndicatorWithheight(kLoadingHeaderHeight));
}

// ---- the list

std::vector<std::shared_ptr<MVChatMessage>> MVCallChatPanel::currectMessageList() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVChatMessage>> rows;
    if (!chatSession_)
        return rows;
    for (const auto& message : chatSession_->chatMessageList)
        if (message && message->localType == MVChatMessageLocalTypeMessage &&
            (message->messageType == MVChatMessageTypeText || message->messageType == MVChatMessageTypeImage))
            rows.push_back(message);
    return rows;
}

std::shared_ptr<MVChatCellModel> MVCallChatPanel::cellModelWithIndex(size_t index) {
    MV_CHECK_MAIN_LOOP();
    const auto rows = currectMessageList();
    if (index >= rows.size())
        return nullptr;
    const auto& message = rows[index];
    auto session = session_.lock();
    auto sender = message->isSend() ? myUser_ : (session ? session->peerUser() : nullptr);
    // A message not stored yet has no row id: it gets a model of its own each time rather than another's.
    std::shared_ptr<MVChatCellModel> model;
    if (message->dbId > 0) {
        auto& slot = cellModelDic_[message->dbId];
        if (!slot || !slot->initWithMessage(*message))
            slot = MVChatCellHelper::cellModelWithMessage(*message);
        model = slot;
    } else {
        model = MVChatCellHelper::cellModelWithMessage(*message);
    }
    if (model)
        model->setWithMessage(message, sender, MVChatCellTypeCall, false, false);
    return model;
}

long MVCallChatPanel::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    tableRows_ = currectMessageList();
    return static_cast<long>(tableRows_.size());
}

std::optional<double> MVCallChatPanel::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto model = cellModelWithIndex(static_cast<size_t>(indexPath.row));
    return model ? MVChatCellHelper::cellHeightWithCellModel(*model) : 0.0;
}

std::shared_ptr<ui::TableViewCell> MVCallChatPanel::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                          ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto model = cellModelWithIndex(static_cast<size_t>(indexPath.row));
    if (!model)
        return nullptr;
    return MVChatCellHelper::cellWithCellModel(model, tableView, indexPath,
                                               std::static_pointer_cast<MVChatBaseCellDelegate>(shared_from_this()));
}

void MVCallChatPanel::scrollViewDidScrollToTop(ui::ScrollView&) {
    MV_CHECK_MAIN_LOOP();
    loadMoreIfNeeded();
}

void MVCallChatPanel::scrollViewDidEndDecelerating(ui::ScrollView&) {
    MV_CHECK_MAIN_LOOP();
    loadMoreIfNeeded();
}

void MVCallChatPanel::scrollChatToBottom(bool animated) {
    MV_CHECK_MAIN_LOOP();
    if (const long rows = table_->numberOfRowsInSection(0); rows > 0)
        table_->scrollToRowAtIndexPath(ui::IndexPath::forRow(rows - 1, 0), ui::TableViewScrollPosition::Bottom,
                                       animated);
}

void MVCallChatPanel::reloadDataAndScrollToBottomWithAnimated(bool animated) {
    MV_CHECK_MAIN_LOOP();
    table_->reloadData();
    table_->layoutIfNeeded();
    scrollChatToBottom(animated);
}

void MVCallChatPanel::chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) {
    MV_CHECK_MAIN_LOOP();
    if (auto host = host_.lock())
        host->chatPanelLinesDidChange();
    auto& table = *table_;
    const double visibleBottom = table.contentOffset().y + table.bounds().height() - table.contentInset().bottom;
    if (shouldScrollToBottom && table.contentSize().height < visibleBottom + kFollowDistance)
        reloadDataAndScrollToBottomWithAnimated(true);
    else
        table.reloadData();
}

// One page at a time: a second load during the first would move the rows twice.
void MVCallChatPanel::loadMoreIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    if (!chatSession_ || isLoadingHistory_ || !chatSession_->hasMore())
        return;
    auto& table = *table_;
    const double headerHeight = table.tableHeaderView() ? table.tableHeaderView()->frame().height() : 0;
    if (table.contentOffset().y + table.contentInset().top >= headerHeight)
        return;
    // The session calls back only on success; the guard rides in the completion and lets the next load go
    // when a failed request drops it.
    struct LoadGuard {
        std::weak_ptr<MVCallChatPanel> panel;
        ~LoadGuard() {
            if (auto shown = panel.lock())
                shown->isLoadingHistory_ = false;
        }
    };
    isLoadingHistory_ = true;
    auto weak = weak_from_this();
    auto guard = std::make_shared<LoadGuard>();
    guard->panel = weak;
    chatSession_->loadHistoryMessagesFromServerIfNeededWithCompletion([weak, guard] {
        auto panel = weak.lock();
        if (!panel)
            return;
        panel->isLoadingHistory_ = false;
        panel->keepRowsAfterLoading();
    });
    // The store's last page is in the list while the service is asked: the table takes it in now, or a
    // message arriving meanwhile would reload the table under the old numbering.
    if (isLoadingHistory_)
        keepRowsAfterLoading();
}

// The first row on screen that is still listed keeps its place; whatever went in above it (older rows, the
// loading header going away) moves the offset, and a message that came in below meanwhile does not.
void MVCallChatPanel::keepRowsAfterLoading() {
    auto& table = *table_;
    const auto rows = currectMessageList();
    const bool dropHeader = !chatSession_->hasMore() && table.tableHeaderView();
    if (rows == tableRows_ && !dropHeader)
        return;
    const auto y = reloadKeepingFirstShownRow(table, tableRows_, rows, dropHeader);
    if (!y)
        return;
    table.setContentOffset({0, std::max(*y, -table.contentInset().top)}, false);
}

// ---- the compose bar

bool MVCallChatPanel::respondsToSelector(std::string_view selector) const {
    MV_CHECK_MAIN_LOOP();
    return selector == kDidResignFirstResponderSelector || selector == kAddImageClickedSelector ||
           selector == kInputBarViewSubmitWithTextSelector || selector == kInputBarViewFrameDidChangedSelector;
}

void MVCallChatPanel::didResignFirstResponder() {
    MV_CHECK_MAIN_LOOP();
    if (auto host = host_.lock())
        host->chatPanelInputDidClose();
}

void MVCallChatPanel::inputBarViewSubmitWithText(QBLInputBarView&, const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    if (!chatSession_ || text.empty())
        return;
    chatSession_->sendTextWithContent(text, true, {});
    MVAnalyticsHelper::studentEvent("s_call_page", "s_tag_发送消息");
}

void MVCallChatPanel::inputBarViewFrameDidChanged(QBLInputBarView& bar) {
    MV_CHECK_MAIN_LOOP();
    if (!composeBarView_ || composeBarView_->isHidden())
        return;
    if (auto host = host_.lock())
        host->chatPanelComposeBarDidMove(bar);
}

void MVCallChatPanel::present(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto host = host_.lock(); host && screen)
        host->chatPanelPresent(screen);
}

void MVCallChatPanel::addImageClicked() {
    MV_CHECK_MAIN_LOOP();
    if (composeBarView_)
        composeBarView_->resignFirstResponder();
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(kMaximumImages);
    picker->setTag(kChatPickerTag);
    picker->setBigImageFinishTitle(QBAssetsMultiSelectionViewController::kNestedFinishTitle);
    picker->setDelegate(std::static_pointer_cast<QBAssetsMultiSelectionViewControllerDelegate>(shared_from_this()));
    present(std::make_shared<MVNavigationController>(picker));
}

// ---- the image picker

void MVCallChatPanel::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    MV_CHECK_MAIN_LOOP();
    picker.dismissViewControllerAnimated(true);
}

void MVCallChatPanel::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                  const Assets& assets) {
    MV_CHECK_MAIN_LOOP();
    if (picker.tag() != kChatPickerTag)
        return;
    auto weakPicker = std::weak_ptr<ui::ViewController>(picker.shared_from_this());
    auto dismissPicker = [weakPicker] {
        if (auto shown = weakPicker.lock())
            shown->dismissViewControllerAnimated(true);
    };
    if (!chatSession_ || assets.empty()) {
        dismissPicker();
        return;
    }
    chatSession_->sendImagesWithAssetArray(assets, true, dismissPicker);
}

// ---- the rows' actions

MVChatRowActions MVCallChatPanel::rowActions() {
    auto weak = weak_from_this();
    return MVChatRowActions(
        [weak]() -> std::shared_ptr<MVChatSessionBase> {
            auto panel = weak.lock();
            return panel ? panel->chatSession_ : nullptr;
        },
        [weak](const std::shared_ptr<ui::ViewController>& shown) {
            if (auto panel = weak.lock())
                panel->present(shown);
        });
}

void MVCallChatPanel::resendClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    rowActions().resend(message, true);
}

void MVCallChatPanel::copyAtCell(MVChatBaseCell&, const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    MVChatRowActions::copy(text);
    MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_复制消息");
    MVAnalyticsHelper::teacherEvent("t_chat_page", "t_tag_复制消息");
}

void MVCallChatPanel::deleteAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    rowActions().deleteMessage(message);
}

void MVCallChatPanel::translateAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_点击翻译");
    MVAnalyticsHelper::teacherEvent("t_chat_page", "t_tag_点击翻译");
    rowActions().translate(message);
}

void MVCallChatPanel::hideTranslatedTextAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    rowActions().hideTranslation(message);
}

// The call's chat is the one-to-one conversation with the peer: its line joins that conversation's draft note.
void MVCallChatPanel::appendNoteAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_点击“添加到笔记”");
    if (!message || !MVMyNoteManager::sharedManager()->appendDraftNoteWithMessage(message))
        return;
    if (chatSession_)
        chatSession_->hasAppendNoteTextMessage(message);
}

void MVCallChatPanel::imageClickedAtCell(MVChatBaseCell&, const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    auto [urls, index] = MVChatRowActions::imageUrls(
        currectMessageList(), [shown = message.get()](const MVChatMessage& row) { return &row == shown; });
    auto host = std::dynamic_pointer_cast<ui::ViewController>(host_.lock());
    if (photoBrowserHelper_ && host)
        photoBrowserHelper_->setImagesWithImageUrls(urls, index, true, host);
}

void MVCallChatPanel::setForbidBadgeIncrease(bool forbid) {
    MV_CHECK_MAIN_LOOP();
    if (!chatSession_ || forbidsBadge_ == forbid)
        return;
    forbidsBadge_ = forbid;
    chatSession_->forbidBadgeIncrease = forbid;
}

void MVCallChatPanel::dismissBrowser() {
    MV_CHECK_MAIN_LOOP();
    if (photoBrowserHelper_)
        photoBrowserHelper_->dismiss();
}
