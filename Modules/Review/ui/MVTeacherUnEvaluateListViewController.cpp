/*
 * Runs a paged table of pending evaluations beside a play bar that mirrors the shared audio
 * player. The load helper fills the list model, its finish callback reloads the table, and each
 * row index is resolved through one bounds-checked lookup. A tap on a row's recording is handed to
 * the shared player, whose state and progress come back as notifications that refresh both the
 * rows and the bar. The number in the title is held apart from the loaded list, because more pages
 * may still be to come, and goes down only when the model reports a removal.
 */
#include "ReviewUI/MVTeacherUnEvaluateListViewController.h"

#include "ReviewUI/MVTeacherEvaluateController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVTeacherProfileManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"

#include <string>

using platform::localized;

MVTeacherUnEvaluateListViewController::~MVTeacherUnEvaluateListViewController() = default;

// The order of steps matters: the bar must exist before the player is examined, since
// showPlayViewIfNeeded does nothing without it, and the cell must be registered and the model
// created before loading starts.
void MVTeacherUnEvaluateListViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    auto profile = MVTeacherProfileManager::sharedManager();
    // Without a profile manager the title starts from zero.
    unEvaluateCount_ = profile ? profile->unEvaluateCount : 0;
    updateTitle();

    const auto bounds = view()->bounds();
    playView_ =
        MVPlayerView::playerViewWithFrame({0, bounds.height() - kPlayViewHeight, bounds.width(), kPlayViewHeight});
    if (playView_) {
        // Flexible width and top margin keep the bar at full width and against the bottom edge
        // when the view changes size.
        playView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
        playView_->setHidden(true);
        playView_->setDelegate(std::static_pointer_cast<MVPlayerViewDelegate>(sharedFrom(this)));
        view()->addSubview(playView_);
    }
    // A pending evaluation's recording started on an earlier visit is still this screen's to show.
    auto player = MVAudioPlayer::sharedInstance();
    // The model is still null here, so the table reload inside audioPlayerStateChanged finds zero
    // rows and asks for no cell. A recording of another play type leaves the bar hidden.
    if (player->state() != QBLAudioPlayerStateStopped && player->type() == MVAudioPlayTypeEvaluationRecord) {
        showPlayViewIfNeeded();
        audioPlayerStateChanged();
    }

    tableView()->registerNibForCellReuseIdentifier([] { return MVTeacherUnEvaluateCell::cell(); },
                                                   MVTeacherUnEvaluateCell::kClassName);

    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint stays until reloadScreen replaces it with either the empty hint or none.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    unEvaluateRecordListModel_ = MVUnEvaluateRecordListModel::create();
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), unEvaluateRecordListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();

    // The observers capture a weak reference, so a registration does not keep the screen alive; a
    // notification that arrives after its end finds nothing to lock and is ignored.
    auto weak = weakFrom(this);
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
    MVAnalyticsHelper::teacherEvent(kEvent, kTagShown);
}

std::shared_ptr<ui::View> MVTeacherUnEvaluateListViewController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(localized("没有未完成评测"));
}

void MVTeacherUnEvaluateListViewController::updateTitle() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        platform::fillPlaceholders(localized("未完成的评测(%@)"), {std::to_string(unEvaluateCount_)}));
}

void MVTeacherUnEvaluateListViewController::loadAtFirstFinishWithHelper(MVLoadHelper&, bool) {
    MV_CHECK_MAIN_LOOP();
    reloadScreen();
}

void MVTeacherUnEvaluateListViewController::reloadScreen() {
    if (!isViewLoaded())
        return;
    updateTitle();
    if (tableView())
        tableView()->reloadData();
    // A null model counts as empty, as it does in numberOfRowsInSection, so the hint and the table
    // agree.
    const bool empty = !unEvaluateRecordListModel_ || unEvaluateRecordListModel_->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// The count follows the model's answer, so an order that is not in the list leaves it alone. With
// 12 pending, one removal gives 11 in the title even if only the first page was loaded.
void MVTeacherUnEvaluateListViewController::evaluateSucceededWithOrderId(int64_t orderId) {
    MV_CHECK_MAIN_LOOP();
    if (unEvaluateRecordListModel_ && unEvaluateRecordListModel_->removeEvaluateWithOrderId(orderId))
        --unEvaluateCount_;
    reloadScreen();
}

// ---- the shared player and the bar

void MVTeacherUnEvaluateListViewController::audioPlayerStateChanged() {
    MV_CHECK_MAIN_LOOP();
    // The rows recompute their buttons from the player.
    if (tableView())
        tableView()->reloadData();
    if (!playView_)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    const int64_t state = player->state();
    // Buffering already counts as playing, so the bar offers to stop while the sound is still
    // loading.
    playView_->setIsPlay(state == QBLAudioPlayerStateBuffering || state == QBLAudioPlayerStatePlaying);
    playView_->setCanDrag(state != QBLAudioPlayerStateStopped);
    // A state change may also mean a different recording, so position and length are refreshed at
    // once instead of waiting for the next progress notification.
    audioPlayerProgressChanged();
}

void MVTeacherUnEvaluateListViewController::audioPlayerProgressChanged() {
    MV_CHECK_MAIN_LOOP();
    if (!playView_)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    // The cast drops the fraction of the length: 83.7 becomes 83.
    playView_->setProgress(player->progress(), static_cast<int64_t>(player->duration()));
}

void MVTeacherUnEvaluateListViewController::showPlayViewIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    // The hidden flag doubles as the guard for running once: after the first showing, further
    // calls return here and the insets are not set again.
    if (!playView_ || !playView_->isHidden())
        return;
    playView_->setHidden(false);
    // The bottom inset equals the bar's height, 65, so the last row can be scrolled clear of the
    // bar that lies over the table.
    const ui::EdgeInsets insets{kTopInset, 0, kPlayViewHeight, 0};
    tableView()->setContentInset(insets);
    tableView()->setScrollIndicatorInsets(insets);
}

// The bar's three callbacks act on whatever the shared player holds and change no view here; the
// bar is updated by the notifications that follow.
void MVTeacherUnEvaluateListViewController::progressChanged(double progress) {
    MV_CHECK_MAIN_LOOP();
    MVAudioPlayer::sharedInstance()->seekToProgress(progress);
}

void MVTeacherUnEvaluateListViewController::playClicked() {
    MV_CHECK_MAIN_LOOP();
    MVAudioPlayer::sharedInstance()->resume();
}

void MVTeacherUnEvaluateListViewController::stopClicked() {
    MV_CHECK_MAIN_LOOP();
    MVAudioPlayer::sharedInstance()->pause();
}

// ---- rows

std::shared_ptr<MVEvaluateForStudentModel> MVTeacherUnEvaluateListViewController::evaluateAtRow(long row) const {
    MV_CHECK_MAIN_LOOP();
    // The negative test comes before the cast to an unsigned type. An index beyond the list gives
    // null, which the callers have to handle.
    if (!unEvaluateRecordListModel_ || row < 0 || static_cast<size_t>(row) >= unEvaluateRecordListModel_->list().size())
        return nullptr;
    // An element of another model type also gives null instead of being misread.
    return std::dynamic_pointer_cast<MVEvaluateForStudentModel>(
        unEvaluateRecordListModel_->list()[static_cast<size_t>(row)]);
}

long MVTeacherUnEvaluateListViewController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return unEvaluateRecordListModel_ ? static_cast<long>(unEvaluateRecordListModel_->list().size()) : 0;
}

std::shared_ptr<ui::TableViewCell>
MVTeacherUnEvaluateListViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVTeacherUnEvaluateCell>(
        tableView.dequeueReusableCellWithIdentifier(MVTeacherUnEvaluateCell::kClassName, indexPath));
    if (cell)
        cell->setCellWithEvaluate(evaluateAtRow(indexPath.row),
                                  std::static_pointer_cast<MVTeacherUnEvaluateCellDelegate>(sharedFrom(this)));
    return cell;
}

std::optional<double> MVTeacherUnEvaluateListViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVTeacherUnEvaluateCell::cellHeight();
}

void MVTeacherUnEvaluateListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // Deselecting comes before the early return, so the row does not stay highlighted when nothing
    // is opened.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto item = evaluateAtRow(indexPath.row);
    auto navigation = navigationController();
    if (!item || !navigation)
        return;
    auto screen = MVTeacherEvaluateController::initWithUser(item->student, item->evaluateId, item->payment);
    // The evaluation screen keeps this block, so it holds the list weakly; if the list is gone by
    // the time of success, there is nothing to update.
    auto weak = weakFrom(this);
    screen->setEvaluateSuccessBlock([weak](int64_t orderId) {
        if (auto self = weak.lock())
            self->evaluateSucceededWithOrderId(orderId);
    });
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
    MVAnalyticsHelper::teacherEvent(kEvent, kTagOpened);
}

void MVTeacherUnEvaluateListViewController::avatarClickedAtCell(MVTeacherUnEvaluateCell&,
                                                                const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

void MVTeacherUnEvaluateListViewController::audioClickedAtCell(
    MVTeacherUnEvaluateCell&, const std::shared_ptr<MVEvaluateForStudentModel>& evaluate) {
    MV_CHECK_MAIN_LOOP();
    if (!evaluate)
        return;
    showPlayViewIfNeeded();
    // The player gets a copy of the fields it needs, not the model. Without a student the name and
    // picture keep their defaults.
    MVAudioPlayer::EvaluateForStudent item;
    item.audioUrl = evaluate->audioUrl;
    item.duration = evaluate->duration;
    item.time = static_cast<double>(evaluate->time);
    if (evaluate->student) {
        item.student.nickname = evaluate->student->nickname();
        item.student.avatarThumbUrl = evaluate->student->avatarThumbUrl;
    }
    // One call serves both starting and pausing, so this screen need not track which row is
    // playing.
    MVAudioPlayer::sharedInstance()->playOrPauseEvaluateForStudent(item);
}
