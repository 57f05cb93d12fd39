/*
 * Runs a chat screen: it shows the session's messages as table rows, keeps the reading position as
 * the list changes, and passes input from the bar, recorder, camera and album to the sending
 * hooks. The session's list is live, while tableRows_ holds the rows the table last counted;
 * comparing the two tells whether new rows can simply be inserted or the table must reload.
 * viewDidLoad builds the model before the views, and the first viewWillAppear scrolls to the end
 * and may start loading history. Work that finishes later holds the screen weakly, so it does
 * nothing once the screen is gone.
 */
#include "ChatUI/MVChatBaseController.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessageHelper.h"
#include "ChatRows/MVChatAnchoredReload.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatContentView.h"
#include "Media/MVVoiceModel.h"
#include "MediaUI/MVAudioPlayer.h"
#include "MediaUI/MVAudioRecorder.h"
#include "Note/MVMyNoteManager.h"
#include "Routing/MVActionModel.h"
#include "RoutingUI/MVLinkMessageWebViewController.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Funtion/Photos/QBAssetsHelper.h"
#include "Funtion/Photos/QBLImagePickerHelper.h"
#include "Funtion/Photos/QBLPhotoHelper.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <utility>

using nlohmann::json;

namespace {

using platform::localized;

// Reports one action twice, once under its student name and once under its teacher name; no choice
// by the signed-in person's role is made here.
void bothEvents(const char* student, const char* studentTag, const char* teacher, const char* teacherTag) {
    MVAnalyticsHelper::studentEvent(student, studentTag);
    MVAnalyticsHelper::teacherEvent(teacher, teacherTag);
}

// Copies the account's values into a fresh model. buildModel calls this once, so a name or picture
// changed later does not reach myUser_ while the screen lives.
std::shared_ptr<MVUserModel> signedInUser() {
    auto user = MVUserModel::create();
    user->mid = QBAccountService::shared()->mid();
    auto account = MVAccountManager::sharedManager();
    user->name = account->name();
    user->avatarThumbUrl = account->avatarThumbUrl();
    user->avatarOriUrl = account->avatarOriUrl();
    user->identityType = static_cast<int>(account->identityType());
    user->specialType = account->specialType();
    return user;
}

} // namespace

MVChatBaseController::MVChatBaseController() = default;

// The session can outlive this screen, so the raw address has to leave its delegates here. self()
// cannot serve in a destructor, as no shared pointer to the screen can be made any more.
MVChatBaseController::~MVChatBaseController() {
    if (chatSession_)
        chatSession_->removeDelegate(this);
    // Only the chat's own clip stops; an audio post or a program goes on.
    auto player = MVAudioPlayer::sharedInstance();
    if (player->type() == MVAudioPlayTypeChatVoice)
        player->stopWithType(MVAudioPlayTypeChatVoice);
}

// Needs the screen to be owned by a shared pointer already, so the constructor must not call it.
std::shared_ptr<MVChatBaseController> MVChatBaseController::self() {
    return sharedFrom(this);
}

// --- building ---

void MVChatBaseController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    // The model comes first: buildUI forces a layout, during which the table may ask for rows, and
    // those read chatSession_ and myUser_.
    buildModel();
    buildUI();
    // The observers must not own the screen, or the registrations it holds would keep it alive.
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    playerToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto screen = weak.lock())
                screen->audioPlayerStateChanged();
        });
    menuToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        ui::kMenuControllerDidHideMenuNotification, nullptr, [weak](const platform::Notification&) {
            auto screen = weak.lock();
            // The flag is cleared as it is read, so a put-off reload happens once and a menu that
            // closes with nothing waiting causes none.
            if (screen && std::exchange(screen->reloadWhenMenuHides_, false))
                screen->audioPlayerStateChanged();
        });
}

void MVChatBaseController::buildModel() {
    // The base class answers null here, so a screen without a session is a normal state that the
    // other methods check for.
    chatSession_ = chatSessionFromManager();
    myUser_ = signedInUser();
    // The spinner goes in only when older messages remain at the start; keepPositionAfterLoading
    // takes it out once hasMore turns false.
    if (chatSession_ && chatSession_->hasMore())
        tableView()->setTableHeaderView(MVUtilsScreen::tableHeaderViewForActivityIndicatorWithheight(kHeaderHeight));
    // Runs before buildUI, so the block gets the session but must not count on the bar or the
    // photo browser being there. A block set after the view has loaded is not called.
    if (chatSessionPreparedBlock_ && chatSession_)
        chatSessionPreparedBlock_(chatSession_);
}

// Judges by the type of the stack's first screen. buildUI and onDismiss both ask this, so the
// dismiss button and what it does stay in step; without a navigation controller, or with an empty
// stack, the answer is no.
bool MVChatBaseController::isRootOfPresentedStack() const {
    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().empty())
        return false;
    return std::dynamic_pointer_cast<MVChatBaseController>(navigation->viewControllers().front()) != nullptr;
}

std::optional<std::string> MVChatBaseController::draftText() const {
    if (!composeBarView_ || !composeBarView_->textView() || composeBarView_->textView()->text().empty())
        return std::nullopt;
    return composeBarView_->textView()->text();
}

void MVChatBaseController::buildUI() {
    if (isRootOfPresentedStack()) {
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weakFrom(this), [](MVChatBaseController& screen) { screen.onDismiss(); }));
    }
    auto& table = *tableView();
    MVChatCellHelper::registerCellWithTableView(table);
    table.setScrollsToTop(true);

    composeBarView_ = QBLInputBarView::inputBarViewWithSuperview<MVChatInputBarView>(view());
    composeBarView_->setDelegate(std::dynamic_pointer_cast<QBLInputBarViewDelegate>(self()));
    composeBarView_->setCancelBackdropView(tableView());
    composeBarView_->setCancelOnDragScrollView(tableView());
    composeBarView_->setShowBounusButton(chatType() == MVChatTypeSingle);
    composeBarView_->textView()->setText(
        MVChatManager::sharedManager()->draftWithChatId(chatId(), chatType()).value_or(""));
    if (MVAppConfigManager::isKidsApp())
        composeBarView_->showVoiceButton(true);

    // The insets are worked out by hand below; automatic ones would be added on top of them.
    setAutomaticallyAdjustsScrollViewInsets(false);
    // The bar has its real height only after a layout, and the insets are derived from it. With a
    // bar 50 high the scroll indicator ends 50 above the bottom and the rows end 65 above it,
    // kBottomGap being 15.
    view()->layoutIfNeeded();
    const double barHeight = composeBarView_->frame().height();
    ui::EdgeInsets indicator{kTopInset, 0, barHeight, 0};
    table.setScrollIndicatorInsets(indicator);
    table.setContentInset({indicator.top, 0, indicator.bottom + kBottomGap, 0});

    photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    isScrollToBottom_ = true;
}

// --- appearing ---

void MVChatBaseController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    tableView()->reloadData();
    // Only the first appearance jumps to the end; coming back from a pushed screen leaves the
    // reader where they were.
    if (isScrollToBottom_) {
        // The reloaded rows are laid out before the scroll, so that the end is computed from their
        // real heights.
        view()->layoutIfNeeded();
        scrollToBottomWithAnimated(false);
        isScrollToBottom_ = false;
        // Asked after the scroll: in a chat too short to fill the screen the top is still in view,
        // and older messages load without any scrolling.
        loadMoreIfNeeded();
    }
}

void MVChatBaseController::viewDidAppear(bool animated) {
    MVCustomTableViewController::viewDidAppear(animated);
    // The flag goes up before the badge is cleared, so nothing is counted in between, and
    // viewWillDisappear lowers it again.
    if (chatSession_)
        chatSession_->forbidBadgeIncrease = true;
    MVChatManager::sharedManager()->clearBadgeWithChatId(chatId(), chatType());
}

void MVChatBaseController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    if (chatSession_)
        chatSession_->forbidBadgeIncrease = false;
    if (composeBarView_)
        composeBarView_->resignFirstResponder();
}

void MVChatBaseController::onDismiss() {
    // At the root of a stack the whole stack is dismissed; otherwise just the top screen is
    // popped.
    if (isRootOfPresentedStack()) {
        if (auto navigation = navigationController())
            navigation->dismissViewControllerAnimated(true);
    } else if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// --- rows ---

const MVChatSessionBase::Messages& MVChatBaseController::currectMessageList() const {
    // The static empty list lets this return a reference when there is no session. With one, the
    // reference is to the session's live list, which may change under a caller that keeps it.
    static const MVChatSessionBase::Messages kEmpty;
    return chatSession_ ? chatSession_->chatMessageList.rows() : kEmpty;
}

// Reads the live list, not tableRows_, so the index must come from a table that has taken the
// current rows. An index past the end gives null, which the callers turn into height 0 or no cell.
std::shared_ptr<MVChatCellModel> MVChatBaseController::cellModelWithIndex(size_t index, bool measuring) {
    const auto& list = currectMessageList();
    if (index >= list.size())
        return nullptr;
    const auto& message = list[index];
    // Unsaved rows (time tips, messages not stored yet) all have row id 0, so they are kept by the message
    // itself; a model of the wrong kind (a row whose kind changed) is made again.
    std::shared_ptr<MVChatCellModel>* slot = nullptr;
    // A message that gets stored, say its dbId going from 0 to 57, changes maps: it finds no model
    // under 57 and gets a new one there. Its old entry goes at a full retake, once nothing holds
    // the message.
    if (message->dbId > 0) {
        slot = &cellModelDic_[message->dbId];
    } else {
        auto& entry = unsavedCellModels_[message.get()];
        // The key is an address, and a new message can be allocated where a freed one was. Then
        // the weak pointer no longer locks to this message, and the stale model is thrown away
        // instead of being reused.
        if (entry.first.lock() != message)
            entry = {message, nullptr};
        slot = &entry.second;
    }
    if (!*slot || !(*slot)->initWithMessage(*message))
        *slot = MVChatCellHelper::cellModelWithMessage(*message);
    auto model = *slot;
    // A row's height never depends on who sent it, and the table measures every row at each reload: looking
    // each sender up reads its stored record, so a measured row keeps the sender it has and only rows shown
    // look theirs up.
    std::shared_ptr<MVUserModel> sender;
    // Own rows need no look-up. A measured row whose model is new, or was made for another message
    // object, gets no sender for now; cellForRowAtIndexPath fills it in when the row is shown.
    if (message->isSend())
        sender = myUser_;
    else if (measuring && model->message() == message)
        sender = model->sender();
    else if (!measuring)
        sender = peerUserWithMessage(*message);
    // Runs for kept models too, so changes to the message, the name setting or the group owner
    // reach the row at each call.
    model->setWithMessage(message, sender, MVChatCellTypeChat, showUserName(), isGroupOwnerWithMessage(*message));
    return model;
}

long MVChatBaseController::numberOfRowsInSection(ui::TableView& /*tableView*/, long /*section*/) {
    // The snapshot is taken exactly when the table counts its rows, which keeps tableRows_ equal
    // to what the table believes it has. insertAppendedRows and keepPositionAfterLoading rely on
    // this.
    takeRowsFromSession();
    return static_cast<long>(tableRows_.size());
}

bool MVChatBaseController::rowsOnlyAppendedSinceTaken() const {
    // Another session, or none, makes the kept rows worthless for comparison, even if the counts
    // happen to match.
    if (!chatSession_ || tableRowsSession_.lock() != chatSession_)
        return false;
    const auto& list = chatSession_->chatMessageList;
    // An unchanged reshape count means nothing but additions at the end. With 40 rows taken at
    // count 3, a list of 42 at count 3 qualifies, and any list at count 4 does not. An unchanged
    // list also answers true.
    return list.reshapeCount() == tableRowsReshape_ && list.size() >= tableRows_.size();
}

void MVChatBaseController::takeRowsFromSession() {
    // A long conversation is not copied whole for the few rows a sync or a send adds at its end.
    if (rowsOnlyAppendedSinceTaken()) {
        const auto& list = chatSession_->chatMessageList;
        // With 40 rows kept and 42 in the list, only the last two are copied; with equal sizes
        // nothing is.
        tableRows_.insert(tableRows_.end(), list.begin() + static_cast<std::ptrdiff_t>(tableRows_.size()), list.end());
        return;
    }
    // Replacing the rows first lets go of the old messages. The clean-up at the end depends on
    // that, since a message still held here would not count as expired.
    tableRows_ = currectMessageList();
    tableRowsSession_ = chatSession_;
    tableRowsReshape_ = chatSession_ ? chatSession_->chatMessageList.reshapeCount() : 0;
    // Unsaved rows that left the list drop their models with it.
    std::erase_if(unsavedCellModels_, [](const auto& entry) { return entry.second.first.expired(); });
}

bool MVChatBaseController::insertAppendedRows(ui::TableView& table) {
    // Must be asked before the table counts its rows again, because that count brings tableRows_
    // up to date and hides the difference.
    if (!rowsOnlyAppendedSinceTaken())
        return false;
    const size_t shown = tableRows_.size();
    const size_t now = chatSession_->chatMessageList.size();
    // The table's own count has to match the snapshot, or the inserted rows would not add up to
    // the new total. With nothing added the answer is false, so the caller reloads and changes
    // inside existing messages still show.
    if (now == shown || table.numberOfSections() != 1 || table.numberOfRowsInSection(0) != static_cast<long>(shown))
        return false;
    std::vector<ui::IndexPath> rows;
    rows.reserve(now - shown);
    // Going from 40 to 42 rows inserts rows 40 and 41, numbered as they stand after the update.
    for (size_t row = shown; row < now; ++row)
        rows.push_back(ui::IndexPath::forRow(static_cast<long>(row), 0));
    try {
        // tableRows_ is not touched here: numberOfRowsInSection adds the new rows when the table
        // asks for its count.
        table.beginUpdates();
        table.insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
        // What came with the rows (a sender's new name or picture) shows on the rows on screen too; the others
        // take it when they come into view.
        table.reloadRowsAtIndexPaths(table.indexPathsForVisibleRows(), ui::TableViewRowAnimation::None);
        table.endUpdates();
    } catch (const ui::TableViewInconsistencyError& error) {
        // The table has reloaded from the list already.
        spdlog::warn("chat screen: {}", error.what());
    }
    // Also true after a caught inconsistency, as the table is up to date by then and needs no
    // second reload from the caller.
    return true;
}

std::optional<double> MVChatBaseController::heightForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                                    ui::IndexPath indexPath) {
    // Passes true for measuring, which spares the sender's look-up for each row the table
    // measures.
    auto model = cellModelWithIndex(static_cast<size_t>(indexPath.row), true);
    return model ? heightCache_.cellHeightWithCellModel(*model) : 0.0;
}

std::shared_ptr<ui::TableViewCell> MVChatBaseController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                               ui::IndexPath indexPath) {
    auto model = cellModelWithIndex(static_cast<size_t>(indexPath.row));
    if (!model)
        return nullptr;
    return MVChatCellHelper::cellWithCellModel(model, tableView, indexPath,
                                               std::dynamic_pointer_cast<MVChatBaseCellDelegate>(self()));
}

// --- scrolling ---

void MVChatBaseController::scrollToBottomWithAnimated(bool animated) {
    // Counts the live list, so the table must have taken its rows before this runs, or the target
    // row would not exist in it.
    auto count = static_cast<long>(currectMessageList().size());
    if (count == 0)
        return;
    // The braces give section, then row, whereas IndexPath::forRow takes the row first.
    tableView()->scrollToRowAtIndexPath({0, count - 1}, ui::TableViewScrollPosition::Bottom, animated);
}

void MVChatBaseController::reloadDataAndScrollToBottomWithAnimated(bool animated) {
    // The layout between reload and scroll gives the new rows their heights, so the scroll aims at
    // the new end and not the old one.
    tableView()->reloadData();
    tableView()->layoutIfNeeded();
    scrollToBottomWithAnimated(animated);
}

void MVChatBaseController::chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) {
    // Before the view exists there is no table to update; viewWillAppear reloads from the list
    // anyway.
    if (!isViewLoaded())
        return;
    auto& table = *tableView();
    // Measured before the table changes, as new rows would raise the content height. With offset
    // 1000, height 600 and bottom inset 65 the visible bottom is 1535: a content height of 1600 is
    // followed, since 1535 + 80 exceeds it, and one of 1620 is not.
    const double visibleBottom = table.contentOffset().y + table.bounds().height() - table.contentInset().bottom;
    const bool follow = shouldScrollToBottom && visibleBottom + kFollowDistance > table.contentSize().height;
    // Rows only added at the end (a sync, a send): the table takes in just those, its other rows as they are.
    if (insertAppendedRows(table)) {
        // The inserted rows need a layout first, so that the animated scroll reaches their real
        // end.
        if (follow) {
            table.layoutIfNeeded();
            scrollToBottomWithAnimated(true);
        }
        return;
    }
    if (follow)
        reloadDataAndScrollToBottomWithAnimated(true);
    else
        table.reloadData();
}

bool MVChatBaseController::chatSessionShowFailureText(const std::string& text) {
    // A screen that went away leaves the text to the session's presenter.
    if (!isViewLoaded() || !view()->window())
        return false;
    QBToast::showText(text);
    return true;
}

void MVChatBaseController::inputBarViewFrameDidChanged(QBLInputBarView& bar) {
    auto& table = *tableView();
    // The distance from the table's lower edge up to the bar's top, so it covers the bar and
    // whatever has pushed it up. For a table 700 high and a bar starting at 400 it is 300, and the
    // rows get 315.
    const double bottom = table.bounds().height() - bar.frame().minY();
    table.setScrollIndicatorInsets({kTopInset, 0, bottom, 0});
    // Only the bottom of the inset changes; the top stays as buildUI set it.
    auto inset = table.contentInset();
    inset.bottom = bottom + kBottomGap;
    table.setContentInset(inset);
    scrollToBottomWithAnimated(false);
}

// A jump to the top and the end of a fling both just ask; loadMoreIfNeeded decides whether the top
// is near enough.
void MVChatBaseController::scrollViewDidScrollToTop(ui::ScrollView& /*scrollView*/) {
    loadMoreIfNeeded();
}

void MVChatBaseController::scrollViewDidEndDecelerating(ui::ScrollView& /*scrollView*/) {
    loadMoreIfNeeded();
}

// One page at a time: a second load during the first would add the inserted heights twice.
void MVChatBaseController::loadMoreIfNeeded() {
    if (!chatSession_ || isLoadingHistory_ || !chatSession_->hasMore())
        return;
    auto& table = *tableView();
    const double headerHeight = table.tableHeaderView() ? table.tableHeaderView()->frame().height() : 0;
    // Offset plus top inset is the distance scrolled from the very top. With a spinner 50 high, 30
    // starts a load and 50 does not, so some of the spinner has to be in view.
    if (table.contentOffset().y + table.contentInset().top >= headerHeight)
        return;
    // The session calls back only on success; the guard rides in the completion, so the flag also drops when a
    // failed request lets go of it.
    struct LoadGuard {
        // Weak, because the request holds the guard and must not keep a closed screen alive.
        std::weak_ptr<MVChatBaseController> screen;
        // Set by the successful completion, which does the same work itself, so the destructor
        // does not repeat it.
        bool done = false;
        // Runs when the last holder of the completion lets go. After a failure it lowers the flag,
        // so that the next scroll can try again, and takes in whatever reached the list meanwhile.
        ~LoadGuard() {
            auto shown = screen.lock();
            if (!shown || done)
                return;
            shown->isLoadingHistory_ = false;
            if (shown->isViewLoaded())
                shown->keepPositionAfterLoading();
        }
    };
    // Raised before the session is asked: a completion that runs at once lowers it, and raising it
    // afterwards would block every later load.
    isLoadingHistory_ = true;
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    // Made in place: a temporary guard would drop the flag as it dies.
    auto guard = std::make_shared<LoadGuard>();
    // This function's own reference keeps the guard alive until it returns. Even if the session
    // drops the completion at once, the flag falls only after the last step here.
    guard->screen = weak;
    chatSession_->loadHistoryMessagesFromServerIfNeededWithCompletion([weak, guard] {
        guard->done = true;
        auto screen = weak.lock();
        if (!screen)
            return;
        screen->isLoadingHistory_ = false;
        screen->keepPositionAfterLoading();
    });
    // The store's last page is in the list while the service is asked: the table takes it in now, or anything
    // that reloads the table meanwhile (a message coming in) would show the rows under the old numbering.
    if (isLoadingHistory_)
        keepPositionAfterLoading();
}

void MVChatBaseController::keepPositionAfterLoading() {
    const auto& list = currectMessageList();
    auto& table = *tableView();
    // Uses the session unchecked, so it must exist; loadMoreIfNeeded, where each path to here
    // begins, makes sure of it. The header goes once there is nothing older to load.
    const bool dropHeader = !chatSession_->hasMore() && table.tableHeaderView();
    // Compares which message objects are in the lists, not their contents. A second call for the
    // same page therefore ends here and leaves the scroll position alone.
    if (list == tableRows_ && !dropHeader)
        return;
    // The first row on screen that is still in the list holds its place; what went in above it (and a time
    // tip that went above it) moves the offset, whatever else changed meanwhile.
    auto found = reloadKeepingFirstShownRow(table, tableRows_, list, dropHeader);
    // No new position was found, so the offset is left alone.
    if (!found)
        return;
    double y = *found;
    const auto inset = table.contentInset();
    // The order of the two limits matters for short lists. With content 300, height 600, bottom
    // inset 65 and top inset 64, this one gives -235 and the next lifts it to -64, so the rows
    // start right under the top inset.
    y = std::min(y, table.contentSize().height - table.bounds().height() + inset.bottom);
    y = std::max(y, -inset.top);
    table.setContentOffset({0, y}, false);
}

// Reloads the whole table, as neither caller passes on which row's clip changed. While a menu is
// up it only sets the flag for the menu observer in viewDidLoad, which calls back here.
void MVChatBaseController::audioPlayerStateChanged() {
    if (!isViewLoaded())
        return;
    if (ui::MenuController::shared().isMenuVisible()) {
        reloadWhenMenuHides_ = true;
        return;
    }
    tableView()->reloadData();
}

// --- the bar ---

void MVChatBaseController::inputBarViewSubmitWithText(QBLInputBarView& /*bar*/, const std::string& text) {
    // The session goes along as it is, null when there is none; overrides of this and the other
    // sending hooks must expect that.
    sendText(text, chatSession_);
}

void MVChatBaseController::atInputtedWithinputBarView(QBLInputBarView& /*bar*/) {
    // Passes the member and not the parameter, because the hook takes the chat's own bar type.
    inputedAtWithinputBarView(*composeBarView_);
}

void MVChatBaseController::resignInput() {
    if (composeBarView_)
        composeBarView_->resignFirstResponder();
}

void MVChatBaseController::didStartRecord() {
    MVAudioRecorder::sharedInstance()->startLowQualityWithDelegate(
        std::dynamic_pointer_cast<QBLAudioRecorderDelegate>(self()), 0);
}

// Only stops the recorder. The clip is sent from audioRecorderStateChangedWithOldState, once the
// stopped state is reported.
void MVChatBaseController::finishRecord() {
    MVAudioRecorder::sharedInstance()->stop();
}

void MVChatBaseController::cancelRecord() {
    MVAudioRecorder::sharedInstance()->cancel();
}

void MVChatBaseController::audioRecorderCurrentMeters(QBLAudioRecorder& /*recorder*/, double /*current*/,
                                                      double meters) {
    // Scales the level by 20 and drops the fraction: 0.5 becomes 10 and 0.49 becomes 9.
    if (composeBarView_)
        composeBarView_->setRecordVolume(static_cast<int64_t>(meters * 20));
}

void MVChatBaseController::audioRecorderStateChangedWithOldState(QBLAudioRecorder& /*recorder*/, int64_t /*oldState*/,
                                                                 int64_t nowState) {
    if (nowState != QBLAudioRecorderStateStopped)
        return;
    auto recorder = MVAudioRecorder::sharedInstance();
    // A cancelled recording is told apart from a finished one only by this, so the check has to
    // come before anything is sent or the short-clip message appears.
    if (recorder->isCancel())
        return;
    const double duration = recorder->duration();
    // Compared before the fraction is dropped: 0.9 seconds is refused and 3.8 is sent as 3. A sent
    // clip's length is therefore at least 1.
    if (duration < kMinimumVoiceSeconds) {
        QBToast::showText(localized("录音太短"));
        return;
    }
    sendVoiceWithLocalUrl(recorder->filePath(), static_cast<int64_t>(duration), chatSession_);
}

void MVChatBaseController::takePhotoClicked() {
    resignInput();
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    // The screen may close while access is asked for or the camera is open, so both steps hold it
    // weakly. Without a picture nothing is sent.
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([weak] {
        QBLImagePickerHelper::pickPhotoFromCameraWithFinishBlock([weak](const ui::ImageRef& image) {
            if (auto screen = weak.lock(); screen && image)
                screen->sendImage(image);
        });
    });
}

void MVChatBaseController::sendImage(const ui::ImageRef& image) {
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    // Sending takes album assets, not pictures, so the photo is saved to the album first and then
    // goes the same way as picked ones.
    MVUtilsScreen::requestAccessForAlbumWithSuccessHandler([weak, image] {
        QBLPhotoHelper::writeImageToSavedPhotosAlbum(
            image, [weak](const std::optional<std::string>& assetUrl, const auto&...) {
                // If the screen has closed by now, the photo stays in the album but is not sent,
                // and no message appears.
                auto screen = weak.lock();
                if (!screen)
                    return;
                // A failed save gives no address, and an address may have no asset; both end in
                // the same failure message.
                auto asset = assetUrl ? QBAssetsHelper::sharedInstance()->getAssetFromURL(*assetUrl) : nullptr;
                if (!asset) {
                    QBToast::showText(localized("发送失败"));
                    return;
                }
                // No completion is passed, as there is no picker to close here.
                screen->sendImagesWithAssetArray({asset}, nullptr, screen->chatSession_);
            });
    });
}

void MVChatBaseController::addImageClicked() {
    resignInput();
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(kMaximumImages);
    picker->setDelegate(std::dynamic_pointer_cast<QBAssetsMultiSelectionViewControllerDelegate>(self()));
    picker->setBigImageFinishTitle(QBAssetsMultiSelectionViewController::kNestedFinishTitle);
    // Kept weakly: the presentation owns the picker, and presentedPicker answers null once it is
    // gone.
    picker_ = picker;
    presentViewController(std::make_shared<MVNavigationController>(picker), true);
}

void MVChatBaseController::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void MVChatBaseController::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                       const Assets& assets) {
    // The picker stays up until the sending hook calls the completion. The weak pointer keeps a
    // slow send from holding on to a picker that has closed already.
    auto weakPicker = std::weak_ptr<ui::ViewController>(picker.shared_from_this());
    sendImagesWithAssetArray(
        assets,
        [weakPicker] {
            if (auto shown = weakPicker.lock())
                shown->dismissViewControllerAnimated(true);
        },
        chatSession_);
}

void MVChatBaseController::sendBounusClicked() {
    resignInput();
    sendBounusWithinputBarView(*composeBarView_);
}

// --- row answers ---

void MVChatBaseController::pushScreen(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    // pushScreenNamed hands over the registry's result unchecked and relies on this test for null.
    if (!screen || !navigation)
        return;
    // Has to be set before the push, which is when the navigation controller reads it.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void MVChatBaseController::pushScreenNamed(const std::string& className, const json& arguments) {
    pushScreen(MVScreenRegistry::makeScreen(className, arguments));
}

void MVChatBaseController::avatarClickedAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVUserModel>& user) {
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

MVChatRowActions MVChatBaseController::rowActions() {
    // Each call makes a new object whose functions look the screen up when used. An action still
    // waiting on a dialog thus sees the current session and does not keep a closed screen alive.
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    return MVChatRowActions(
        [weak]() -> std::shared_ptr<MVChatSessionBase> {
            auto screen = weak.lock();
            return screen ? screen->chatSession_ : nullptr;
        },
        [weak](const std::shared_ptr<ui::ViewController>& shown) {
            if (auto screen = weak.lock())
                screen->presentViewController(shown, true);
        });
}

void MVChatBaseController::resendClickedAtCell(MVChatBaseCell& /*cell*/,
                                               const std::shared_ptr<MVChatMessage>& message) {
    rowActions().resend(message, false);
}

void MVChatBaseController::copyAtCell(MVChatBaseCell& /*cell*/, const std::string& text) {
    MVChatRowActions::copy(text);
    bothEvents("s_chat_page", "s_tag_复制消息", "t_chat_page", "t_tag_复制消息");
}

void MVChatBaseController::deleteAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVChatMessage>& message) {
    rowActions().deleteMessage(message);
}

void MVChatBaseController::translateMessage(const std::shared_ptr<MVChatMessage>& message) {
    if (chatSession_)
        chatSession_->translateContentWithMessage(message);
}

void MVChatBaseController::translateAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVChatMessage>& message) {
    bothEvents("s_chat_page", "s_tag_点击翻译", "t_chat_page", "t_tag_点击翻译");
    auto weak = std::weak_ptr<MVChatBaseController>(self());
    // The session is asked only when the shared action calls back, and for the message it hands
    // over then.
    rowActions().translate(message, [weak](const std::shared_ptr<MVChatMessage>& shown) {
        if (auto screen = weak.lock())
            screen->translateMessage(shown);
    });
}

void MVChatBaseController::hideTranslatedTextAtCell(MVChatBaseCell& /*cell*/,
                                                    const std::shared_ptr<MVChatMessage>& message) {
    rowActions().hideTranslation(message);
}

// The message joins this conversation's draft note; only a message the draft took is marked as added.
void MVChatBaseController::appendNoteAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVChatMessage>& message) {
    MVAnalyticsHelper::studentEvent("s_chat_page", "s_tag_点击“添加到笔记”");
    // A null message or one the draft refused ends here, before the mark and the tip.
    if (!message || !MVMyNoteManager::sharedManager()->appendDraftNoteWithMessage(message))
        return;
    if (chatSession_)
        chatSession_->hasAppendNoteTextMessage(message);
    // Once on this phone: where the kept messages can be found.
    auto config = MVAppConfigManager::sharedManager();
    // Without a config there is nowhere to remember the tip, so it is not shown at all.
    if (!config || config->hasShowAppendNoteTip())
        return;
    // Set before the alert appears, so the tip counts as seen whichever button is pressed.
    config->setHasShowAppendNoteTip(true);
    auto weak = weakFrom(this);
    QBAlertViewHelper::alertViewWithTitle(localized("如何查看笔记？"),
                                          localized("在 \"我的\" > \"我的笔记\" 界面可以查看添加的笔记"), nullptr,
                                          localized("取消"), nullptr, localized("立即查看"), [weak] {
                                              if (auto self = weak.lock())
                                                  self->pushScreenNamed("MVStudentNoteController", json::object());
                                          });
}

std::pair<std::vector<std::string>, size_t>
MVChatBaseController::imageUrlsWithMessage(const MVChatMessage& message) const {
    // Finds the tapped message by address, so it must be the very object in the list; a copy with
    // the same contents would not match.
    return MVChatRowActions::imageUrls(currectMessageList(),
                                       [&message](const MVChatMessage& row) { return &row == &message; });
}

void MVChatBaseController::imageClickedAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVChatMessage>& message) {
    auto [urls, index] = imageUrlsWithMessage(*message);
    // The browser helper is made in buildUI, so this needs a loaded view. The message must not be
    // null, as it is dereferenced just above.
    photoBrowserHelper_->setImagesWithImageUrls(urls, index, true, shared_from_this());
}

void MVChatBaseController::voiceClickedAtCell(MVChatBaseCell& /*cell*/, const std::shared_ptr<MVChatMessage>& message) {
    // Told to the session even if the message turns out to have no address to play.
    if (chatSession_)
        chatSession_->readVoiceMessage(message);
    auto voice = message->mvVoice();
    auto url = voice ? voice->url() : std::nullopt;
    // The same call starts and pauses, so a second tap on a playing clip pauses it.
    if (url && !url->empty())
        MVAudioPlayer::sharedInstance()->playOrPauseVoice({url, voice->duration});
}

void MVChatBaseController::contentClickedAtCell(MVChatBaseCell& /*cell*/,
                                                const std::shared_ptr<MVChatMessage>& message) {
    switch (message->messageType) {
    case MVChatMessageTypeGroupInvite:
    case MVChatMessageTypeCheckInGroupInvite: {
        auto group = message->chatGroupBase().value_or(json::object());
        // Each check guards the next, since reading the wrong JSON type would throw. A missing id,
        // or one written as text such as "12", gives 0, and the group page is still opened with
        // that.
        int64_t dialogId = group.is_object() && group.contains("dialogid") && group["dialogid"].is_number_integer()
                               ? group["dialogid"].get<int64_t>()
                               : 0;
        pushScreenNamed("MVChatGroupBriefController", {{"dialog_id", dialogId}});
        break;
    }
    case MVChatMessageTypeUserCard:
        if (auto teacher = message->teacher())
            MVPageJumpHelper::pushDetailWithUser(teacher, navigationController());
        break;
    case MVChatMessageTypeLink:
        // Only web addresses, as in a text: a file, a script or another application's address opens nothing.
        if (auto url = message->linkUrl(); url && MVChatTextContentView::isFollowableLink(*url))
            pushScreen(std::make_shared<MVLinkMessageWebViewController>(MVLinkMessage{*url, message->linkTitle()}));
        break;
    case MVChatMessageTypeCheckInShare:
        if (auto user = MVChatMessageHelper::checkInShareUserWithMessage(message))
            MVPageJumpHelper::pushDetailWithUser(user, navigationController());
        break;
    default:
        // Kinds 8, 10 to 15 and 18 to 23 may carry an action; others that reach this point, such
        // as 9, 16 or 17, do nothing on a tap.
        if (message->messageType == 8 || (message->messageType >= 10 && message->messageType <= 15) ||
            (message->messageType >= 18 && message->messageType <= 23)) {
            // Reported before the action is looked at, so the tap counts even when the card leads
            // nowhere.
            if (message->messageType == 11)
                bothEvents("s_featured_podcast", "s_tag_点击精选播客内播客卡片", "t_featured_podcast",
                           "t_tag_点击精选播客内播客卡片");
            if (auto action = message->cardAction(); action && action->canAction()) {
                // Anyone can send a card: joining a group from one goes through the group's page, where the person
                // asks to join themselves.
                if (action->type() == MVActionTypeJoinGroup)
                    pushScreenNamed("MVChatGroupBriefController",
                                    {{"dialog_id", int64ValueForKey(action->dataDic(), "dialog_id")}});
                else
                    action->onAction();
            }
        }
        break;
    }
}
