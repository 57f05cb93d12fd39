/*
 * Lists the user's practice recordings page by page and plays them through the one shared audio
 * player. Rows come from a list model that reports back through the delegate, while the play bar
 * follows the player's state and progress notifications. Taps in a row start playback, open the
 * user's page, open the rating screen or bring up an action sheet. Changes to a record, such as a
 * new score or a delete, are applied to the local model once the service has accepted them.
 * Asynchronous callbacks hold the screen weakly, and row heights are cached until the next reload.
 */
#include "BookingUI/MVMyTutoringTrackViewController.h"

#include "ReviewUI/MVStudentRateController.h"

#include "Booking/MVTutoringRecordRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MediaUI/MVAudioPlayer.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/InfiniteScrolling.h"
#include "ui/NavigationController.h"

namespace {

using platform::localized;

constexpr const char* kPageEvent = "s_tutoring_track_page";
constexpr const char* kTeacherPageEvent = "t_tutoring_track_page";

void studentTag(const std::string& tag) {
    MVAnalyticsHelper::studentEvent(kPageEvent, tag);
}

// Yields an empty JSON object both for a null model and for a model that gives no dictionary, so
// the caller can place the result straight into the screen arguments.
nlohmann::json storedForm(const std::shared_ptr<QBModel>& model) {
    return model ? model->propertyJSONDictionary().value_or(nlohmann::json::object()) : nlohmann::json::object();
}

} // namespace

// The list model is created in viewDidLoad, so it is still null if the view was never loaded.
MVMyTutoringTrackViewController::~MVMyTutoringTrackViewController() {
    if (myOrderTrackListModel_)
        myOrderTrackListModel_->removeDelegate(this);
}

void MVMyTutoringTrackViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("练习录音"));
    tableView()->registerNibForCellReuseIdentifier([] { return MVTutoringRecordCell::cell(); },
                                                   MVTutoringRecordCell::kClassName);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    const auto bounds = view()->bounds();
    playView_ =
        MVPlayerView::playerViewWithFrame({0, bounds.height() - kPlayViewHeight, bounds.width(), kPlayViewHeight});
    if (playView_) {
        // Flexible width and a flexible top margin keep the bar at its fixed height along the
        // bottom edge when the view changes size.
        playView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
        playView_->setHidden(true);
        // sharedFrom needs a screen already owned by a shared_ptr, which is why this wiring is
        // done here and not in a constructor.
        playView_->setDelegate(std::static_pointer_cast<MVPlayerViewDelegate>(sharedFrom(this)));
        view()->addSubview(playView_);
    }

    // A recording that was playing when the screen opened shows in the bar at once.
    auto player = MVAudioPlayer::sharedInstance();
    // The player is shared with other kinds of audio, so its type is checked as well as its state.
    // A paused tutoring recording also passes, because only the stopped state is excluded.
    if (player->state() != QBLAudioPlayerStateStopped && player->type() == MVAudioPlayTypeTutoringRecord) {
        showPlayViewIfNeeded();
        // This reloads the rows before the list model exists; the row methods accept a null model
        // and report zero rows.
        audioPlayerStateChanged();
    }

    myOrderTrackListModel_ = MVMyTutoringRecordListModel::create();
    // Registered before the first request so that getListSuccessWithListModel is called for the
    // first page too, which is what fills the table.
    myOrderTrackListModel_->addDelegate(std::static_pointer_cast<QBListModelDelegate>(sharedFrom(this)));
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // Set before the request starts, because both of its callbacks clear it and loadMore relies on
    // it meanwhile.
    firstPageLoading_ = true;
    // True asks for the first page; loadMore calls the same method with false for the following
    // one.
    myOrderTrackListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->firstPageLoading_ = false;
            self->setHasMore(self->myOrderTrackListModel_->hasMore());
            UIViewControllerLoad::setHintType(*self, self->myOrderTrackListModel_->list().empty() ? QBHintTypeNoData
                                                                                                  : QBHintTypeNone);
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage);
            if (auto self = weak.lock()) {
                self->firstPageLoading_ = false;
                // After a failure the loading hint is removed without showing the "no recordings"
                // hint, since an empty list here doesn't mean that the user has none.
                UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            }
        });
    setEnableLoadMore(true);
    setHasMore(false);

    auto& center = platform::NotificationCenter::defaultCenter();
    stateToken_ =
        center.addObserver(kQBLAudioPlayerStateChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->audioPlayerStateChanged();
        });
    progressToken_ =
        center.addObserver(kQBLAudioPlayerProgressChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->audioPlayerProgressChanged();
        });
}

// Runs at every appearance, so coming back from a pushed screen sends the page entry again.
void MVMyTutoringTrackViewController::viewDidAppear(bool animated) {
    MVCustomTableViewController::viewDidAppear(animated);
    MVAnalyticsHelper::teacherEvent(kTeacherPageEvent, "t_tag_页面进入");
}

void MVMyTutoringTrackViewController::loadMore() {
    if (!myOrderTrackListModel_)
        return;
    // The footer can fire before the first page is in; that page says whether there is more.
    if (firstPageLoading_ || !myOrderTrackListModel_->hasMore()) {
        // The footer still has to be told that its load ended. The argument is false in both cases
        // that lead here: during the first load because of the flag, afterwards because the model
        // has no more. The first page's callback then sets the real value.
        loadMoreEndWithHasMore(!firstPageLoading_ && myOrderTrackListModel_->hasMore());
        return;
    }
    auto weak = weakFrom(this);
    myOrderTrackListModel_->getListAtFirst(
        false,
        [weak] {
            if (auto self = weak.lock())
                self->loadMoreEndWithHasMore(self->myOrderTrackListModel_->hasMore());
        },
        [weak](const QBError& error) {
            QBToast::showText(error.errMessage);
            auto self = weak.lock();
            // Only the spinner is stopped, and the screen's has-more setting is left as it was.
            // The footer is looked up only if the screen still exists.
            if (auto footer = self ? ui::InfiniteScrollingView::of(*self->tableView()) : nullptr)
                footer->stopAnimating();
        });
}

std::shared_ptr<ui::View> MVMyTutoringTrackViewController::createNoDataView() {
    return hitLabelWithText(localized("无练习录音"));
}

// Ignores other lists, and calls that arrive before the view is loaded, when there is no table to
// refresh.
void MVMyTutoringTrackViewController::getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) {
    if (listModel != myOrderTrackListModel_ || !isViewLoaded())
        return;
    reloadRows();
}

void MVMyTutoringTrackViewController::reloadRows() {
    // The heights are keyed by row number, so they go before reloadData asks for them again. After
    // a delete, row 3 may hold what was row 4, with another height.
    heights_.clear();
    if (tableView())
        tableView()->reloadData();
}

// ---- the shared player and the bar

void MVMyTutoringTrackViewController::audioPlayerStateChanged() {
    // Reloading refills the rows through setCellWithOrderTrack, and it happens even when no play
    // bar could be created.
    reloadRows();
    if (!playView_)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    const int64_t state = player->state();
    // Buffering counts as playing, so the bar doesn't flip back while audio loads. Paused gives
    // not playing but draggable; stopped gives neither.
    playView_->setIsPlay(state == QBLAudioPlayerStateBuffering || state == QBLAudioPlayerStatePlaying);
    playView_->setCanDrag(state != QBLAudioPlayerStateStopped);
    audioPlayerProgressChanged();
}

void MVMyTutoringTrackViewController::audioPlayerProgressChanged() {
    if (!playView_)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    playView_->setProgress(player->progress(), static_cast<int64_t>(player->duration()));
}

// The bar's hidden flag doubles as the "already done" mark: once shown, the bar stays, and later
// calls return here without touching the insets.
void MVMyTutoringTrackViewController::showPlayViewIfNeeded() {
    if (!playView_ || !playView_->isHidden())
        return;
    playView_->setHidden(false);
    // The bottom inset equals the bar's height of 65, so the last row can be scrolled clear of the
    // bar.
    const ui::EdgeInsets insets{kTopInset, 0, kPlayViewHeight, 0};
    tableView()->setContentInset(insets);
    tableView()->setScrollIndicatorInsets(insets);
}

// Called by the bar when the user drags it; the value goes to the shared player as it comes.
void MVMyTutoringTrackViewController::progressChanged(double progress) {
    MVAudioPlayer::sharedInstance()->seekToProgress(progress);
    studentTag("s_tag_拖动录音");
    MVAnalyticsHelper::teacherEvent(kTeacherPageEvent, "t_tag_拖动录音");
}

void MVMyTutoringTrackViewController::playClicked() {
    MVAudioPlayer::sharedInstance()->resume();
}

// Pauses rather than stops, so that playClicked can resume the same recording.
void MVMyTutoringTrackViewController::stopClicked() {
    MVAudioPlayer::sharedInstance()->pause();
}

// ---- rows

std::shared_ptr<MVTutoringRecordModel> MVMyTutoringTrackViewController::recordAtRow(long row) const {
    // A negative row is refused before the cast to an unsigned type. Callers must expect null for
    // a row out of range, a missing model or an entry of another type.
    if (!myOrderTrackListModel_ || row < 0 || static_cast<size_t>(row) >= myOrderTrackListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVTutoringRecordModel>(myOrderTrackListModel_->list()[static_cast<size_t>(row)]);
}

long MVMyTutoringTrackViewController::numberOfRowsInSection(ui::TableView&, long) {
    return myOrderTrackListModel_ ? static_cast<long>(myOrderTrackListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> MVMyTutoringTrackViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVTutoringRecordCell>(
        tableView.dequeueReusableCellWithIdentifier(MVTutoringRecordCell::kClassName, indexPath));
    // The student flag is passed on every fill, here and for the height template, so both lay out
    // the same edition of the row.
    if (cell)
        cell->setCellWithOrderTrack(recordAtRow(indexPath.row), MVAppConfigManager::isStudent(),
                                    std::static_pointer_cast<MVTutoringRecordCellDelegate>(sharedFrom(this)));
    return cell;
}

std::optional<double> MVMyTutoringTrackViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                               ui::IndexPath indexPath) {
    // Each row is measured once per reload; a repeated question is answered from the map.
    if (auto it = heights_.find(indexPath.row); it != heights_.end())
        return it->second;
    // One off-screen cell is created on first use and refilled for every measurement. If it can't
    // be created, no height is given and the table is left to its default.
    if (!templateCell_)
        templateCell_ = MVTutoringRecordCell::cell();
    if (!templateCell_)
        return std::nullopt;
    // The template is filled exactly as the visible row is.
    templateCell_->setCellWithOrderTrack(recordAtRow(indexPath.row), MVAppConfigManager::isStudent(), nullptr);
    // Measured at the table's current width, because the width decides how the row's content fits.
    const double height = templateCell_->fittingHeightWithWidth(tableView.bounds().width());
    heights_[indexPath.row] = height;
    return height;
}

void MVMyTutoringTrackViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto record = recordAtRow(indexPath.row);
    // Only identity type 1 may rate, and only a paid record with no score yet. With a payment of
    // 30 and a score of 0 the rating screen opens; with a score of 7, or a payment of 0, the tap
    // does nothing but deselect the row.
    if (!record || MVAppConfigManager::currectIdentityType() != 1 || !(record->payment > 0) || record->score >= 1)
        return;
    openRateScreen(record);
}

void MVMyTutoringTrackViewController::avatarClickedAtCell(MVTutoringRecordCell&,
                                                          const std::shared_ptr<MVUserModel>& user) {
    MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

void MVMyTutoringTrackViewController::audioClickedAtCell(MVTutoringRecordCell&,
                                                         const std::shared_ptr<MVTutoringRecordModel>& orderTrack) {
    if (!orderTrack)
        return;
    showPlayViewIfNeeded();
    // The player gets its own plain copy of the fields, not the model. If the record has no user,
    // the name and avatar keep their default values.
    MVAudioPlayer::TutoringRecord record;
    record.audioUrl = orderTrack->audioUrl;
    record.duration = orderTrack->duration;
    record.time = static_cast<double>(orderTrack->time);
    if (orderTrack->user) {
        record.user.nickname = orderTrack->user->nickname();
        record.user.avatarThumbUrl = orderTrack->user->avatarThumbUrl;
    }
    MVAudioPlayer::sharedInstance()->playOrPauseTutoringRecord(record);
}

void MVMyTutoringTrackViewController::moreClickedAtCell(MVTutoringRecordCell&,
                                                        const std::shared_ptr<MVTutoringRecordModel>& orderTrack) {
    if (!orderTrack)
        return;
    studentTag("s_tag_点击更多按钮");
    auto weak = weakFrom(this);
    // The sheet may stay open while the list changes, so its actions hold both the screen and the
    // record weakly and do nothing if either is gone.
    std::weak_ptr<MVTutoringRecordModel> weakRecord = orderTrack;
    // Turns a member function that takes a record into an action without arguments. Share and
    // delete use it; the show/hide item needs an extra value and so has its own lambda.
    auto withRecord = [weak, weakRecord](void (MVMyTutoringTrackViewController::*action)(
                          const std::shared_ptr<MVTutoringRecordModel>&)) {
        return [weak, weakRecord, action] {
            auto self = weak.lock();
            auto record = weakRecord.lock();
            if (self && record)
                ((*self).*action)(record);
        };
    };
    // Read once, so the item's title and its action agree even if the record changes while the
    // sheet is open. An open record offers "取消在老师详情展示" and the action then sets false.
    const bool open = orderTrack->isOpenRecord;
    QBActionSheetHelper::Items items = {
        QBActionSheetItem::itemNormalWithTitle(localized("分享"), withRecord(&MVMyTutoringTrackViewController::share)),
        QBActionSheetItem::itemNormalWithTitle(localized(open ? "取消在老师详情展示" : "在老师详情展示"),
                                               [weak, weakRecord, open] {
                                                   auto self = weak.lock();
                                                   auto record = weakRecord.lock();
                                                   if (self && record)
                                                       self->setOpenRecord(record, !open);
                                               }),
        QBActionSheetItem::itemNormalWithTitle(localized("删除"),
                                               withRecord(&MVMyTutoringTrackViewController::confirmDelete)),
        QBActionSheetItem::itemCancelWithTitle(localized("取消")),
    };
    // The member keeps the sheet alive after this method returns. Opening the delete confirmation
    // later replaces it.
    sheet_ = QBActionSheetHelper::actionSheetWithTitle("", items);
    sheet_->show();
}

void MVMyTutoringTrackViewController::share(const std::shared_ptr<MVTutoringRecordModel>& record) {
    // Without the in-app friends: the recording is an audio share, which no chat card carries.
    if (record)
        MVShareViewHelper::shareWithoutChat(MVShareContentWith(record), nullptr);
    studentTag("s_tag_点击分享");
}

void MVMyTutoringTrackViewController::setOpenRecord(const std::shared_ptr<MVTutoringRecordModel>& record, bool open) {
    studentTag(open ? "s_tag_点击\"在老师详情展示\"" : "s_tag_点击\"取消在老师详情展示\"");
    QBHub::showHubOnWindow();
    // Captures the record strongly and not the screen, so the flag is updated even if the user has
    // left. It changes only on success; after a failure the next menu still offers the same
    // action.
    auto success = [record, open] {
        QBHub::hideHud();
        QBToast::showText(localized(open ? "设置成功，请在老师详情查看" : "取消成功"));
        record->isOpenRecord = open;
    };
    auto failure = MVRequestWithHud::failure();
    if (open)
        MVTutoringRecordRequest::openRecordWithEvaluateId(record->evaluateId, success, failure);
    else
        MVTutoringRecordRequest::closeRecordWithEvaluateId(record->evaluateId, success, failure);
}

// Second step of a delete: nothing is sent until the user picks the confirm item. The record is
// held weakly again, so a confirmation for a record that has meanwhile gone does nothing.
void MVMyTutoringTrackViewController::confirmDelete(const std::shared_ptr<MVTutoringRecordModel>& record) {
    auto weak = weakFrom(this);
    std::weak_ptr<MVTutoringRecordModel> weakRecord = record;
    auto confirm = QBActionSheetItem::itemNormalWithTitle(localized("确认"), [weak, weakRecord] {
        auto self = weak.lock();
        auto record = weakRecord.lock();
        if (self && record)
            self->deleteRecord(record);
    });
    confirm->setTextColor(kDeleteColor);
    sheet_ = QBActionSheetHelper::actionSheetWithTitle(
        localized("确认删除？"), {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))});
    sheet_->show();
}

// Sends the delete and touches the local list only after the service has accepted it, so a failed
// delete leaves the row in place.
void MVMyTutoringTrackViewController::deleteRecord(const std::shared_ptr<MVTutoringRecordModel>& record) {
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVTutoringRecordRequest::deleteRecordWithEvaluateId(record->evaluateId, done, failed);
        },
        [weak, record] {
            auto self = weak.lock();
            if (!self || !self->myOrderTrackListModel_)
                return;
            // The model loses the record first, so the reload counts the rows that remain.
            // Deleting the last one switches the hint to the "no recordings" view.
            self->myOrderTrackListModel_->removeRecord(record);
            self->reloadRows();
            UIViewControllerLoad::setHintType(*self, self->myOrderTrackListModel_->list().empty() ? QBHintTypeNoData
                                                                                                  : QBHintTypeNone);
            studentTag("s_tag_删除录音成功");
        });
}

MVMyTutoringTrackViewController::EvaluateSuccessBlock
MVMyTutoringTrackViewController::evaluateSuccessBlockForRecord(const std::shared_ptr<MVTutoringRecordModel>& record) {
    // The record is held strongly and the screen weakly: the score is stored even if this screen
    // has gone, and the rows are reloaded only if it still exists. A stored score of 1 or more
    // also stops didSelectRowAtIndexPath from opening the rating again.
    auto weak = weakFrom(this);
    return [weak, record](int64_t score, const std::string& text) {
        if (!record)
            return;
        record->score = score;
        record->text = text;
        if (auto self = weak.lock())
            self->reloadRows();
    };
}

void MVMyTutoringTrackViewController::openRateScreen(const std::shared_ptr<MVTutoringRecordModel>& record) {
    // Kept in the member before the screen is made, so that pendingEvaluateSuccessBlock already
    // returns it while the registry builds the screen.
    pendingEvaluateSuccess_ = evaluateSuccessBlockForRecord(record);
    // The rating screen is made by class name and takes its input as JSON. The evaluate id travels
    // as "order_id"; "user" is always present, if need be as an empty object, while "course" is
    // left out when the record has none.
    nlohmann::json arguments = {{"user", storedForm(record->user)},
                                {"order_id", record->evaluateId},
                                {"duration", record->duration},
                                {"payment", record->payment}};
    if (record->course)
        arguments["course"] = storedForm(record->course);
    auto screen = MVScreenRegistry::makeScreen(kRateScreenClass, arguments);
    // The block is set directly only when the registry returned the expected type. It is captured
    // by copy, so opening another rating later doesn't change what this screen calls. The wrapper
    // only adapts the unsigned score to the signed one used here.
    if (auto rate = std::dynamic_pointer_cast<MVStudentRateController>(screen))
        rate->setEvaluateSuccessBlock([block = pendingEvaluateSuccess_](uint64_t score, const std::string& text) {
            if (block)
                block(static_cast<int64_t>(score), text);
        });
    push(screen);
    MVAnalyticsHelper::studentEvent("s_evaluate_page", "s_tag_页面进入_陪练记录（从陪练记录里进去的评分页面）");
    studentTag("s_tag_点击【待评分】");
}

// Does nothing without a screen or a navigation controller, so callers may pass the registry's
// result unchecked.
void MVMyTutoringTrackViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    // Has to be set before the push, because the navigation controller reads it while pushing.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}
